#include "data/Row.h"

#include "data/CodePage.h"
#include "data/Errors.h"

namespace orvanel::data {

bool RowView::IsNull(std::size_t column) const {
    if (TakenForm() == Form::Short) return Sizes()[column] == kShortNull;
    return (End(column) & kNull) != 0;
}

std::optional<std::string_view> RowView::Get(std::size_t column) const {
    if (TakenForm() == Form::Short) {
        const unsigned char* sizes = Sizes();
        if (sizes[column] == kShortNull) return std::nullopt;
        std::size_t start = 0;
        for (std::size_t i = 0; i < column; ++i) start += sizes[i] == kShortNull ? 0 : sizes[i];
        return std::string_view(Data() + start, sizes[column]);
    }
    const std::uint32_t end = End(column);
    if ((end & kNull) != 0) return std::nullopt;
    const std::uint32_t start = column == 0 ? 0 : (End(column - 1) & ~kNull);
    return std::string_view(Data() + start, end - start);
}

std::size_t RowView::DataBytes() const {
    if (TakenForm() == Form::Short) return Half(2);
    const std::size_t columns = Columns();
    return columns == 0 ? 0 : (End(columns - 1) & ~kNull);
}

std::string_view RowView::OrderKey() const {
    return std::string_view(Data() + DataBytes(), KeyBytes());
}

bool RowView::SameBytes(RowView other) const {
    // The form follows from the sizes, so that rows alike are laid out alike.
    const Form form = TakenForm();
    const std::size_t columns = Columns(), dataBytes = DataBytes(), keyBytes = KeyBytes();
    if (other.TakenForm() != form || other.Columns() != columns || other.DataBytes() != dataBytes ||
        other.KeyBytes() != keyBytes) {
        return false;
    }
    const std::size_t size = HeaderBytes(form, columns) + dataBytes + keyBytes;
    return std::memcmp(block_, other.block_, size) == 0;
}

char* RowBlocks::Allocate(std::size_t size) {
    // Every row starts at an even address, the lowest bit free for Row to mark an owned block.
    size = (size + alignof(std::uint16_t) - 1) & ~(alignof(std::uint16_t) - 1);
    if (size > kBlockSize / 4) {
        // A large row gets a block of its own, placed before the one being filled.
        auto own = std::make_unique_for_overwrite<char[]>(size);
        char* start = own.get();
        blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(own));
        return start;
    }
    if (used_ + size > kBlockSize) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        used_ = 0;
    }
    char* start = blocks_.back().get() + used_;
    used_ += size;
    return start;
}

void RowBlocks::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    used_ = kBlockSize;
}

void RowBlocks::Adopt(RowBlocks&& other) {
    for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
    other.Clear();
    used_ = kBlockSize;  // the last block may be another's, partly used
}

char* Row::Allocate(std::size_t columns, std::size_t dataBytes, std::size_t keyBytes,
                    RowView::Form form, RowBlocks* blocks) {
    if (dataBytes + keyBytes >= RowView::kNull || columns >= RowView::kNull) {
        throw DatabaseError(CodePageMessage("Registro grande demais para ser guardado"));
    }
    const std::size_t size = RowView::HeaderBytes(form, columns) + dataBytes + keyBytes;
    char* block = blocks != nullptr ? blocks->Allocate(size) : new char[size];
    switch (form) {
        case RowView::Form::Short:
            Put(block, 0, static_cast<std::uint16_t>(columns | RowView::kShort));
            Put(block, 1, static_cast<std::uint16_t>(keyBytes));
            Put(block, 2, static_cast<std::uint16_t>(dataBytes));
            break;
        case RowView::Form::Narrow:
            Put(block, 0, static_cast<std::uint16_t>(columns));
            Put(block, 1, static_cast<std::uint16_t>(keyBytes));
            break;
        case RowView::Form::Wide:
            Put(block, 0, RowView::kWide);
            Put(block, 1, std::uint16_t{0});
            Put(block, 1, static_cast<std::uint32_t>(columns));
            Put(block, 2, static_cast<std::uint32_t>(keyBytes));
            break;
    }
    return block;
}

}  // namespace orvanel::data
