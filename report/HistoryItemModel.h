// The history model as a flat table for the report's "histórico" view: one row per thing a
// change changed, newest first.
#pragma once

#include <QAbstractTableModel>

#include "report/HistoryModel.h"

namespace orvanel::report {

class HistoryItemModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Quando, Operador, Máquina, Conta, Ação, Módulo, Permissão, Antes, Depois.
    static constexpr int kColumns = 9;

    explicit HistoryItemModel(const HistoryModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The model read new lines or changed its find.
    void Reload();

  private:
    const HistoryModel& model_;
};

}  // namespace orvanel::report
