#include "data/CodePage.h"

#include <unicode/utf8.h>
#include <array>
#include <cstddef>
#include <cstdint>

namespace orvanel::data {
namespace {

// Bytes 0x80..0x9F; the rest of the code page is the same as Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

}  // namespace

char16_t Windows1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

std::optional<unsigned char> UnicodeToWindows1252(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<unsigned char>(character);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == character) return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

namespace {

// Calls onCharacter with each character of the UTF-8 text, a negative value for each ill-formed
// sequence (overlong, surrogate, beyond U+10FFFF, cut short).
template <typename OnCharacter>
void DecodeUtf8(std::string_view utf8, OnCharacter onCharacter) {
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 character = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"  // ICU's decoding macro narrows inside
        U8_NEXT(utf8.data(), i, length, character);
#pragma GCC diagnostic pop
        if (!onCharacter(character)) return;
    }
}

}  // namespace

std::string CodePageMessage(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    DecodeUtf8(utf8, [&](UChar32 character) {
        const auto byte =
            character < 0 ? std::nullopt : UnicodeToWindows1252(static_cast<char32_t>(character));
        bytes += byte ? static_cast<char>(*byte) : '?';
        return true;
    });
    return bytes;
}

bool IsUtf8(std::string_view bytes) {
    bool valid = true;
    DecodeUtf8(bytes, [&](UChar32 character) {
        valid = character >= 0;
        return valid;
    });
    return valid;
}

void AppendUtf8(std::string_view windows1252, std::string& out) {
    for (const char c : windows1252) {
        const char16_t u = Windows1252ToUnicode(static_cast<unsigned char>(c));
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

}  // namespace orvanel::data
