#include "report/HistoryItemModel.h"

#include <array>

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
    const accounts::HistoryLine& line =
        model_.Line(model_.Shown()[static_cast<std::size_t>(index.row())]);
    const accounts::HistoryItem none;
    const accounts::HistoryItem& item = line.item ? *line.item : none;
    switch (index.column()) {
        case 0:
            return FromCodePage(BrazilianTime(line.when));
        case 1:
            return FromCodePage(line.operatorName);
        case 2:
            return FromCodePage(line.machine);
        case 3:
            return FromCodePage(line.login);
        case 4:
            return FromCodePage(line.action);
        case 5:
            return FromCodePage(item.module);
        case 6:
            return FromCodePage(item.permission);
        case 7:
            return FromCodePage(ValueText(item.before));
        case 8:
            return FromCodePage(ValueText(item.after));
        default:
            return {};
    }
}

QVariant HistoryItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const std::array<QString, kColumns> kHeaders = {
        QStringLiteral("Quando"),    QStringLiteral("Operador"), QStringLiteral("Máquina"),
        QStringLiteral("Conta"),     QStringLiteral("Ação"),     QStringLiteral("Módulo"),
        QStringLiteral("Permissão"), QStringLiteral("Antes"),    QStringLiteral("Depois")};
    if (section < 0 || section >= kColumns) return {};
    return kHeaders[static_cast<std::size_t>(section)];
}

void HistoryItemModel::Reload() {
    beginResetModel();
    endResetModel();
}

}  // namespace orvanel::report
