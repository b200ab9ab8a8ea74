/*
 * Shows drift groups to Qt views as a tree of three levels without any node objects. index() packs
 * the parent's place into the internal id, and PlaceOf() unpacks it for parent(), rowCount() and
 * data(), so all of them must keep to one numbering. That numbering depends on the number of
 * groups and on firstAccount_, which is why SetGroups changes both inside one model reset.
 */
#include "report/ProfileTree.h"

#include <QFont>
#include <algorithm>

#include "desktop/CodePage.h"

using orvanel::desktop::FromCodePage;
using orvanel::desktop::FromUtf8;

namespace orvanel::report {

// An index's internal id names its parent: 0 for a group (no parent); 1 + group for an account
// of that group; 1 + the number of groups + the account's place among all groups' accounts for a
// difference of that account.

ProfileTree::ProfileTree(const ReportModel& model, QObject* parent)
    : QAbstractItemModel(parent), model_(model) {}

// The reset makes views drop the indexes they hold, whose ids would mean other rows under the new
// groups. Groups with 2, 0 and 3 accounts give firstAccount_ = {0, 2, 2}.
void ProfileTree::SetGroups(std::vector<DriftGroup> groups) {
    beginResetModel();
    groups_ = std::move(groups);
    firstAccount_.clear();
    std::size_t first = 0;
    for (const DriftGroup& group : groups_) {
        firstAccount_.push_back(first);
        first += group.accounts.size();
    }
    endResetModel();
}

// The index must be valid and made by this model. At level 0 the account has no meaning; at level
// 2 the difference's own place is not returned and has to be read from the index's row.
ProfileTree::Place ProfileTree::PlaceOf(const QModelIndex& index) const {
    const quintptr id = index.internalId();
    const auto row = static_cast<std::size_t>(index.row());
    if (id == 0) return {row, 0, 0};
    if (id <= groups_.size()) return {id - 1, row, 1};
    const std::size_t flat = id - 1 - groups_.size();
    // Finds the last group that starts at or before flat, which passes over empty groups. With
    // three groups and starts {0, 2, 2}, id 6 gives flat 2; upper_bound runs to the end, so the
    // group is 3 - 1 = 2 and the account 2 - 2 = 0.
    const auto after = std::upper_bound(firstAccount_.begin(), firstAccount_.end(), flat);
    const auto group = static_cast<std::size_t>(after - firstAccount_.begin()) - 1;
    return {group, flat - firstAccount_[group], 2};
}

QModelIndex ProfileTree::index(int row, int column, const QModelIndex& parent) const {
    // rowCount gives 0 for a difference and for a parent outside column 0, so past this check the
    // parent is the root, a group or an account.
    if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount(parent)) return {};
    if (!parent.isValid()) return createIndex(row, column, quintptr{0});
    const Place place = PlaceOf(parent);
    if (place.level == 0) return createIndex(row, column, quintptr{1} + place.group);
    return createIndex(row, column,
                       quintptr{1} + groups_.size() + firstAccount_[place.group] + place.account);
}

QModelIndex ProfileTree::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    const Place place = PlaceOf(child);
    // Parents are given in column 0, the only one with children. An account's parent is a group
    // row, with id 0; a difference's parent is an account row, whose id carries the group.
    if (place.level == 1) return createIndex(static_cast<int>(place.group), 0, quintptr{0});
    return createIndex(static_cast<int>(place.account), 0, quintptr{1} + place.group);
}

int ProfileTree::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(groups_.size());
    if (parent.column() != 0) return 0;
    const Place place = PlaceOf(parent);
    const DriftGroup& group = groups_[place.group];
    if (place.level == 0) return static_cast<int>(group.accounts.size());
    if (place.level == 1) return static_cast<int>(group.accounts[place.account].differences.size());
    return 0;
}

int ProfileTree::columnCount(const QModelIndex&) const { return 4; }

QVariant ProfileTree::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QString kTitles[] = {QStringLiteral("Perfil, conta e permissão"),
                                      QStringLiteral("Funcionário"), QStringLiteral("Setor"),
                                      QStringLiteral("Na conta")};
    return section >= 0 && section < 4 ? kTitles[section] : QVariant();
}

QVariant ProfileTree::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Place place = PlaceOf(index);
    const DriftGroup& group = groups_[place.group];
    if (role == Qt::FontRole && place.level == 0 && index.column() == 0) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole) return {};
    const int column = index.column();
    if (place.level == 0) {
        if (column == 0) {
            return group.profile != nullptr ? FromCodePage(group.profile->name)
                                            : QStringLiteral("Sem perfil");
        }
        if (column != 1) return {};
        const std::size_t n = group.accounts.size();
        return n == 1 ? QStringLiteral("1 conta") : QStringLiteral("%1 contas").arg(n);
    }
    const DriftAccount& drift = group.accounts[place.account];
    if (place.level == 1) {
        const ReportAccount& account = model_.Account(drift.account);
        switch (column) {
            case 0:
                return FromCodePage(account.login);
            case 1:
                return FromCodePage(account.employee);
            case 2:
                return FromCodePage(account.sector);
            // Column 3, since index() lets no column above it through.
            default:
                return FromUtf8(DriftStateText(group, drift));
        }
    }
    // Only differences get this far; the row is the place in the account's list.
    const accounts::FlagDifference& difference =
        drift.differences[static_cast<std::size_t>(index.row())];
    if (column == 0) return FromUtf8(PermissionName(difference));
    if (column == 3) return FromUtf8(DifferenceWord(difference));
    return {};
}

}  // namespace orvanel::report
