#include "report/PrintedPages.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "report/SaveFile.h"

namespace orvanel::report {

namespace {

constexpr double kMarginMm = 15.0;
constexpr int kBodyPoints = 9;

}  // namespace

double PageFrame::WidthMm(QPageLayout::Orientation orientation) {
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    const double width = orientation == QPageLayout::Portrait ? a4.width() : a4.height();
    return width - 2 * kMarginMm;
}

PageFrame::PageFrame(QPagedPaintDevice& device, QPageLayout::Orientation orientation) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
    dpi_ = device.logicalDpiY();
    const QSizeF size = device.pageLayout().paintRectPixels(dpi_).size();
    width_ = size.width();
    height_ = size.height();
    body_ = QFont(QStringLiteral("Liberation Sans"), kBodyPoints);
    bold_ = body_;
    bold_.setBold(true);
    title_ = bold_;
    title_.setPointSize(13);
    lineHeight_ = QFontMetricsF(body_, &device).height() * 1.25;
    bodyTop_ = Mm(24);
    footerTop_ = height_ - lineHeight_;
    titleText_ = std::make_shared<PageText>(title_, device);
    boldText_ = std::make_shared<PageText>(bold_, device);
    bodyText_ = std::make_shared<PageText>(body_, device);
}

int PageFrame::LinesPerPage() const {
    return std::max(1, static_cast<int>((BodyBottom() - bodyTop_) / lineHeight_));
}

void PageFrame::PaintFrame(QPainter& painter, const ReportHeading& heading, const QString& title,
                           const QString& shown, int page, int pages) const {
    const double line = lineHeight_;
    const auto paint = [&](PageText& text, const QFont& font, const QString& value,
                           const QRectF& band) {
        if (text.Add(value, band.left(), text.Baseline(band.top(), band.height()))) {
            text.Paint(painter);
            return;
        }
        painter.setFont(font);
        painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, value);
    };
    paint(*titleText_, title_, heading.company, QRectF(0, 0, width_, line * 1.5));
    paint(*boldText_, bold_, title, QRectF(0, line * 1.6, width_, line));
    QString issued = QStringLiteral("Emitido em %1 por %2")
                         .arg(IssuedAt(heading).toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm")),
                              heading.operatorName);
    if (!shown.isEmpty()) issued += QStringLiteral(" · ") + shown;
    paint(*bodyText_, body_, issued, QRectF(0, line * 2.6, width_, line));
    painter.setFont(body_);
    const double rule = bodyTop_ - line * 0.5;
    painter.drawLine(QPointF(0, rule), QPointF(width_, rule));
    painter.drawText(QRectF(0, footerTop_, width_, line), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages));
}

int PaintPages(QPagedPaintDevice& device, int pages, const Progress& progress,
               const std::function<void(QPainter&, int)>& paintPage) {
    QPainter painter;
    if (!painter.begin(&device)) {
        throw std::runtime_error("N\xE3o foi poss\xEDvel preparar as p\xE1ginas.");
    }
    for (int page = 0; page < pages; ++page) {
        if (progress &&
            !progress(static_cast<std::size_t>(page), static_cast<std::size_t>(pages))) {
            painter.end();
            return 0;
        }
        if (page > 0) device.newPage();
        paintPage(painter, page);
    }
    painter.end();
    return pages;
}

QDateTime IssuedAt(const ReportHeading& heading) {
    return heading.printedAt.isValid() ? heading.printedAt : QDateTime::currentDateTime();
}

bool SavePdfWhole(const QString& path, const QString& title,
                  const std::function<int(QPdfWriter&)>& paint) {
    const std::filesystem::path final(path.toStdU16String());
    const std::filesystem::path partial = PartialPath(final);
    QFile file(QString::fromStdU16String(partial.u16string()));
    const auto fail = [&](std::error_code reason) {
        file.close();
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error(SaveFailureText(final, reason));
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail(LastSystemError());
    int pages = 0;
    try {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Orvanel"));
        writer.setTitle(title);
        pages = paint(writer);
    } catch (...) {
        file.close();
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
    errno = 0;
    if (file.error() != QFileDevice::NoError || !file.flush()) fail(LastSystemError());
    file.close();
    if (file.error() != QFileDevice::NoError) fail(LastSystemError());
    if (pages == 0) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    std::error_code reason;
    std::filesystem::rename(partial, final, reason);
    if (reason) fail(reason);
    return true;
}

}  // namespace orvanel::report
