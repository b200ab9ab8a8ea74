#include "report/ReportDocument.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

#include "desktop/CodePage.h"

using orvanel::desktop::FromCodePage;
using orvanel::desktop::FromUtf8;

namespace orvanel::report {

namespace {

constexpr double kMarginMm = 15.0;
constexpr int kBodyPoints = 9;

double Mm(double mm, int dpi) { return mm * dpi / 25.4; }

}  // namespace

QString NoModuleAccessText() { return QStringLiteral("sem acesso ao módulo"); }

// Sizes in device pixels for the device being painted.
struct ReportDocument::Layout {
    int dpi = 0;
    QRectF page;  // the paintable rectangle, origin at its top left
    QFont body;
    QFont bold;
    QFont title;
    double lineHeight = 0;
    double bodyTop = 0;    // first line's top
    double footerTop = 0;  // the page number's top
    int linesPerPage = 0;
};

ReportDocument::ReportDocument(const ReportModel& model, ReportHeading heading)
    : model_(model), heading_(std::move(heading)) {}

std::vector<ReportDocument::Line> ReportDocument::Lines() const {
    std::vector<Line> lines;
    const auto permissions = Permissions();
    std::size_t module = kModuleCount;
    for (std::size_t k = 0; k < permissions.size(); ++k) {
        if (permissions[k].module != module) {
            module = permissions[k].module;
            lines.push_back({LineKind::Module, static_cast<std::uint32_t>(module), 0});
        }
        lines.push_back(
            {LineKind::Permission, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k)});
        for (const std::uint32_t account : model_.Holders(k)) {
            lines.push_back({LineKind::Holder, account, static_cast<std::uint32_t>(k)});
        }
    }
    return lines;
}

std::vector<std::size_t> ReportDocument::PageStarts(const std::vector<Line>& lines,
                                                    int linesPerPage) const {
    // A module's name stays with its first permission, a permission with its first holder.
    std::vector<std::size_t> starts{0};
    int used = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int keep = 1;
        if (lines[i].kind == LineKind::Module) keep = 3;
        if (lines[i].kind == LineKind::Permission && i + 1 < lines.size() &&
            lines[i + 1].kind == LineKind::Holder) {
            keep = 2;
        }
        if (used > 0 && used + std::min(keep, linesPerPage - 1) > linesPerPage) {
            starts.push_back(i);
            // A page that goes on with a permission's holders names the permission again.
            used = lines[i].kind == LineKind::Holder ? 1 : 0;
        }
        ++used;
    }
    return starts;
}

int ReportDocument::Print(QPagedPaintDevice& device) const {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
    Layout layout;
    layout.dpi = device.logicalDpiY();
    layout.page = QRectF(QPointF(0, 0), device.pageLayout().paintRectPixels(layout.dpi).size());
    layout.body = QFont(QStringLiteral("Liberation Sans"), kBodyPoints);
    layout.bold = layout.body;
    layout.bold.setBold(true);
    layout.title = layout.bold;
    layout.title.setPointSize(13);
    layout.lineHeight = QFontMetricsF(layout.body, &device).height() * 1.25;
    layout.bodyTop = Mm(24, layout.dpi);
    layout.footerTop = layout.page.height() - layout.lineHeight;
    layout.linesPerPage =
        std::max(1, static_cast<int>((layout.footerTop - layout.lineHeight - layout.bodyTop) /
                                     layout.lineHeight));

    const std::vector<Line> lines = Lines();
    const std::vector<std::size_t> starts = PageStarts(lines, layout.linesPerPage);
    const int pages = static_cast<int>(starts.size());
    QPainter painter;
    if (!painter.begin(&device)) {
        throw std::runtime_error("N\xE3o foi poss\xEDvel preparar as p\xE1ginas do relat\xF3rio.");
    }
    for (int page = 0; page < pages; ++page) {
        if (page > 0) device.newPage();
        PaintHeading(painter, layout, page, pages);
        const std::size_t end = page + 1 < pages ? starts[page + 1] : lines.size();
        double y = layout.bodyTop;
        if (lines[starts[page]].kind == LineKind::Holder) {
            PaintContinuation(painter, layout, lines[starts[page]].permission, y);
            y += layout.lineHeight;
        }
        for (std::size_t i = starts[page]; i < end; ++i) {
            PaintLine(painter, layout, lines[i], y);
            y += layout.lineHeight;
        }
    }
    painter.end();
    return pages;
}

