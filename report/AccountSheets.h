// "Ficha da conta": one page per account for an auditor to sign: the account, its employee and
// sector, what it holds module by module, and a line to sign and date.
#pragma once

#include <QString>
#include <span>

#include "report/PrintedPages.h"
#include "report/ReportModel.h"
#include "report/SaveFile.h"

class QPagedPaintDevice;

namespace orvanel::report {

class AccountSheets {
  public:
    // accounts: indexes of the model, a page each in this order.
    AccountSheets(const ReportModel& model, std::span<const std::uint32_t> accounts,
                  ReportHeading heading);

    // Gives the number of pages, 0 when progress asked to stop. Throws std::runtime_error (text
    // in the code page) when the device cannot be painted.
    int Print(QPagedPaintDevice& device, const Progress& progress = {}) const;

  private:
    void PaintSheet(QPainter& painter, const PageFrame& frame, std::uint32_t account) const;

    const ReportModel& model_;
    std::span<const std::uint32_t> accounts_;
    ReportHeading heading_;
};

// The sheets as a PDF file, complete or not at all; false when progress asked to stop.
bool SaveAccountSheets(const ReportModel& model, std::span<const std::uint32_t> accounts,
                       const ReportHeading& heading, const QString& path,
                       const Progress& progress = {});

}  // namespace orvanel::report
