#include "report/GridTable.h"

#include "desktop/CodePage.h"

using orvanel::desktop::FromCodePage;
using orvanel::desktop::FromUtf8;

namespace orvanel::report {

GridTable::GridTable(ReportModel& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {}

int GridTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(model_.Rows().size());
}

int GridTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kGridColumns);
}

std::uint32_t GridTable::AccountAt(int row) const {
    return model_.Rows()[static_cast<std::size_t>(row)];
}

QVariant GridTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto column = static_cast<std::size_t>(index.column());
    if (role == Qt::TextAlignmentRole) {
        return column >= kGridTotal ? QVariant(Qt::AlignCenter) : QVariant();
    }
    if (role != Qt::DisplayRole) return {};
    const std::uint32_t account = AccountAt(index.row());
    const ReportAccount& a = model_.Account(account);
    switch (column) {
        case kGridLogin:
            return FromCodePage(a.login);
        case kGridEmployee:
            return FromCodePage(a.employee);
        case kGridSector:
            return FromCodePage(a.sector);
        case kGridTotal:
            return QStringLiteral("%1 de %2")
                .arg(model_.GrantedCount(account))
                .arg(kPermissionCount);
        default:
            return a.granted.test(column - kGridFirst) ? QStringLiteral("S") : QStringLiteral("N");
    }
}

QVariant GridTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0) return {};
    const auto column = static_cast<std::size_t>(section);
    if (column < kGridFirst) {
        if (role != Qt::DisplayRole) return {};
        static const QString kTitles[] = {QStringLiteral("Login"), QStringLiteral("Funcionário"),
                                          QStringLiteral("Setor"), QStringLiteral("Total")};
        return kTitles[column];
    }
    if (column >= kGridColumns) return {};
    const std::size_t k = column - kGridFirst;
    const Permission& permission = Permissions()[k];
    const QString module = FromUtf8(ModuleCaption(permission.Module()));
    const QString caption = FromUtf8(permission.Caption());
    const QString count =
        QStringLiteral("%1 de %2").arg(model_.HolderCount(k)).arg(model_.Shown().size());
    switch (role) {
        case Qt::DisplayRole:
            return module + QLatin1Char('\n') + caption + QLatin1Char('\n') + count;
        case Qt::ToolTipRole:
            return module + QStringLiteral(": ") + caption + QStringLiteral(" (") + count +
                   QStringLiteral(")");
        case kModuleRole:
            return module;
        case kPermissionRole:
            return caption;
        case kCountRole:
            return count;
        default:
            return {};
    }
}

void GridTable::sort(int column, Qt::SortOrder order) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current cell stay on their accounts.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> accounts;
    accounts.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before) accounts.push_back(AccountAt(index.row()));
    model_.SortBy(static_cast<std::size_t>(column), order == Qt::DescendingOrder);
    if (!before.isEmpty()) {
        std::vector<int> rowOf(model_.AccountCount(), -1);
        const auto& rows = model_.Rows();
        for (std::size_t row = 0; row < rows.size(); ++row)
            rowOf[rows[row]] = static_cast<int>(row);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            after.append(index(rowOf[accounts[static_cast<std::size_t>(i)]], before[i].column()));
        }
        changePersistentIndexList(before, after);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GridTable::Reload() {
    beginResetModel();
    endResetModel();
}

}  // namespace orvanel::report
