// Rows put in order while they arrive: whatever the run length and the number of rows, the
// order is that of one sort by key bytes, then tie number, then the given comparison, then
// arrival.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/Row.h"
#include "data/RowOrder.h"

namespace {

using orvanel::data::Row;
using orvanel::data::RowOrder;
using orvanel::data::RowView;

// What a row is made of: its order key, its tie number if any, a text column the comparison of
// ties reads (null where the row has a number), and its arrival number.
struct Made {
    std::string key;
    std::optional<long long> tie;
    std::string text;
    std::size_t arrival;
};

Row MakeRow(const Made& made) {
    const std::string arrival = std::to_string(made.arrival);
    return Row::Make(
        2,
        [&](std::size_t c) -> std::optional<std::string_view> {
            if (c == 1) return std::string_view(arrival);
            if (made.tie) return std::nullopt;
            return std::string_view(made.text);
        },
        made.key);
}

// As a table's keys compare: rows without a number first, by their text.
int CompareTexts(RowView a, RowView b) {
    const auto x = a.Get(0), y = b.Get(0);
    if (!x || !y) return (x ? 0 : 1) - (y ? 0 : 1);
    return x->compare(*y);
}

// Keys that agree in long stretches: a few letters, zero bytes among them, lengths of 0 to 40
// around the sixteen bytes that settle most comparisons.
std::vector<Made> RandomRows(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    const std::string letters = std::string("ab\xFF", 3) + std::string(1, '\0');
    std::vector<Made> rows;
    for (std::size_t i = 0; i < count; ++i) {
        Made made;
        const std::size_t length = random() % 4 == 0 ? random() % 41 : 14 + random() % 6;
        for (std::size_t k = 0; k < length; ++k) {
            // Mostly the same long head, so that keys differ late.
            made.key += k < 15 && random() % 8 != 0 ? 'a' : letters[random() % letters.size()];
        }
        if (random() % 3 != 0) made.tie = static_cast<long long>(random() % 5) - 2;
        made.text = std::string(1, static_cast<char>('a' + random() % 3));
        made.arrival = i;
        rows.push_back(std::move(made));
    }
    return rows;
}

bool ExpectedBefore(const Made& a, const Made& b) {
    // Unsigned bytes, as sort keys compare.
    const auto bytes = [](const std::string& text) {
        return std::vector<unsigned char>(text.begin(), text.end());
    };
    if (a.key != b.key) return bytes(a.key) < bytes(b.key);
    if (a.tie && b.tie) {
        if (*a.tie != *b.tie) return *a.tie < *b.tie;
    } else if (a.tie || b.tie) {
        return b.tie.has_value();
    } else if (a.text != b.text) {
        return a.text < b.text;
    }
    return a.arrival < b.arrival;
}

std::vector<std::size_t> OrderedArrivals(const std::vector<Made>& made, std::size_t runLength) {
    std::vector<Row> rows;
    RowOrder order(rows, CompareTexts, runLength);
    for (const Made& row : made) {
        rows.push_back(MakeRow(row));
        order.Add(row.tie);
    }
    order.Finish();
    std::vector<std::size_t> arrivals;
    for (const Row& row : rows) arrivals.push_back(std::stoul(std::string(*row.Get(1))));
    return arrivals;
}

TEST(RowOrderTest, GivesTheOrderOfOneSortForEveryRunLengthAndCount) {
    for (const std::size_t runLength : std::vector<std::size_t>{1, 2, 3, 7, 64, 4096}) {
        for (const std::size_t count :
             std::vector<std::size_t>{0, 1, 2, 3, 6, 7, 8, 9, 63, 64, 65, 200, 1000, 5000}) {
            const auto made = RandomRows(count, static_cast<unsigned>(runLength * 7919 + count));
            auto expected = made;
            std::sort(expected.begin(), expected.end(), ExpectedBefore);
            std::vector<std::size_t> arrivals;
            for (const Made& row : expected) arrivals.push_back(row.arrival);
            ASSERT_EQ(OrderedArrivals(made, runLength), arrivals)
                << "run length " << runLength << ", " << count << " rows";
        }
    }
}

// A key that is another one's start goes first, also where the longer one goes on with zero
// bytes, which the sixteen-byte head cannot tell from its end; bytes compare unsigned.
TEST(RowOrderTest, AShorterKeyGoesBeforeItsLongerForms) {
    const std::vector<std::string> keys = {std::string("ab\0\0", 4),
                                           "ab",
                                           std::string("ab\0", 3),
                                           std::string(17, 'a') + '\0',
                                           std::string(17, 'a'),
                                           "",
                                           "\xFF",
                                           std::string(17, 'a') + '\x80'};
    std::vector<Made> made;
    for (std::size_t i = 0; i < keys.size(); ++i) made.push_back({keys[i], std::nullopt, "", i});
    EXPECT_EQ(OrderedArrivals(made, 2), (std::vector<std::size_t>{5, 4, 3, 7, 1, 2, 0, 6}));
}

}  // namespace
