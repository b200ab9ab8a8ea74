// The report model as trees for the window's views, built as the reader opens the branches:
// modules, their permissions and the accounts holding each; or accounts, their modules and the
// permissions held in each.
#pragma once

#include <QAbstractItemModel>

#include "report/ReportModel.h"

namespace orvanel::report {

// What both trees share: four columns and a reset whenever the find changes.
class ReportTree : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit ReportTree(const ReportModel& model, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The model changed its find: every branch is built again.
    void Reload();

  protected:
    // The shown account's texts by column: login, employee, sector.
    QVariant AccountText(std::uint32_t account, int column) const;
    virtual QString FirstHeader() const = 0;

    const ReportModel& model_;
};

// Modules, each permission with "N de M contas", and the accounts that hold it.
class PermissionTree : public ReportTree {
    Q_OBJECT
  public:
    using ReportTree::ReportTree;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  protected:
    QString FirstHeader() const override;
};

// Accounts, the modules each holds something of, and the permissions held in each.
class AccountTree : public ReportTree {
    Q_OBJECT
  public:
    using ReportTree::ReportTree;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  protected:
    QString FirstHeader() const override;
};

}  // namespace orvanel::report
