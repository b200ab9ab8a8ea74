// The "por permissão" view on paper: A4 pages headed with the company, the date and time and the
// operator, numbered "Página N de M". The same painting serves the PDF file and the printer.
// Columns take the width of their longest text; the pages turn sideways when the names need it,
// and an employee's name wraps when even that is too narrow, so that no name is cut. A page that
// goes on with a module or a permission names it again.
#pragma once

#include <QPageLayout>
#include <QString>
#include <vector>

#include "report/PrintedPages.h"
#include "report/ReportModel.h"
#include "report/SaveFile.h"

class QFontMetricsF;
class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace orvanel::report {

class PageText;

// The text a reader sees beside an account holding a flag of a module it has no access to.
QString NoModuleAccessText();

// A text's width in a font, by adding its characters' widths: fast enough for every name of
// 100,000 accounts. Texts in the code page.
class TextWidths {
  public:
    TextWidths(const QFontMetricsF& metrics);
    double Of(std::string_view windows1252) const;

  private:
    std::array<double, 256> widths_{};
};

class ReportDocument {
  public:
    ReportDocument(const ReportModel& model, ReportHeading heading);

    // Sets the device to A4 with its margins and paints every page; gives the number of pages,
    // 0 when progress asked to stop. Throws std::runtime_error (text in the code page) when the
    // device cannot be painted.
    int Print(QPagedPaintDevice& device, const Progress& progress = {}) const;

  private:
    enum class LineKind : std::uint8_t { Module, Permission, Holder };
    struct Line {
        LineKind kind;
        std::uint8_t rows;   // printed lines it takes
        std::uint32_t item;  // module index, permission index or account index
        std::uint32_t permission;
    };
    struct Columns;
    struct Fonts;

    Columns Measure(QPagedPaintDevice& device) const;
    std::vector<Line> Lines(const Columns& columns, QPagedPaintDevice& device) const;
    std::vector<std::size_t> PageStarts(const std::vector<Line>& lines, int linesPerPage) const;
    void PaintLine(QPainter& painter, const PageFrame& frame, const Columns& columns, Fonts& fonts,
                   const Line& line, double y) const;
    // One line of text at the left of the band, centred in its height.
    static void PaintText(QPainter& painter, PageText& font, const QString& text,
                          const QRectF& band);

    const ReportModel& model_;
    ReportHeading heading_;
};

// Writes the PDF file; the file appears complete or not at all. Gives false when progress asked
// to stop (no file is left). Throws std::runtime_error (text in the code page) when it cannot
// be written.
bool SavePdf(const ReportModel& model, const ReportHeading& heading, const QString& path,
             const Progress& progress = {});

}  // namespace orvanel::report
