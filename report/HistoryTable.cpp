#include "report/HistoryTable.h"

#include "desktop/CodePage.h"

using orvanel::desktop::FromCodePage;

namespace orvanel::report {

HistoryTable::HistoryTable(const HistoryModel& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {}

int HistoryTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(model_.Shown().size());
}

int HistoryTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant HistoryTable::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto column = static_cast<std::size_t>(index.column());
    if (column >= HistoryModel::kFields) return {};
    return FromCodePage(
        model_.Fields(model_.Shown()[static_cast<std::size_t>(index.row())])[column]);
}

QVariant HistoryTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kColumns) return {};
    return orvanel::desktop::FromUtf8(HistoryModel::FieldTitle(static_cast<std::size_t>(section)));
}
void HistoryTable::Reload() {
    beginResetModel();
    endResetModel();
}

}  // namespace orvanel::report
