// Held rows: every value and null read back as made, whether a row owns its bytes or they are
// kept in shared blocks, small and large rows mixed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/Row.h"

namespace {

using orvanel::data::Row;
using orvanel::data::RowBlocks;

// Row i: column 0 its number, column 1 null on every third row, column 2 a run of bytes whose
// length grows with i (one row far larger than a block's quarter), the order key "k<i>".
std::vector<std::optional<std::string>> ValuesOf(int i) {
    const std::size_t length = i == 500 ? 600000 : static_cast<std::size_t>(i % 700);
    return {std::to_string(i), i % 3 == 0 ? std::nullopt : std::optional<std::string>("x"),
            std::string(length, static_cast<char>('A' + i % 26))};
}

Row MakeRow(int i, RowBlocks* blocks) {
    const auto values = ValuesOf(i);
    const std::string key = "k" + std::to_string(i);
    return Row::Make(
        values.size(),
        [&](std::size_t c) -> std::optional<std::string_view> {
            if (!values[c]) return std::nullopt;
            return std::string_view(*values[c]);
        },
        key, blocks);
}

void ExpectRowsAsMade(const std::vector<Row>& rows) {
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const auto values = ValuesOf(i);
        const Row& row = rows[static_cast<std::size_t>(i)];
        for (std::size_t c = 0; c < values.size(); ++c) {
            const auto held = row.Get(c);
            ASSERT_EQ(held.has_value(), values[c].has_value()) << i << ":" << c;
            if (held) {
                ASSERT_EQ(*held, *values[c]) << i << ":" << c;
            }
        }
        ASSERT_EQ(row.OrderKey(), "k" + std::to_string(i));
    }
}

TEST(Rows, ValuesReadBackAsMadeInBlocksAndOnTheirOwn) {
    for (const bool inBlocks : {true, false}) {
        SCOPED_TRACE(inBlocks ? "in blocks" : "on their own");
        RowBlocks blocks;
        std::vector<Row> rows;
        for (int i = 0; i < 5000; ++i) rows.push_back(MakeRow(i, inBlocks ? &blocks : nullptr));
        ExpectRowsAsMade(rows);
        // Moving rows around (as sorting does) keeps every block where it was.
        std::vector<Row> moved;
        for (Row& row : rows) moved.push_back(std::move(row));
        ExpectRowsAsMade(moved);
    }
}

TEST(Rows, AReplacedRowOfABlockLeavesItsNeighboursIntact) {
    RowBlocks blocks;
    std::vector<Row> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(MakeRow(i, &blocks));
    rows[1] = MakeRow(1, nullptr);  // as a post replaces a row read with the table
    ExpectRowsAsMade(rows);
}

}  // namespace
