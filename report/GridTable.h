// The report model as a grid for the window: a row per account shown (login, employee, sector,
// how many permissions it holds) and a column per permission with "S" or "N", each permission's
// header naming its module, itself and how many of the accounts shown hold it.
#pragma once

#include <QAbstractTableModel>

#include "report/ReportModel.h"

namespace orvanel::report {

class GridTable : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The role of a permission header's parts: its module's caption, its own and its count.
    static constexpr int kModuleRole = Qt::UserRole;
    static constexpr int kPermissionRole = Qt::UserRole + 1;
    static constexpr int kCountRole = Qt::UserRole + 2;

    explicit GridTable(ReportModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    const ReportModel& Model() const { return model_; }
    // The account shown at a row, as an index of the model.
    std::uint32_t AccountAt(int row) const;
    // The model changed its find: every row is read again.
    void Reload();

  private:
    ReportModel& model_;
};

}  // namespace orvanel::report
