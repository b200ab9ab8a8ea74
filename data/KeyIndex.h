// The held rows of a table by their unique key: which row holds a key, in constant time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data/Row.h"

namespace orvanel::data {

// An open-addressing hash index from the key column's value to the row's block. It keeps only
// the row and the key's hash: the key's bytes are the row's own, so an entry must be taken out
// before its row is freed.
class KeyIndex {
  public:
    explicit KeyIndex(std::size_t keyColumn = 0) : keyColumn_(keyColumn) {}

    std::size_t KeyColumn() const { return keyColumn_; }
    std::size_t Size() const { return size_; }
    void Clear();
    // Room for that many keys without growing.
    void Reserve(std::size_t keys);

    // A row with its key's hash, made where the row is at hand (a stream's thread, while the
    // row is fresh in the cache) and put later.
    struct Entry {
        std::uint64_t hash = 0;
        const char* row = nullptr;
    };
    // Nothing for a row whose key is null, which is not indexed.
    std::optional<Entry> EntryOf(RowView row) const;

    // The row holding the key, or nullptr.
    const char* Find(std::string_view key) const;
    // Indexes the row by its key, in place of any row indexed by an equal key; a row whose key
    // is null is not indexed.
    void Put(RowView row);
    // An entry of EntryOf, made by an index of the same key column.
    void Put(Entry entry);
    // Takes out the entry of the row's key when it is this row's.
    void Remove(RowView row);

  private:
    static std::uint64_t Hash(std::string_view key);

    using Slot = Entry;  // row nullptr: free

    // The hash's high half scaled to the slots: any number of slots, not only powers of two.
    std::size_t Home(std::uint64_t hash) const {
        return static_cast<std::size_t>(((hash >> 32) * slots_.size()) >> 32);
    }
    std::size_t Next(std::size_t slot) const { return slot + 1 == slots_.size() ? 0 : slot + 1; }
    std::optional<std::size_t> SlotOf(std::string_view key, std::uint64_t hash) const;
    void Grow();
    void Rehash(std::size_t capacity);
    void Insert(Slot slot);

    std::size_t keyColumn_;
    std::vector<Slot> slots_;  // fewer than 2^32, or empty
    std::size_t size_ = 0;
};

}  // namespace orvanel::data
