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

// Layout of a row's block: column count, order-key length, one end offset per column (its top
// bit marks a null), then the value bytes, then the order key. A row of thirty short texts takes
// a few hundred bytes instead of thirty strings of its own.
class RowView {
  public:
    explicit RowView(const char* block) : block_(block) {}

    const char* Identity() const { return block_; }
    std::size_t Columns() const { return Word(0); }
    bool IsNull(std::size_t column) const { return (End(column) & kNull) != 0; }
    std::optional<std::string_view> Get(std::size_t column) const;
    std::string_view OrderKey() const;
    // Whether both rows hold the same values and order key, byte for byte.
    bool SameBytes(RowView other) const;

    static constexpr std::uint32_t kNull = 0x80000000U;
    static constexpr std::size_t kHeaderWords = 2;

  private:
    std::uint32_t Word(std::size_t index) const {
        std::uint32_t value;
        std::memcpy(&value, block_ + index * sizeof value, sizeof value);
        return value;
    }
    std::uint32_t End(std::size_t column) const { return Word(kHeaderWords + column); }
    const char* Data() const { return block_ + (kHeaderWords + Columns()) * sizeof(std::uint32_t); }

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
    Row(Row&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), owned_(other.owned_) {}
    Row& operator=(Row&& other) noexcept {
        if (this != &other) {
            Free();
            block_ = std::exchange(other.block_, nullptr);
            owned_ = other.owned_;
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

    RowView View() const { return RowView(block_); }
    const char* Identity() const { return block_; }
    std::optional<std::string_view> Get(std::size_t column) const { return View().Get(column); }
    std::string_view OrderKey() const { return View().OrderKey(); }

  private:
    static void Put(char* block, std::size_t word, std::uint32_t value) {
        std::memcpy(block + word * sizeof value, &value, sizeof value);
    }
    static char* Allocate(std::size_t columns, std::size_t dataBytes, std::size_t keyBytes,
                          RowBlocks* blocks);
    void Free() {
        if (owned_) delete[] block_;
    }

    char* block_ = nullptr;
    bool owned_ = false;
};

template <class ValueOf>
Row Row::Make(std::size_t columns, ValueOf get, std::string_view orderKey, RowBlocks* blocks) {
    std::size_t dataBytes = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        if (const std::optional<std::string_view> value = get(i)) dataBytes += value->size();
    }
    Row row;
    row.block_ = Allocate(columns, dataBytes, orderKey.size(), blocks);
    row.owned_ = blocks == nullptr;
    char* block = row.block_;
    char* data = block + (RowView::kHeaderWords + columns) * sizeof(std::uint32_t);
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        const std::optional<std::string_view> value = get(i);
        if (value) {
            if (!value->empty()) std::memcpy(data + end, value->data(), value->size());
            end += static_cast<std::uint32_t>(value->size());
        }
        Put(block, RowView::kHeaderWords + i, value ? end : (end | RowView::kNull));
    }
    if (!orderKey.empty()) std::memcpy(data + end, orderKey.data(), orderKey.size());
    return row;
}

}  // namespace orvanel::data
