// A row held on the client: every value and the row's order key in one allocation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanel::data {

// Layout of a row's block: a header, the columns' sizes, the value bytes, the order key. A row
// takes the smallest of three forms that holds it, told apart by the top bits of its first 16:
// - short, every value under 255 bytes: 16-bit column count (with kShort), key length and
//   values' length; then one byte per column, its size (kShortNull for a null);
// - narrow: 16-bit column count and key length; one 16-bit end offset per column (its top bit
//   marks a null);
// - wide: kWide, 16 bits unused, 32-bit column count and key length, 32-bit end offsets.
// A row of setup_i takes under 50 bytes besides its values instead of thirty strings.
class RowView {
  public:
    enum class Form { Short, Narrow, Wide };

    explicit RowView(const char* block) : block_(block) {}

    const char* Identity() const { return block_; }
    std::size_t Columns() const { return TakenForm() == Form::Wide ? Word(1) : Half(0) & kColumns; }
    bool IsNull(std::size_t column) const;
    std::optional<std::string_view> Get(std::size_t column) const;
    std::string_view OrderKey() const;
    // Whether both rows hold the same values and order key, byte for byte.
    bool SameBytes(RowView other) const;

    // The form a row of that many columns, value bytes, longest value and key bytes takes.
    static Form FormFor(std::size_t columns, std::size_t dataBytes, std::size_t longestValue,
                        std::size_t keyBytes) {
        if (columns > kColumns || keyBytes > 0xFFFF) return Form::Wide;
        if (longestValue < kShortNull && dataBytes <= 0xFFFF) return Form::Short;
        return dataBytes < kNarrowNull ? Form::Narrow : Form::Wide;
    }
    static std::size_t HeaderBytes(Form form, std::size_t columns) {
        switch (form) {
            case Form::Short:
                return 3 * sizeof(std::uint16_t) + columns;
            case Form::Narrow:
                return (2 + columns) * sizeof(std::uint16_t);
            case Form::Wide:
                break;
        }
        return (3 + columns) * sizeof(std::uint32_t);
    }

    static constexpr std::uint32_t kNull = 0x80000000U;
    static constexpr std::uint16_t kNarrowNull = 0x8000U;
    static constexpr unsigned char kShortNull = 0xFF;
    // In the first 16 bits.
    static constexpr std::uint16_t kWide = 0x8000U;
    static constexpr std::uint16_t kShort = 0x4000U;
    static constexpr std::uint16_t kColumns = 0x3FFFU;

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
    Form TakenForm() const {
        const std::uint16_t lead = Half(0);
        if ((lead & kWide) != 0) return Form::Wide;
        return (lead & kShort) != 0 ? Form::Short : Form::Narrow;
    }
    const unsigned char* Sizes() const {
        return reinterpret_cast<const unsigned char*>(block_) + 3 * sizeof(std::uint16_t);
    }
    std::size_t KeyBytes() const { return TakenForm() == Form::Wide ? Word(2) : Half(1); }
    std::size_t DataBytes() const;
    // The column's end offset, kNull set for a null, in the narrow and the wide form.
    std::uint32_t End(std::size_t column) const {
        if (TakenForm() == Form::Wide) return Word(3 + column);
        const std::uint16_t end = Half(2 + column);
        return (end & kNarrowNull) != 0 ? ((end & ~kNarrowNull) | kNull) : end;
    }
    const char* Data() const { return block_ + HeaderBytes(TakenForm(), Columns()); }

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
    // The block with its header written, at an even address.
    static char* Allocate(std::size_t columns, std::size_t dataBytes, std::size_t keyBytes,
                          RowView::Form form, RowBlocks* blocks);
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
    std::size_t dataBytes = 0, longest = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        if (const std::optional<std::string_view> value = get(i)) {
            dataBytes += value->size();
            longest = std::max(longest, value->size());
        }
    }
    const RowView::Form form = RowView::FormFor(columns, dataBytes, longest, orderKey.size());
    Row row;
    char* block = Allocate(columns, dataBytes, orderKey.size(), form, blocks);
    row.tagged_ = reinterpret_cast<std::uintptr_t>(block) | (blocks == nullptr ? kOwned : 0);
    char* data = block + RowView::HeaderBytes(form, columns);
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        const std::optional<std::string_view> value = get(i);
        if (value) {
            if (!value->empty()) std::memcpy(data + end, value->data(), value->size());
            end += static_cast<std::uint32_t>(value->size());
        }
        switch (form) {
            case RowView::Form::Short:
                block[3 * sizeof(std::uint16_t) + i] =
                    static_cast<char>(value ? value->size() : RowView::kShortNull);
                break;
            case RowView::Form::Narrow: {
                const auto narrow = static_cast<std::uint16_t>(end);
                Put(block, 2 + i,
                    value ? narrow : static_cast<std::uint16_t>(narrow | RowView::kNarrowNull));
                break;
            }
            case RowView::Form::Wide:
                Put(block, 3 + i, value ? end : (end | RowView::kNull));
                break;
        }
    }
    if (!orderKey.empty()) std::memcpy(data + end, orderKey.data(), orderKey.size());
    return row;
}

}  // namespace orvanel::data
