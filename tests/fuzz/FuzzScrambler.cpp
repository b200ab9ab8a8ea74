// Fuzz target: the suite's scrambler and the flag strings built on it. The first bytes choose
// the keys (a global key of the documented form and a flag key), the rest is the text; the
// scrambler must keep its documented inverse and the permission strings must read back as the
// boxes that wrote them, for every pair of keys the settings accept.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rights/Catalogue.h"
#include "rights/Scrambler.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using orvanel::rights::Keys;
using orvanel::rights::ScrambleText;

char Xor(char a, char b) {
    return static_cast<char>(static_cast<unsigned char>(a) ^ static_cast<unsigned char>(b));
}

// digit, digit, "/", digit, digit from four bytes, and the flag key from the fifth.
Keys KeysFrom(const std::uint8_t* bytes) {
    std::string global;
    for (int i = 0; i < 4; ++i) {
        if (i == 2) global += '/';
        global += static_cast<char>('0' + bytes[i] % 10);
    }
    return Keys{global, std::string(1, static_cast<char>(bytes[4]))};
}

void CheckScrambler(std::string_view text, const Keys& keys) {
    const std::string once = ScrambleText(text, keys);
    const std::string twice = ScrambleText(once, keys);
    FUZZ_CHECK(once.size() == text.size() && twice.size() == text.size(), "a length changed");
    char combined = '\0';
    for (const char g : keys.scrambleKey) combined = Xor(combined, g);
    const char k = keys.flagKey[0];
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each position alone, as the flags are written one by one.
        FUZZ_CHECK(ScrambleText(text.substr(i, 1), keys)[0] == once[i], "position not alone");
        FUZZ_CHECK(k == '\0' || once[i] != '\0', "a NUL in scrambled text");
        char expected = text[i];
        if (k != '\0' && text[i] == '\0') expected = k;
        if (k != '\0' && combined != '\0' && text[i] == Xor(combined, k)) expected = combined;
        FUZZ_CHECK(twice[i] == expected, "scrambling twice does not give the text back");
    }
}

// Flags encoded from boxes and decoded from the stored column read as the boxes were.
void CheckFlags(const std::uint8_t* bits, std::size_t count, const Keys& keys) {
    const bool usable = !orvanel::rights::KeysProblem(keys);
    const bool roundTrips = ScrambleText(ScrambleText("S", keys), keys) == "S" &&
                            ScrambleText(ScrambleText("N", keys), keys) == "N";
    FUZZ_CHECK(keys.flagKey[0] == '\0' || usable == roundTrips,
               "the settings check disagrees with the flags' round trip");
    if (!usable) return;
    std::size_t bit = 0;
    for (const auto& module : orvanel::rights::Catalogue()) {
        std::array<bool, orvanel::rights::kMaxFlags> checked{};
        for (int p = 0; p < module.n; ++p, ++bit) {
            checked[p] = count > 0 && ((bits[(bit / 8) % count] >> (bit % 8)) & 1U) != 0;
        }
        const std::string stored = orvanel::rights::EncodeModule(
            module, std::span<const bool>(checked.data(), module.n), keys);
        FUZZ_CHECK(stored.size() == static_cast<std::size_t>(module.n), "a string's length");
        const std::string plain = orvanel::rights::DecodeColumn(stored, keys);
        for (int p = 1; p <= module.n; ++p) {
            FUZZ_CHECK(plain[p - 1] == (checked[p - 1] ? 'S' : 'N'), "a flag read back wrong");
            FUZZ_CHECK(orvanel::rights::FlagIsSet(plain, p) == checked[p - 1], "FlagIsSet");
            FUZZ_CHECK(
                stored.substr(p - 1, 1) == orvanel::rights::FlagFromCheckBox(checked[p - 1], keys),
                "a string that is not its flags side by side");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const Keys keys = KeysFrom(data);
    const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);
    CheckScrambler(text, keys);
    CheckFlags(data + 5, size - 5, keys);
    return 0;
}
