// The "por permissão" view on paper: A4 pages headed with the company, the date and time and the
// operator, numbered "Página N de M". The same painting serves the PDF file and the printer.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "report/ReportModel.h"

class QPagedPaintDevice;
class QPainter;

namespace orvanel::report {

struct ReportHeading {
    QString company;
    QString operatorName;
    QDateTime printedAt;
};

// The text a reader sees beside an account holding a flag of a module it has no access to.
QString NoModuleAccessText();

class ReportDocument {
  public:
    ReportDocument(const ReportModel& model, ReportHeading heading);

    // Sets the device to A4 with its margins and paints every page; gives the number of pages.
    // Throws std::runtime_error (text in the code page) when the device cannot be painted.
    int Print(QPagedPaintDevice& device) const;

  private:
    enum class LineKind { Module, Permission, Holder };
    struct Line {
        LineKind kind;
        std::uint32_t item;  // module index, permission index or account index
        std::uint32_t permission;
    };
    struct Layout;

    std::vector<Line> Lines() const;
    std::vector<std::size_t> PageStarts(const std::vector<Line>& lines, int linesPerPage) const;
    void PaintHeading(QPainter& painter, const Layout& layout, int page, int pages) const;
    void PaintContinuation(QPainter& painter, const Layout& layout, std::uint32_t permission,
                           double y) const;
    void PaintLine(QPainter& painter, const Layout& layout, const Line& line, double y) const;

    const ReportModel& model_;
    ReportHeading heading_;
};

// Writes the PDF file; the file appears complete or not at all. Throws std::runtime_error
// (text in the code page) when it cannot be written.
void SavePdf(const ReportModel& model, const ReportHeading& heading, const QString& path);

}  // namespace orvanel::report
