// The system's single-byte code page, Windows-1252: the one table between its bytes and Unicode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanel::data {

// Every byte has a character; the five bytes the code page leaves unassigned keep their C1
// code points, as the server's latin1 does, so every byte round-trips.
char16_t Windows1252ToUnicode(unsigned char byte);

// The byte of a character, or nothing when the code page cannot hold it.
std::optional<unsigned char> UnicodeToWindows1252(char32_t character);

// The program's own messages are Portuguese written in UTF-8; errors carry them, like the
// server's, as bytes of the code page. A character the code page cannot hold becomes "?".
std::string CodePageMessage(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// Appends the text as UTF-8, for files read by other programs.
void AppendUtf8(std::string_view windows1252, std::string& out);

}  // namespace orvanel::data
