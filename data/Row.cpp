#include "data/Row.h"

#include "data/CodePage.h"
#include "data/Errors.h"

namespace orvanel::data {

std::optional<std::string_view> RowView::Get(std::size_t column) const {
    const std::uint32_t end = End(column);
    if ((end & kNull) != 0) return std::nullopt;
    const std::uint32_t start = column == 0 ? 0 : (End(column - 1) & ~kNull);
    return std::string_view(Data() + start, end - start);
}

std::string_view RowView::OrderKey() const {
    const std::size_t columns = Columns();
    const std::uint32_t dataEnd = columns == 0 ? 0 : (End(columns - 1) & ~kNull);
    return std::string_view(Data() + dataEnd, Word(1));
}

std::unique_ptr<char[]> Row::Allocate(std::size_t columns, std::size_t dataBytes,
                                      std::size_t keyBytes) {
    if (dataBytes + keyBytes >= RowView::kNull || columns >= RowView::kNull) {
        throw DatabaseError(CodePageMessage("Registro grande demais para ser guardado"));
    }
    const std::size_t size =
        (RowView::kHeaderWords + columns) * sizeof(std::uint32_t) + dataBytes + keyBytes;
    std::unique_ptr<char[]> block(new char[size]);
    Put(block.get(), 0, static_cast<std::uint32_t>(columns));
    Put(block.get(), 1, static_cast<std::uint32_t>(keyBytes));
    return block;
}

}  // namespace orvanel::data
