// The suite's reversible byte scrambler, shared with its other programs: every scrambled column
// of setup_i (permission flags and strings, the password) is written and read through it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvanel::rights {

// The installation's two keys; they must equal those of the rest of the suite.
struct Keys {
    std::string scrambleKey;  // the global key: digit, digit, "/", digit, digit
    std::string flagKey;      // the one-character key every call in Orvanel passes
};

// Number of characters (bytes) of a text.
std::size_t TextLength(std::string_view text);

// Scrambles or descrambles text: one XOR pass per character of scrambleKey, then the key applied
// cyclically, a character equal to its key character being left as it is. The result has the
// length of the text. An empty text gives an empty text whatever the keys; a non-empty text with
// an empty key throws std::invalid_argument, because half-scrambled bytes would be stored as if
// they were readable by the suite.
std::string ScrambleText(std::string_view text, std::string_view key, std::string_view scrambleKey);

// The call every caller makes: key = keys.flagKey.
std::string ScrambleText(std::string_view text, const Keys& keys);

// The position of the first character of text that does not read back as itself once
// scrambled (NUL, and the one character per key character that comes back as another), nullopt
// when the whole text does.
std::optional<std::size_t> FirstUnreadableCharacter(std::string_view text, const Keys& keys);

// Why the keys cannot be used, or nullopt when they can. The message, Portuguese in UTF-8, names
// the setting (CHAVE_GLOBAL or CHAVE_FLAG) and never shows a key's value.
std::optional<std::string> KeysProblem(const Keys& keys);

}  // namespace orvanel::rights
