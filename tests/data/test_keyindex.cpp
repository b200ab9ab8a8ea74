// The index of held rows by key: found, replaced, removed, also in long probe runs.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/KeyIndex.h"

namespace {

using orvanel::data::KeyIndex;
using orvanel::data::Row;
using orvanel::data::RowView;

// A row of two columns: a name and the key (column 1), which may be null.
Row MakeRow(const std::string& name, std::optional<std::string> key) {
    return Row::Make(2,
                     [&](std::size_t i) -> std::optional<std::string_view> {
                         if (i == 0) return std::string_view(name);
                         if (!key) return std::nullopt;
                         return std::string_view(*key);
                     },
                     {});
}

TEST(KeyIndex, FindsEachRowByItsKeyAndNothingForOtherKeys) {
    KeyIndex index(1);
    std::vector<Row> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back(MakeRow("r", std::to_string(i)));
    for (const Row& row : rows) index.Put(row.View());
    EXPECT_EQ(index.Size(), 1000U);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(index.Find(std::to_string(i)), rows[static_cast<std::size_t>(i)].Identity());
    }
    EXPECT_EQ(index.Find("1000"), nullptr);
    EXPECT_EQ(index.Find(""), nullptr);
    EXPECT_EQ(index.Find("01"), nullptr);
}

TEST(KeyIndex, ARowWithANullKeyIsNotIndexed) {
    KeyIndex index(1);
    const Row empty = MakeRow("empty key", std::string());
    const Row null = MakeRow("null key", std::nullopt);
    EXPECT_FALSE(index.EntryOf(null.View()));
    index.Put(empty.View());
    index.Put(null.View());
    EXPECT_EQ(index.Size(), 1U);
    EXPECT_EQ(index.Find(""), empty.Identity());
    index.Remove(null.View());
    EXPECT_EQ(index.Find(""), empty.Identity());
}

TEST(KeyIndex, AnEqualKeyNamesTheLaterRowAndOnlyThatRowTakesTheEntryOut) {
    KeyIndex index(1);
    const Row first = MakeRow("first", "7");
    const Row second = MakeRow("second", "7");
    index.Put(first.View());
    index.Put(second.View());
    EXPECT_EQ(index.Size(), 1U);
    EXPECT_EQ(index.Find("7"), second.Identity());
    index.Remove(first.View());  // not the row the entry names
    EXPECT_EQ(index.Find("7"), second.Identity());
    index.Remove(second.View());
    EXPECT_EQ(index.Find("7"), nullptr);
    EXPECT_EQ(index.Size(), 0U);
}

void AgreeWithAMap(std::size_t reserved, bool byEntries) {
    std::mt19937 random(15);
    KeyIndex index(1);
    index.Reserve(reserved);
    std::vector<Row> rows;
    for (int i = 0; i < 20000; ++i) rows.push_back(MakeRow("r", std::to_string(random() % 6000)));
    std::map<std::string, const char*> model;
    for (std::size_t step = 0; step < rows.size(); ++step) {
        const Row& row = rows[step];
        const std::string key(*row.Get(1));
        if (random() % 3 == 0) {
            index.Remove(row.View());
            if (auto found = model.find(key);
                found != model.end() && found->second == row.Identity()) {
                model.erase(found);
            }
            // Also take out the entry of whatever row holds a random key now.
            const std::string other = std::to_string(random() % 6000);
            if (auto found = model.find(other); found != model.end()) {
                index.Remove(RowView(found->second));
                model.erase(found);
            }
        } else {
            if (byEntries) {
                index.Put(*index.EntryOf(row.View()));
            } else {
                index.Put(row.View());
            }
            model[key] = row.Identity();
        }
    }
    ASSERT_EQ(index.Size(), model.size());
    for (int k = 0; k < 6000; ++k) {
        const std::string key = std::to_string(k);
        const auto found = model.find(key);
        ASSERT_EQ(index.Find(key), found == model.end() ? nullptr : found->second) << key;
    }
}

// Against a plain map, through growth and removals that close gaps inside probe runs, from
// room reserved for any number of keys (the slots need not be a power of two), the rows put as
// they are or by entries made ahead.
TEST(KeyIndex, AgreesWithAMapThroughPutsAndRemovals) {
    for (const std::size_t reserved : {0, 1, 47, 1000, 4500, 4501, 7001}) {
        for (const bool byEntries : {false, true}) {
            SCOPED_TRACE(std::to_string(reserved) + (byEntries ? " by entries" : ""));
            AgreeWithAMap(reserved, byEntries);
        }
    }
}

TEST(KeyIndex, ClearForgetsEveryRow) {
    KeyIndex index(1);
    const Row row = MakeRow("r", "1");
    index.Put(row.View());
    index.Clear();
    EXPECT_EQ(index.Size(), 0U);
    EXPECT_EQ(index.Find("1"), nullptr);
    index.Put(row.View());
    EXPECT_EQ(index.Find("1"), row.Identity());
}

}  // namespace
