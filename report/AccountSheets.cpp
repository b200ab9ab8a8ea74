#include "report/AccountSheets.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <stdexcept>

#include "desktop/CodePage.h"
#include "report/ReportDocument.h"

using orvanel::desktop::FromCodePage;
using orvanel::desktop::FromUtf8;

namespace orvanel::report {

namespace {

QString Title() { return QStringLiteral("Ficha da conta"); }

}  // namespace

AccountSheets::AccountSheets(const ReportModel& model, std::span<const std::uint32_t> accounts,
                             ReportHeading heading)
    : model_(model), accounts_(accounts), heading_(std::move(heading)) {}

int AccountSheets::Print(QPagedPaintDevice& device, const Progress& progress) const {
    const PageFrame frame(device, QPageLayout::Portrait);
    ReportHeading heading = heading_;
    heading.printedAt = IssuedAt(heading_);
    const int pages = static_cast<int>(std::max<std::size_t>(accounts_.size(), 1));
    return PaintPages(device, pages, progress, [&](QPainter& painter, int page) {
        frame.PaintFrame(painter, heading, Title(), QString(), page, pages);
        if (!accounts_.empty()) {
            PaintSheet(painter, frame, accounts_[static_cast<std::size_t>(page)]);
        }
    });
}

void AccountSheets::PaintSheet(QPainter& painter, const PageFrame& frame,
                               std::uint32_t index) const {
    const ReportAccount& account = model_.Account(index);
    const double line = frame.LineHeight();
    const double width = frame.Width();
    const double labels = frame.Mm(32);
    double y = frame.BodyTop();
    const auto field = [&](const QString& label, const QString& value) {
        painter.setFont(frame.Bold());
        painter.drawText(QRectF(0, y, labels, line), Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.setFont(frame.Body());
        painter.drawText(QRectF(labels, y, width - labels, line), Qt::AlignLeft | Qt::AlignVCenter,
                         value);
        y += line;
    };
    field(QStringLiteral("Login:"), FromCodePage(account.login));
    field(QStringLiteral("Funcionário:"), FromCodePage(account.employee));
    field(QStringLiteral("Setor:"), FromCodePage(account.sector));
    field(QStringLiteral("Permissões:"),
          QStringLiteral("%1 de %2").arg(model_.GrantedCount(index)).arg(kPermissionCount));
    y += line * 0.5;

    // Every module, with what the account holds in it or "nenhuma", wrapped to the page.
    const QFontMetricsF metrics(frame.Body(), painter.device());
    const double modules = frame.Mm(45);
    const HeldModuleList held = model_.HeldModulesOf(index);
    std::size_t next = 0;
    const auto catalogue = rights::Catalogue();
    for (std::size_t m = 0; m < catalogue.size(); ++m) {
        QStringList granted;
        if (next < held.size() && held[next].module == m) {
            for (int p = 1; p <= catalogue[m].n; ++p) {
                if ((held[next].positions & (1U << (p - 1))) != 0) {
                    granted << FromUtf8(
                        catalogue[m].flags[static_cast<std::size_t>(p - 1)].caption);
                }
            }
            ++next;
        }
        QString text =
            granted.isEmpty() ? QStringLiteral("nenhuma") : granted.join(QStringLiteral(", "));
        if (account.refusedAccessWithRights.test(m)) {
            text += QStringLiteral(" (") + NoModuleAccessText() + QStringLiteral(")");
        }
        const QRectF area(modules, y, width - modules, frame.BodyBottom() - y);
        const QRectF used = metrics.boundingRect(area, Qt::TextWordWrap, text);
        const double height = std::max(line, used.height() + (line - metrics.height()));
        painter.setFont(frame.Bold());
        painter.drawText(QRectF(0, y, modules, line), Qt::AlignLeft | Qt::AlignVCenter,
                         FromUtf8(ModuleCaption(catalogue[m])));
        painter.setFont(frame.Body());
        painter.drawText(
            QRectF(modules, y + (line - metrics.height()) / 2, width - modules, height),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        y += height;
    }

    // The line to sign and date, kept above the page's number.
    const double signature = std::max(y + line * 3, frame.BodyBottom() - line * 2);
    painter.setFont(frame.Body());
    painter.drawLine(QPointF(0, signature), QPointF(width * 0.55, signature));
    painter.drawText(QRectF(0, signature, width * 0.55, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Assinatura"));
    painter.drawText(QRectF(width * 0.65, signature - line, width * 0.35, line),
                     Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Data: ____/____/________"));
}

bool SaveAccountSheets(const ReportModel& model, std::span<const std::uint32_t> accounts,
                       const ReportHeading& heading, const QString& path,
                       const Progress& progress) {
    return SavePdfWhole(path, Title(), [&](QPdfWriter& writer) {
        return AccountSheets(model, accounts, heading).Print(writer, progress);
    });
}

}  // namespace orvanel::report
