// Bytes as hexadecimal digits, for SQL's X'…' literals and HEX() comparisons in tests.
#pragma once

#include <string>
#include <string_view>

namespace orvanel::test {

inline std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace orvanel::test
