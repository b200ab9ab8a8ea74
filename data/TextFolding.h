// Texts folded for finding, compared as a Brazilian reader compares them: without regard to case
// or accents ("joao" finds "JOÃO", "acai" finds "AÇAÍ"), from ICU's Portuguese collation at
// primary strength.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvanel::data {

// Folds Windows-1252 texts into strings of letter codes: two texts that ICU's Portuguese
// collator tells apart only by accents or case fold to the same codes, so "contains" on folded
// texts is a plain byte search. Codes are never the zero byte, which callers may use to
// separate texts. Characters that the collator ignores (controls, the soft hyphen) fold to
// nothing; one that counts as several letters ("ß", "æ") folds to several codes.
class TextFolding {
  public:
    TextFolding();  // throws DatabaseError when ICU's collation cannot be opened

    void Append(std::string_view text, std::string& folded) const;
    std::string Fold(std::string_view text) const;

  private:
    static constexpr std::size_t kMaxCodes = 4;
    struct Codes {
        std::uint8_t length = 0;
        std::array<char, kMaxCodes> code{};
    };
    std::array<Codes, 256> table_{};
};

}  // namespace orvanel::data
