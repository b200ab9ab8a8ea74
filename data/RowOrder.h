// Held rows put in the order of their order keys while they are still arriving.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/Row.h"

namespace orvanel::data {

// Rows go before others by their order keys (bytes, unsigned), then by a number when both have
// one, else by the given comparison, then in the order they were added. Each stretch of
// runLength rows is sorted when it is complete and merged with the stretches before it, so that
// a table read from the server is nearly in order when its last row arrives.
class RowOrder {
  public:
    static constexpr std::size_t kRunLength = 4096;
    // Negative, zero or positive as row a goes before, with or after row b.
    using CompareRows = std::function<int(RowView a, RowView b)>;

    RowOrder(std::vector<Row>& rows, CompareRows ties, std::size_t runLength = kRunLength);

    // Takes the next row of rows (the first not taken yet), with its tie-breaking number if any.
    void Add(std::optional<long long> tie);
    // The first sixteen bytes of a row's order key as two numbers that order like them, short
    // keys padded with zeros: rows whose prefixes differ are in the order of their prefixes.
    struct Prefix {
        std::uint64_t head;
        std::uint64_t rest;
        friend auto operator<=>(const Prefix&, const Prefix&) = default;
    };

    // Puts every row taken in order; rows must hold no others. Given prefixes, it gets the
    // rows' prefixes in their new order.
    void Finish(std::vector<Prefix>* prefixes = nullptr);

  private:
    // The first sixteen key bytes settle most comparisons without reading the row.
    struct Entry {
        std::uint64_t prefix;
        std::uint64_t prefixRest;
        long long tie;
        std::uint32_t index;
        bool hasTie;
    };

    bool Before(const Entry& a, const Entry& b) const;
    void EndRun();
    void MergeLastTwo();

    std::vector<Row>& rows_;
    CompareRows ties_;
    std::size_t runLength_;
    std::vector<Entry> entries_;
    std::vector<std::size_t> runs_;  // where each sorted run starts; the next ends it
    std::size_t pending_ = 0;        // where the run still being filled starts
};

}  // namespace orvanel::data
