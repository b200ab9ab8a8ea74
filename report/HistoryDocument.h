// The history of account changes on paper, as the view shows it narrowed: a table with a column
// per field sized to its longest text, A4 turned sideways, the filters named in the heading, the
// columns' titles again on every page, numbered "Página N de M".
#pragma once

#include <QString>

#include "report/HistoryModel.h"
#include "report/PrintedPages.h"
#include "report/SaveFile.h"

class QPagedPaintDevice;

namespace orvanel::report {

class HistoryDocument {
  public:
    // filters: what the lines were narrowed to, in words ("Conta: (todas) · …").
    HistoryDocument(const HistoryModel& model, ReportHeading heading, QString filters);

    // Gives the number of pages, 0 when progress asked to stop. Throws std::runtime_error (text
    // in the code page) when the device cannot be painted.
    int Print(QPagedPaintDevice& device, const Progress& progress = {}) const;

  private:
    const HistoryModel& model_;
    ReportHeading heading_;
    QString filters_;
};

bool SaveHistoryPdf(const HistoryModel& model, const ReportHeading& heading, const QString& filters,
                    const QString& path, const Progress& progress = {});

}  // namespace orvanel::report
