// The order in which a Portuguese-speaking operator expects texts: ICU's Portuguese collator.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orvanel::data {

// Sort keys of Windows-1252 texts under ICU's Portuguese (Brazil) collation: letters first
// without regard to accents and case, then accents, then case. Comparing two keys byte by byte
// (CompareSortKeys) gives the collator's order; every text comparison of the data sets goes
// through these two functions. An empty text gives an empty key, which sorts first.
class Collation {
  public:
    Collation();
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    void AppendSortKey(std::string_view text, std::string& key) const;
    std::string SortKey(std::string_view text) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

int CompareSortKeys(std::string_view a, std::string_view b);

}  // namespace orvanel::data
