// What every printed document of the report shares: A4 pages with margins, headed with the
// company, the document's title, when it was issued and by whom, and what it shows; numbered
// "Página N de M"; written to a PDF file that appears complete or not at all.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>

#include "report/PageText.h"
#include "report/SaveFile.h"

class QPagedPaintDevice;
class QPainter;
class QPdfWriter;

namespace orvanel::report {

struct ReportHeading {
    QString company;
    QString operatorName;
    // When the pages are issued; a null time stands for the moment they are painted.
    QDateTime printedAt;
};

// The pages' sizes in device pixels for the device being painted.
class PageFrame {
  public:
    // Sets the device to A4 in the orientation given, with its margins.
    PageFrame(QPagedPaintDevice& device, QPageLayout::Orientation orientation);

    static double WidthMm(QPageLayout::Orientation orientation);  // the paintable width
    double Mm(double mm) const { return mm * dpi_ / 25.4; }
    double Width() const { return width_; }
    double LineHeight() const { return lineHeight_; }
    double BodyTop() const { return bodyTop_; }
    double BodyBottom() const { return footerTop_ - lineHeight_; }  // a blank line above it
    int LinesPerPage() const;
    const QFont& Body() const { return body_; }
    const QFont& Bold() const { return bold_; }

    // The heading (company; title; "Emitido em … por …"; what is shown, when anything is said)
    // and the page's number.
    void PaintFrame(QPainter& painter, const ReportHeading& heading, const QString& title,
                    const QString& shown, int page, int pages) const;

  private:
    int dpi_;
    double width_;
    double height_;
    QFont body_;
    QFont bold_;
    QFont title_;
    double lineHeight_;
    double bodyTop_;
    double footerTop_;
    // The heading's texts, the same on every page, looked up once.
    std::shared_ptr<PageText> titleText_;
    std::shared_ptr<PageText> boldText_;
    std::shared_ptr<PageText> bodyText_;
};

// Paints the pages one by one, asking progress before each; gives their number, or 0 when
// progress asked to stop. Throws std::runtime_error (code page) when the device cannot be
// painted.
int PaintPages(QPagedPaintDevice& device, int pages, const Progress& progress,
               const std::function<void(QPainter&, int)>& paintPage);

// The time a heading says its pages were issued at.
QDateTime IssuedAt(const ReportHeading& heading);

// Writes a PDF file beside its final name and puts it in place when paint (which gives the
// number of pages, 0 when it was cancelled) is done; a cancel leaves no file and gives false.
// Throws std::runtime_error (text in the code page, naming the file and the reason) when the
// file cannot be written.
bool SavePdfWhole(const QString& path, const QString& title,
                  const std::function<int(QPdfWriter&)>& paint);

}  // namespace orvanel::report