void ReportDocument::PaintHeading(QPainter& painter, const Layout& layout, int page,
                                  int pages) const {
    const double width = layout.page.width();
    const double line = layout.lineHeight;
    painter.setFont(layout.title);
    painter.drawText(QRectF(0, 0, width, line * 1.5), Qt::AlignLeft | Qt::AlignVCenter,
                     heading_.company);
    painter.setFont(layout.bold);
    painter.drawText(QRectF(0, line * 1.6, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Permissões por permissão"));
    painter.setFont(layout.body);
    QString issued = QStringLiteral("Emitido em %1 por %2")
                         .arg(heading_.printedAt.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm")),
                              heading_.operatorName);
    if (!model_.Find().empty()) {
        issued += QStringLiteral(" · contas com \u201C%1\u201D no login ou no funcionário")
                      .arg(FromCodePage(model_.Find()));
    }
    painter.drawText(QRectF(0, line * 2.6, width, line), Qt::AlignLeft | Qt::AlignVCenter, issued);
    const double rule = layout.bodyTop - line * 0.5;
    painter.drawLine(QPointF(0, rule), QPointF(width, rule));
    painter.drawText(QRectF(0, layout.footerTop, width, line), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages));
}

void ReportDocument::PaintContinuation(QPainter& painter, const Layout& layout,
                                       std::uint32_t permission, double y) const {
    const Permission& p = Permissions()[permission];
    painter.setFont(layout.bold);
    painter.drawText(QRectF(Mm(5, layout.dpi), y, layout.page.width(), layout.lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     FromUtf8(ModuleCaption(p.Module())) + QStringLiteral(": ") +
                         FromUtf8(p.Caption()) + QStringLiteral(" (continuação)"));
}

void ReportDocument::PaintLine(QPainter& painter, const Layout& layout, const Line& line,
                               double y) const {
    const int dpi = layout.dpi;
    const double height = layout.lineHeight;
    const auto text = [&](const QString& value, double leftMm, double widthMm) {
        const QFontMetricsF metrics(painter.font(), painter.device());
        const double width = widthMm > 0 ? Mm(widthMm, dpi) : layout.page.width() - Mm(leftMm, dpi);
        painter.drawText(QRectF(Mm(leftMm, dpi), y, width, height),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(value, Qt::ElideRight, width));
    };
    switch (line.kind) {
        case LineKind::Module:
            painter.setFont(layout.bold);
            text(FromUtf8(ModuleCaption(rights::Catalogue()[line.item])), 0, 0);
            break;
        case LineKind::Permission: {
            const Permission& permission = Permissions()[line.item];
            painter.setFont(layout.bold);
            text(FromUtf8(permission.Caption()), 5, 60);
            painter.setFont(layout.body);
            text(FromUtf8(model_.CountText(line.item)), 70, 0);
            break;
        }
        case LineKind::Holder: {
            const ReportAccount& account = model_.Account(line.item);
            painter.setFont(layout.body);
            text(FromCodePage(account.login), 10, 33);
            text(FromCodePage(account.employee), 44, 63);
            text(FromCodePage(account.sector), 108, 33);
            if (account.refusedAccessWithRights.test(Permissions()[line.permission].module)) {
                text(NoModuleAccessText(), 142, 0);
            }
            break;
        }
    }
}

void SavePdf(const ReportModel& model, const ReportHeading& heading, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("N\xE3o foi poss\xEDvel criar o arquivo PDF.");
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Orvanel"));
        writer.setTitle(QStringLiteral("Permissões por permissão"));
        ReportDocument(model, heading).Print(writer);
    }
    if (!file.commit()) throw std::runtime_error("N\xE3o foi poss\xEDvel gravar o arquivo PDF.");
}

}  // namespace orvanel::report
