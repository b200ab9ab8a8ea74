#include "report/HistoryDocument.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "desktop/CodePage.h"
#include "report/ReportDocument.h"

using orvanel::desktop::FromCodePage;

namespace orvanel::report {

namespace {

QString Title() { return QStringLiteral("Histórico de alterações das contas"); }

constexpr std::size_t kFields = HistoryModel::kFields;

}  // namespace

HistoryDocument::HistoryDocument(const HistoryModel& model, ReportHeading heading, QString filters)
    : model_(model), heading_(std::move(heading)), filters_(std::move(filters)) {}

int HistoryDocument::Print(QPagedPaintDevice& device, const Progress& progress) const {
    const PageFrame frame(device, QPageLayout::Landscape);
    ReportHeading heading = heading_;
    heading.printedAt = IssuedAt(heading_);
    const QFontMetricsF bodyMetrics(frame.Body(), &device);
    const QFontMetricsF boldMetrics(frame.Bold(), &device);
    const TextWidths widths(bodyMetrics);
    const auto& shown = model_.Shown();

    // Each column as wide as its longest text or title; what is left of the page is shared out.
    std::array<double, kFields> width{};
    for (std::size_t c = 0; c < kFields; ++c) {
        width[c] = boldMetrics.horizontalAdvance(desktop::FromUtf8(HistoryModel::FieldTitle(c)));
    }
    for (const std::uint32_t index : shown) {
        const auto fields = model_.Fields(index);
        for (std::size_t c = 0; c < kFields; ++c) {
            width[c] = std::max(width[c], widths.Of(fields[c]) * 1.02);
        }
    }
    const double gap = frame.Mm(2.5);
    double total = 0;
    for (double& w : width) total += (w += gap);
    const double spare = std::max(0.0, frame.Width() - total) / kFields;
    const double scale = total > frame.Width() ? frame.Width() / total : 1.0;
    std::array<double, kFields> left{};
    double x = 0;
    for (std::size_t c = 0; c < kFields; ++c) {
        left[c] = x;
        width[c] = width[c] * scale + spare;
        x += width[c];
    }

    // A line's height: more when a text must wrap in its column (only on a page too narrow).
    const double line = frame.LineHeight();
    const auto rowsOf = [&](std::uint32_t index) {
        if (scale >= 1.0) return 1;
        int rows = 1;
        const auto fields = model_.Fields(index);
        for (std::size_t c = 0; c < kFields; ++c) {
            if (widths.Of(fields[c]) * 1.02 <= width[c] - gap) continue;
            const QRectF bounds = bodyMetrics.boundingRect(
                QRectF(0, 0, width[c] - gap, 1e6), Qt::TextWordWrap, FromCodePage(fields[c]));
            rows = std::max(rows, static_cast<int>(bounds.height() / bodyMetrics.height() + 0.99));
        }
        return rows;
    };
    const int perPage = frame.LinesPerPage() - 1;  // the columns' titles first
    std::vector<std::size_t> starts{0};
    std::vector<int> rows(shown.size());
    int used = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        rows[i] = rowsOf(shown[i]);
        if (used > 0 && used + rows[i] > perPage) {
            starts.push_back(i);
            used = 0;
        }
        used += rows[i];
    }
    const int pages = static_cast<int>(starts.size());

    return PaintPages(device, pages, progress, [&](QPainter& painter, int page) {
        frame.PaintFrame(painter, heading, Title(), filters_, page, pages);
        double y = frame.BodyTop();
        painter.setFont(frame.Bold());
        for (std::size_t c = 0; c < kFields; ++c) {
            painter.drawText(QRectF(left[c], y, width[c] - gap, line),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             desktop::FromUtf8(HistoryModel::FieldTitle(c)));
        }
        y += line;
        painter.setFont(frame.Body());
        if (shown.empty()) {
            painter.drawText(QRectF(0, y, frame.Width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Nenhuma alteração."));
        }
        const std::size_t end =
            page + 1 < pages ? starts[static_cast<std::size_t>(page) + 1] : shown.size();
        for (std::size_t i = starts[static_cast<std::size_t>(page)]; i < end; ++i) {
            const auto fields = model_.Fields(shown[i]);
            const int flags = rows[i] > 1 ? Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap
                                          : Qt::AlignLeft | Qt::AlignVCenter;
            for (std::size_t c = 0; c < kFields; ++c) {
                painter.drawText(QRectF(left[c], y, width[c] - gap, line * rows[i]), flags,
                                 FromCodePage(fields[c]));
            }
            y += line * rows[i];
        }
    });
}

bool SaveHistoryPdf(const HistoryModel& model, const ReportHeading& heading, const QString& filters,
                    const QString& path, const Progress& progress) {
    return SavePdfWhole(path, Title(), [&](QPdfWriter& writer) {
        return HistoryDocument(model, heading, filters).Print(writer, progress);
    });
}

}  // namespace orvanel::report
