// The grid on screen: a table whose first columns (login, employee, sector, total) stay in place
// while the permissions scroll sideways, whose headers group the permissions under their module,
// and whose selected rows name the accounts chosen.
#pragma once

#include <QTableView>
#include <cstdint>
#include <string>
#include <vector>

namespace orvanel::report {

class GridTable;

class GridView : public QTableView {
    Q_OBJECT
  public:
    explicit GridView(QWidget* parent = nullptr);

    // The model must be a GridTable; the frozen columns show the same rows and selection.
    void SetGrid(GridTable* grid);
    // The keys of the accounts whose rows are selected, in the order shown.
    std::vector<std::string> SelectedAccounts() const;
    // The same accounts as indexes of the report model.
    std::vector<std::uint32_t> SelectedIndexes() const;
    // Sorts by the current cell's column; again on the same column, the other way.
    void SortByCurrentColumn();
    QTableView* FrozenView() const { return frozen_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

  private:
    int FrozenWidth() const;
    void PlaceFrozen();

    GridTable* grid_ = nullptr;
    QTableView* frozen_;
};

}  // namespace orvanel::report
