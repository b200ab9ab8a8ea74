#include "data/KeyIndex.h"

#include <algorithm>
#include <functional>

namespace orvanel::data {
namespace {

constexpr std::size_t kFirstCapacity = 64;

}  // namespace

std::uint64_t KeyIndex::Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

void KeyIndex::Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    size_ = 0;
}

std::optional<std::size_t> KeyIndex::SlotOf(std::string_view key, std::uint64_t hash) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = Home(hash);; i = Next(i)) {
        const Slot& slot = slots_[i];
        if (slot.row == nullptr) return std::nullopt;
        if (slot.hash == hash && RowView(slot.row).Get(keyColumn_) == key) return i;
    }
}

const char* KeyIndex::Find(std::string_view key) const {
    const auto at = SlotOf(key, Hash(key));
    return at ? slots_[*at].row : nullptr;
}

std::optional<KeyIndex::Entry> KeyIndex::EntryOf(RowView row) const {
    const auto key = row.Get(keyColumn_);
    if (!key) return std::nullopt;
    return Entry{Hash(*key), row.Identity()};
}

void KeyIndex::Put(RowView row) {
    if (const auto entry = EntryOf(row)) Put(*entry);
}

// The rows' keys are read only where an entry has the same hash: an entry made ahead puts its
// row without touching it.
void KeyIndex::Put(Entry entry) {
    const std::uint64_t hash = entry.hash;
    if (!slots_.empty()) {
        for (std::size_t i = Home(hash); slots_[i].row != nullptr; i = Next(i)) {
            Slot& slot = slots_[i];
            if (slot.hash == hash &&
                RowView(slot.row).Get(keyColumn_) == RowView(entry.row).Get(keyColumn_)) {
                slot.row = entry.row;
                return;
            }
        }
    }
    // At most three quarters full, so that a probe ends soon at a free slot.
    if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
    Insert(entry);
    ++size_;
}

void KeyIndex::Insert(Slot slot) {
    std::size_t i = Home(slot.hash);
    while (slots_[i].row != nullptr) i = Next(i);
    slots_[i] = slot;
}

void KeyIndex::Grow() { Rehash(slots_.empty() ? kFirstCapacity : slots_.size() * 2); }

// Just enough slots for three quarters full, instead of the next power of two: at 100,000 keys,
// half the memory.
void KeyIndex::Reserve(std::size_t keys) {
    const std::size_t capacity = std::max(kFirstCapacity, (keys * 4 + 2) / 3);
    if (capacity > slots_.size()) Rehash(capacity);
}

void KeyIndex::Rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.row != nullptr) Insert(slot);
    }
}

void KeyIndex::Remove(RowView row) {
    const auto key = row.Get(keyColumn_);
    if (!key) return;
    const auto at = SlotOf(*key, Hash(*key));
    if (!at || slots_[*at].row != row.Identity()) return;
    // Backward shift: the entries after the hole that would no longer be found move into it.
    std::size_t hole = *at;
    for (std::size_t i = Next(hole); slots_[i].row != nullptr; i = Next(i)) {
        const std::size_t home = Home(slots_[i].hash);
        // The entry may stay when its home lies cyclically in (hole, i].
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (!stays) {
            slots_[hole] = slots_[i];
            hole = i;
        }
    }
    slots_[hole] = Slot{};
    --size_;
}

}  // namespace orvanel::data
