// Small helpers for the byte strings of settings files and the server's names, in one place.
#pragma once

#include <string_view>

namespace orvanel::data {

// The same name without regard to ASCII letter case (A to Z only), as the server and Windows'
// INI functions compare names.
bool SameAsciiName(std::string_view a, std::string_view b);

// text without the characters of blanks at either end.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t");

}  // namespace orvanel::data
