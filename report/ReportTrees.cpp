#include "report/ReportTrees.h"

#include <bit>

#include "desktop/CodePage.h"
#include "report/ReportDocument.h"

using orvanel::desktop::FromCodePage;
using orvanel::desktop::FromUtf8;

namespace orvanel::report {

namespace {

constexpr int kColumns = 4;

// The position of the row-th granted flag in a held module's positions.
int NthPosition(std::uint8_t positions, int row) {
    for (int p = 1; p <= static_cast<int>(rights::kMaxFlags); ++p) {
        if ((positions & (1U << (p - 1))) != 0 && row-- == 0) return p;
    }
    return 0;
}

// Permission tree ids: 0 for a module, 1 + module for a permission, kHolder + permission for an
// account holding it.
constexpr quintptr kHolder = 100;
// Account tree ids: 0 for an account, (row + 1) * kStride for a module of the account at row,
// plus 1 + the module's row for a permission held in it.
constexpr quintptr kStride = 32;

}  // namespace

ReportTree::ReportTree(const ReportModel& model, QObject* parent)
    : QAbstractItemModel(parent), model_(model) {}

int ReportTree::columnCount(const QModelIndex&) const { return kColumns; }

QVariant ReportTree::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case 0:
            return FirstHeader();
        case 1:
            return QStringLiteral("Funcionário");
        case 2:
            return QStringLiteral("Setor");
        case 3:
            return QStringLiteral("Observação");
        default:
            return {};
    }
}

void ReportTree::Reload() {
    beginResetModel();
    endResetModel();
}

QVariant ReportTree::AccountText(std::uint32_t account, int column) const {
    const ReportAccount& a = model_.Account(account);
    switch (column) {
        case 0:
            return FromCodePage(a.login);
        case 1:
            return FromCodePage(a.employee);
        case 2:
            return FromCodePage(a.sector);
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------------------------

QString PermissionTree::FirstHeader() const { return QStringLiteral("Permissão / login"); }

QModelIndex PermissionTree::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) return {};
    if (!parent.isValid()) return createIndex(row, column, quintptr{0});
    if (parent.internalId() == 0) {
        return createIndex(row, column, 1 + static_cast<quintptr>(parent.row()));
    }
    const std::size_t k =
        FirstPermission(parent.internalId() - 1) + static_cast<std::size_t>(parent.row());
    return createIndex(row, column, kHolder + k);
}

QModelIndex PermissionTree::parent(const QModelIndex& child) const {
    const quintptr id = child.isValid() ? child.internalId() : 0;
    if (id == 0) return {};
    if (id < kHolder) return createIndex(static_cast<int>(id - 1), 0, quintptr{0});
    const Permission& permission = Permissions()[id - kHolder];
    return createIndex(permission.position - 1, 0, 1 + permission.module);
}

int PermissionTree::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(kModuleCount);
    if (parent.column() != 0) return 0;
    const quintptr id = parent.internalId();
    if (id == 0) return rights::Catalogue()[static_cast<std::size_t>(parent.row())].n;
    if (id < kHolder) {
        const std::size_t k = FirstPermission(id - 1) + static_cast<std::size_t>(parent.row());
        return static_cast<int>(model_.Holders(k).size());
    }
    return 0;
}

QVariant PermissionTree::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    const quintptr id = index.internalId();
    const int column = index.column();
    if (id == 0) {
        if (column != 0) return {};
        return FromUtf8(ModuleCaption(rights::Catalogue()[static_cast<std::size_t>(index.row())]));
    }
    if (id < kHolder) {
        if (column != 0) return {};
        const std::size_t k = FirstPermission(id - 1) + static_cast<std::size_t>(index.row());
        return FromUtf8(Permissions()[k].Caption()) + QStringLiteral(" (") +
               FromUtf8(model_.CountText(k)) + QStringLiteral(")");
    }
    const std::size_t k = id - kHolder;
    const std::uint32_t account = model_.Holders(k)[static_cast<std::size_t>(index.row())];
    if (column == 3) {
        const bool refused =
            model_.Account(account).refusedAccessWithRights.test(Permissions()[k].module);
        return refused ? QVariant(NoModuleAccessText()) : QVariant();
    }
    return AccountText(account, column);
}

// ---------------------------------------------------------------------------------------------

QString AccountTree::FirstHeader() const { return QStringLiteral("Login / permissão"); }

QModelIndex AccountTree::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) return {};
    if (!parent.isValid()) return createIndex(row, column, quintptr{0});
    const quintptr id = parent.internalId();
    if (id == 0)
        return createIndex(row, column, (static_cast<quintptr>(parent.row()) + 1) * kStride);
    return createIndex(row, column, id + 1 + static_cast<quintptr>(parent.row()));
}

QModelIndex AccountTree::parent(const QModelIndex& child) const {
    const quintptr id = child.isValid() ? child.internalId() : 0;
    if (id == 0) return {};
    if (id % kStride == 0) return createIndex(static_cast<int>(id / kStride - 1), 0, quintptr{0});
    return createIndex(static_cast<int>(id % kStride - 1), 0, id - id % kStride);
}

int AccountTree::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(model_.Shown().size());
    if (parent.column() != 0) return 0;
    const quintptr id = parent.internalId();
    if (id == 0)
        return static_cast<int>(model_.HeldModules(static_cast<std::size_t>(parent.row())).size());
    if (id % kStride != 0) return 0;
    const HeldModule held =
        model_.HeldModules(id / kStride - 1)[static_cast<std::size_t>(parent.row())];
    return std::popcount(held.positions);
}

QVariant AccountTree::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    const quintptr id = index.internalId();
    const int column = index.column();
    if (id == 0) {
        const std::uint32_t account = model_.Shown()[static_cast<std::size_t>(index.row())];
        if (column < 3) return AccountText(account, column);
        QStringList modules;
        const auto& refused = model_.Account(account).refusedAccessWithRights;
        for (std::size_t m = 0; m < kModuleCount; ++m) {
            if (refused.test(m)) modules << FromUtf8(ModuleCaption(rights::Catalogue()[m]));
        }
        if (modules.isEmpty()) return {};
        return NoModuleAccessText() + QStringLiteral(": ") + modules.join(QStringLiteral(", "));
    }
    const std::size_t row = id / kStride - 1;
    if (id % kStride == 0) {
        const HeldModule held = model_.HeldModules(row)[static_cast<std::size_t>(index.row())];
        const std::uint32_t account = model_.Shown()[row];
        if (column == 0) return FromUtf8(ModuleCaption(rights::Catalogue()[held.module]));
        if (column == 3 && model_.Account(account).refusedAccessWithRights.test(held.module)) {
            return NoModuleAccessText();
        }
        return {};
    }
    if (column != 0) return {};
    const HeldModule held = model_.HeldModules(row)[id % kStride - 1];
    const int position = NthPosition(held.positions, index.row());
    return FromUtf8(
        rights::Catalogue()[held.module].flags[static_cast<std::size_t>(position - 1)].caption);
}

}  // namespace orvanel::report
