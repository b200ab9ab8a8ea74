#include "report/HistoryItemModel.h"

#include "desktop/CodePage.h"

using orvanel::desktop::FromCodePage;

namespace orvanel::report {

HistoryItemModel::HistoryItemModel(const HistoryModel& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {}

int HistoryItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(model_.Shown().size());
}

int HistoryItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant HistoryItemModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto column = static_cast<std::size_t>(index.column());
    if (column >= HistoryModel::kFields) return {};
    return FromCodePage(
        model_.Fields(model_.Shown()[static_cast<std::size_t>(index.row())])[column]);
}

QVariant HistoryItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kColumns) return {};
    return orvanel::desktop::FromUtf8(HistoryModel::FieldTitle(static_cast<std::size_t>(section)));
}
void HistoryItemModel::Reload() {
    beginResetModel();
    endResetModel();
}

}  // namespace orvanel::report
