// The "por perfil" view's tree: each profile with its count of accounts, the accounts shown that
// follow it with how they differ, and under each the permissions where it differs; then the
// accounts that follow none. Rows are made as the view asks for them, so that 100,000 accounts
// and their differences cost no more than the groups themselves.
#pragma once

#include <QAbstractItemModel>
#include <vector>

#include "report/ProfileDrift.h"

namespace orvanel::report {

class ProfileTree : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit ProfileTree(const ReportModel& model, QObject* parent = nullptr);

    // The groups shown from now on (the profiles they point to must outlive them).
    void SetGroups(std::vector<DriftGroup> groups);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    // Which row an index stands for: a group, an account of a group, or a difference of one.
    struct Place {
        std::size_t group = 0;
        std::size_t account = 0;
        int level = 0;  // 0 group, 1 account, 2 difference
    };
    Place PlaceOf(const QModelIndex& index) const;

    const ReportModel& model_;
    std::vector<DriftGroup> groups_;
    std::vector<std::size_t> firstAccount_;  // each group's first account among all groups'
};

}  // namespace orvanel::report
