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

Row RowOf(const std::vector<std::optional<std::string>>& values, const std::string& key,
          RowBlocks* blocks) {
    return Row::Make(
        values.size(),
        [&](std::size_t c) -> std::optional<std::string_view> {
            if (!values[c]) return std::nullopt;
            return std::string_view(*values[c]);
        },
        key, blocks);
}

Row MakeRow(int i, RowBlocks* blocks) {
    return RowOf(ValuesOf(i), "k" + std::to_string(i), blocks);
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

// Rows at the edges of their forms: values under 255 bytes each and 65535 in all take a byte
// per column, values up to 32767 bytes in all 16-bit offsets, keys up to 65535 bytes and up to
// 16383 columns either of these; a byte more takes the next form. In every form each value,
// null and key reads back as made.
TEST(Rows, RowsOnBothSidesOfTheirFormsLimitsReadBackAsMade) {
    // Column 0 holds 2 bytes, every third column from 1 is null, every third from 2 holds
    // otherBytes, the last column lastBytes.
    struct Case {
        const char* name;
        std::size_t columns;
        std::size_t otherBytes;
        std::size_t lastBytes;
        std::size_t keyBytes;
    };
    const std::vector<Case> cases = {
        {"small", 3, 1, 10, 5},
        {"a value of 254 bytes", 3, 1, 254, 5},
        {"a value of 255 bytes", 3, 1, 255, 5},
        {"short values of 65535 bytes in all", 775, 254, 1, 5},
        {"short values of 65536 bytes in all", 775, 254, 2, 5},
        {"values of 32767 bytes in all, one long", 3, 1, 32765, 5},
        {"values of 32768 bytes in all, one long", 3, 1, 32766, 5},
        {"values far over", 3, 1, 200000, 5},
        {"key at the limit", 3, 1, 10, 65535},
        {"key one over", 3, 1, 10, 65536},
        {"empty values and key", 3, 0, 0, 0},
        {"many columns", 4000, 1, 1, 3},
        {"columns at the limit", 16383, 1, 0, 3},
        {"columns one over", 16384, 1, 0, 3},
        {"columns at the limit, a long value", 16383, 1, 300, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<std::string>> values(c.columns);
        for (std::size_t i = 0; i < c.columns; ++i) {
            if (i % 3 == 0) values[i] = std::string(i == 0 ? 2 : 0, 'a');
            if (i % 3 == 2) values[i] = std::string(c.otherBytes, static_cast<char>('A' + i % 26));
        }
        values[c.columns - 1] = std::string(c.lastBytes, '\xE7');
        std::string key(c.keyBytes, '\x01');
        if (!key.empty()) key.back() = '\xFF';
        const auto get = [&](std::size_t i) -> std::optional<std::string_view> {
            if (!values[i]) return std::nullopt;
            return std::string_view(*values[i]);
        };
        RowBlocks blocks;
        std::vector<Row> rows;
        rows.push_back(Row::Make(c.columns, get, key, &blocks));
        rows.push_back(Row::Make(c.columns, get, key));
        rows.push_back(Row::Make(c.columns, get, key, &blocks));  // after another in the block
        for (const Row& row : rows) {
            ASSERT_EQ(row.View().Columns(), c.columns);
            for (std::size_t i = 0; i < c.columns; ++i) {
                ASSERT_EQ(row.View().IsNull(i), !values[i].has_value()) << i;
                ASSERT_EQ(row.Get(i), get(i)) << i;
            }
            ASSERT_EQ(row.OrderKey(), key);
        }
    }
}

// Rows are the same only when every value, every null and the order key are the same to the
// byte, in each of the rows' forms, wherever their bytes are kept.
TEST(Rows, SameBytesOnlyForTheSameValuesNullsAndKey) {
    using Values = std::vector<std::optional<std::string>>;
    const std::string wide(70000, 'W'), narrow(300, 'N');
    struct Case {
        const char* name;
        Values a;
        std::string keyA;
        Values b;
        std::string keyB;
        bool same;
    };
    const std::vector<Case> cases = {
        {"alike", {"1", std::nullopt, "MARIA"}, "k", {"1", std::nullopt, "MARIA"}, "k", true},
        {"a value", {"1", "a", "MARIA"}, "k", {"1", "b", "MARIA"}, "k", false},
        {"null against empty", {"1", std::nullopt, "X"}, "k", {"1", "", "X"}, "k", false},
        {"bytes moved across columns", {"12", "3"}, "k", {"1", "23"}, "k", false},
        {"the key", {"1"}, "k1", {"1"}, "k2", false},
        {"more columns", {"1"}, "k", {"1", std::nullopt}, "k", false},
        {"narrow alike", {"1", narrow}, "k", {"1", narrow}, "k", true},
        {"narrow against short", {"1", narrow}, "k", {"1", "N"}, "k", false},
        {"narrow, last byte", {"1", narrow}, "k", {"1", narrow.substr(1) + "M"}, "k", false},
        {"wide alike", {"1", wide}, "k", {"1", wide}, "k", true},
        {"wide against narrow", {"1", wide}, "k", {"1", "W"}, "k", false},
        {"wide, last byte", {"1", wide}, "k", {"1", wide.substr(1) + "V"}, "k", false},
    };
    RowBlocks blocks;
    for (const Case& c : cases) {
        for (RowBlocks* where : {static_cast<RowBlocks*>(nullptr), &blocks}) {
            SCOPED_TRACE(c.name);
            const Row a = RowOf(c.a, c.keyA, where);
            const Row b = RowOf(c.b, c.keyB, nullptr);
            EXPECT_EQ(a.View().SameBytes(b.View()), c.same);
            EXPECT_EQ(b.View().SameBytes(a.View()), c.same);
            EXPECT_TRUE(a.View().SameBytes(a.View()));
        }
    }
}

}  // namespace
