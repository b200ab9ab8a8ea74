#include "data/Ini.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

#include "data/CodePage.h"
#include "data/Text.h"

namespace orvanel::data {
namespace {

// Windows' INI functions take these for blanks around names and values.
constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view TrimBlanks(std::string_view text) { return Trim(text, kBlanks); }

// The Windows functions hand back C strings: nothing after a NUL byte is seen.
std::string_view UpToNul(std::string_view text) {
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// A file that cannot be read whole (missing, a directory, unreadable) reads as missing; one
// larger than the limit is read no further than the limit.
struct FileBytes {
    std::string bytes;
    bool tooLarge = false;
};
std::optional<FileBytes> ReadWholeFile(const std::string& path, std::size_t limit) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return std::nullopt;
    FileBytes result;
    char chunk[8192];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        result.bytes.append(chunk, read);
        if (result.bytes.size() > limit) {
            result.tooLarge = true;
            result.bytes.clear();
            return result;
        }
    }
    if (std::ferror(file.get()) != 0) return std::nullopt;
    return result;
}

// The value without one pair of the same quote character around it.
std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

void AppendCodePage(std::string& text, char32_t character) {
    const auto byte = UnicodeToWindows1252(character);
    text += byte ? static_cast<char>(*byte) : '?';
}

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string text;
    text.reserve(bytes.size() / 2);
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        char32_t character = unit(at);
        if (character >= 0xD800 && character <= 0xDBFF && at + 3 < bytes.size()) {
            const char32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                character = 0x10000 + ((character - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        AppendCodePage(text, character);
    }
    return text;
}

std::optional<long> ParseDigits(std::string_view digits, int base, bool negative) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value, base);
    if (error != std::errc() || ptr != end) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (value > kMax + (negative ? 1U : 0U)) return std::nullopt;
    const auto signedValue = static_cast<long>(value);
    return negative ? -signedValue : signedValue;
}

}  // namespace

std::optional<long> ParseIniInteger(std::string_view value) {
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        return ParseDigits(value.substr(2), 16, false);
    }
    if (!value.empty() && value[0] == '$') return ParseDigits(value.substr(1), 16, false);
    bool negative = false;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        negative = value[0] == '-';
        value.remove_prefix(1);
    }
    // from_chars would take a second sign or hexadecimal digits; only decimal digits count here.
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return ParseDigits(value, 10, negative);
}

std::string IniText(std::string bytes) {
    const std::string_view view(bytes);
    if (view.starts_with("\xFF\xFE")) return FromUtf16(view.substr(2), false);
    if (view.starts_with("\xFE\xFF")) return FromUtf16(view.substr(2), true);
    if (view.starts_with("\xEF\xBB\xBF")) {
        // A file marked UTF-8 that is not UTF-8 keeps its bytes, as one without the mark would.
        const std::string_view rest = view.substr(3);
        return IsUtf8(rest) ? CodePageMessage(rest) : std::string(rest);
    }
    return bytes;
}

std::string IniTooLargeMessage(const std::string& path) {
    return path + ": o arquivo tem mais de 1 MiB e não foi lido.";
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    if (auto file = ReadWholeFile(path_, kMaxFileSize)) {
        exists_ = true;
        tooLarge_ = file->tooLarge;
        Parse(IniText(std::move(file->bytes)));
    }
}

void IniFile::Parse(std::string_view text) {
    Section* current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = TrimBlanks(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const auto close = line.rfind(']');
            if (close != std::string_view::npos) {
                sections_.push_back({std::string(UpToNul(line.substr(1, close - 1))), {}});
                current = &sections_.back();
                continue;
            }
        }
        const auto equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos) continue;
        std::string_view value = Unquoted(TrimBlanks(UpToNul(line.substr(equals + 1))));
        if (value.size() > kMaxValueLength) value = value.substr(0, kMaxValueLength);
        current->entries.push_back(
            {std::string(TrimBlanks(UpToNul(line.substr(0, equals)))), std::string(value)});
    }
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    for (const auto& section : sections_) {
        if (SameAsciiName(section.name, name)) return &section;
    }
    return nullptr;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr) return std::nullopt;
    for (const auto& entry : found->entries) {
        if (SameAsciiName(entry.key, key)) return entry.value;
    }
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    if (auto value = Find(section, key)) return std::move(*value);
    return std::string(defaultValue);
}

long IniFile::ReadInteger(std::string_view section, std::string_view key, long defaultValue) const {
    const auto value = Find(section, key);
    if (!value) return defaultValue;
    return ParseIniInteger(*value).value_or(defaultValue);
}

}  // namespace orvanel::data
