// A row held on the client: every value and the row's order key in one allocation.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanel::data {

// Layout of a row's block: a header (column count, order-key length), one end offset per
// column (its top bit marks a null), then the value bytes, then the order key. A row whose
// values and key fit takes 16-bit numbers; a wider one (the first 16 bits with the top bit set)
// takes 32-bit ones. A row of thirty short texts takes a few hundred bytes instead of thirty
// strings of its own.
class RowView {
  public:
    explicit RowView(const char* block) : block_(block) {}

    const char* Identity() const { return block_; }
    std::size_t Columns() const { return Wide() ? Word(1) : Half(0); }
    bool IsNull(std::size_t column) const { return (End(column) & kNull) != 0; }
    std::optional<std::string_view> Get(std::size_t column) const;
    std::string_view OrderKey() const;
    // Whether both rows hold the same values and order key, byte for byte.
    bool SameBytes(RowView other) const;

    // Whether a row of that many columns, value bytes and key bytes takes 16-bit numbers.
    static bool FitsNarrow(std::size_t columns, std::size_t dataBytes, std::size_t keyBytes) {
        return columns < kNarrowNull && dataBytes < kNarrowNull && keyBytes <= 0xFFFF;
    }
    static std::size_t HeaderBytes(bool wide, std::size_t columns) {
        return wide ? (3 + columns) * sizeof(std::uint32_t) : (2 + columns) * sizeof(std::uint16_t);
    }

    static constexpr std::uint32_t kNull = 0x80000000U;
    static constexpr std::uint16_t kNarrowNull = 0x8000U;
    static constexpr std::uint16_t kWide = 0x8000U;  // in the first 16 bits

  private:
    std::uint16_t Half(std::size_t index) const {
        std::uint16_t value;
        std::memcpy(&value, block_ + index * sizeof value, sizeof value);
        return value;
    }
    std::uint32_t Word(std::size_t index) const {
        std::uint32_t value;
        std::memcpy(&value, block_ + index * sizeof value, sizeof value);
        return value;
    }
    bool Wide() const { return (Half(0) & kWide) != 0; }
    std::size_t KeyBytes() const { return Wide() ? Word(2) : Half(1); }
    // The column's end offset, kNull set for a null, in either layout.
    std::uint32_t End(std::size_t column) const {
        if (Wide()) return Word(3 + column);
        const std::uint16_t end = Half(2 + column);
        return (end & kNarrowNull) != 0 ? ((end & ~kNarrowNull) | kNull) : end;
    }
    const char* Data() const { return block_ + HeaderBytes(Wide(), Columns()); }

    const char* block_;
};

// Room for many rows in large blocks, all freed at once: a table read whole allocates once per
// megabyte instead of once per row, and closing it frees a few blocks instead of every row.
class RowBlocks {
  public:
    char* Allocate(std::size_t size);
    void Clear();
    // Takes every block of other, which is left empty; rows in them stay where they are.
    void Adopt(RowBlocks&& other);

  private:
    static constexpr std::size_t kBlockSize = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = kBlockSize;  // in the last block
};

class Row {
  public:
    Row() = default;
    ~Row() { Free(); }
    Row(Row&& other) noexcept : tagged_(std::exchange(other.tagged_, 0)) {}
    Row& operator=(Row&& other) noexcept {
        if (this != &other) {
            Free();
            tagged_ = std::exchange(other.tagged_, 0);
        }
        return *this;
    }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    // get(i) gives column i as std::optional<std::string_view> (nullopt for null). The row owns
    // its bytes, or, given blocks, they are taken from there and live as long as those blocks.
    template <class ValueOf>
    static Row Make(std::size_t columns, ValueOf get, std::string_view orderKey,
                    RowBlocks* blocks = nullptr);

    RowView View() const { return RowView(Block()); }
    const char* Identity() const { return Block(); }
    std::optional<std::string_view> Get(std::size_t column) const { return View().Get(column); }
    std::string_view OrderKey() const { return View().OrderKey(); }

  private:
    template <class Number>
    static void Put(char* block, std::size_t index, Number value) {
        std::memcpy(block + index * sizeof value, &value, sizeof value);
    }
    // The block with its header written, at an even address; gives whether it takes 32-bit
    // numbers.
    static char* Allocate(std::size_t columns, std::size_t dataBytes, std::size_t keyBytes,
                          RowBlocks* blocks, bool& wide);
    char* Block() const { return reinterpret_cast<char*>(tagged_ & ~kOwned); }
    void Free() {
        if ((tagged_ & kOwned) != 0) delete[] Block();
    }

    // The block's address, its lowest bit set when the row owns the block: blocks start at even
    // addresses, and a row held by a large table takes 8 bytes instead of 16.
    static constexpr std::uintptr_t kOwned = 1;
    std::uintptr_t tagged_ = 0;
};

template <class ValueOf>
Row Row::Make(std::size_t columns, ValueOf get, std::string_view orderKey, RowBlocks* blocks) {
    std::size_t dataBytes = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        if (const std::optional<std::string_view> value = get(i)) dataBytes += value->size();
    }
    Row row;
    bool wide = false;
    char* block = Allocate(columns, dataBytes, orderKey.size(), blocks, wide);
    row.tagged_ = reinterpret_cast<std::uintptr_t>(block) | (blocks == nullptr ? kOwned : 0);
    char* data = block + RowView::HeaderBytes(wide, columns);
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        const std::optional<std::string_view> value = get(i);
        if (value) {
            if (!value->empty()) std::memcpy(data + end, value->data(), value->size());
            end += static_cast<std::uint32_t>(value->size());
        }
        if (wide) {
            Put(block, 3 + i, value ? end : (end | RowView::kNull));
        } else {
            const auto narrow = static_cast<std::uint16_t>(end);
            Put(block, 2 + i,
                value ? narrow : static_cast<std::uint16_t>(narrow | RowView::kNarrowNull));
        }
    }
    if (!orderKey.empty()) std::memcpy(data + end, orderKey.data(), orderKey.size());
    return row;
}

}  // namespace orvanel::data
