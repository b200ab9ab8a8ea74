/*
 * Prints drift groups as a PDF table with a fixed number of lines to a page. LinesOf flattens
 * groups, accounts and differences into one list, so that PrintLines finds a page's lines by
 * arithmetic alone. A text too wide for its place is cut with an ellipsis, not wrapped; that keeps
 * each line one row high and lets the page count be known before painting. SaveDriftPdf runs both
 * inside the callback that receives the writer.
 */
#include "report/ProfileDocument.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "desktop/CodePage.h"
#include "report/PrintedPages.h"

namespace orvanel::report {
namespace {

using desktop::FromCodePage;
using desktop::FromUtf8;

// One printed line: up to four texts at fixed places, the first indented by its level.
struct PrintedLine {
    int level = 0;
    bool bold = false;
    QString texts[4];
};

QString Accounts(std::size_t count) {
    return count == 1 ? QStringLiteral("1 conta") : QStringLiteral("%1 contas").arg(count);
}

// Keeps the groups' order, each account directly under its profile and each difference under its
// account: a profile with one account that differs twice gives 4 lines. Accounts from the group
// without a profile have an empty state and no differences, so they take one line each.
std::vector<PrintedLine> LinesOf(const ReportModel& model, const std::vector<DriftGroup>& groups) {
    std::vector<PrintedLine> lines;
    for (const DriftGroup& group : groups) {
        const QString name = group.profile != nullptr ? FromCodePage(group.profile->name)
                                                      : QStringLiteral("Sem perfil");
        lines.push_back({0, true, {name, Accounts(group.accounts.size()), {}, {}}});
        for (const DriftAccount& drift : group.accounts) {
            const ReportAccount& account = model.Account(drift.account);
            const QString state = FromUtf8(DriftStateText(group, drift));
            lines.push_back({1,
                             false,
                             {FromCodePage(account.login), FromCodePage(account.employee),
                              FromCodePage(account.sector), state}});
            for (const accounts::FlagDifference& difference : drift.differences) {
                lines.push_back({2,
                                 false,
                                 {FromUtf8(PermissionName(difference)),
                                  {},
                                  {},
                                  FromUtf8(DifferenceWord(difference))}});
            }
        }
    }
    return lines;
}

// The lines, a page's worth at a time, in the shared frame.
int PrintLines(QPdfWriter& writer, const ReportModel& model, const ReportHeading& heading,
               const std::vector<PrintedLine>& lines) {
    const PageFrame frame(writer, QPageLayout::Portrait);
    const auto perPage = static_cast<std::size_t>(frame.LinesPerPage());
    // Rounds up, and keeps one page for an empty list so that the heading is still printed: with
    // 50 lines a page, 0 lines give 1 page, 50 give 1 and 51 give 2.
    const int pages = std::max(1, static_cast<int>((lines.size() + perPage - 1) / perPage));
    const QString shown =
        model.Find().empty()
            ? QString()
            : QStringLiteral("contas com \u201C%1\u201D no login ou no funcionário")
                  .arg(FromCodePage(model.Find()));
    const QFontMetricsF body(frame.Body(), &writer);
    const QFontMetricsF bold(frame.Bold(), &writer);
    return PaintPages(writer, pages, {}, [&](QPainter& painter, int page) {
        frame.PaintFrame(painter, heading, QStringLiteral("Permissões por perfil"), shown, page,
                         pages);
        double y = frame.BodyTop();
        const std::size_t first = static_cast<std::size_t>(page) * perPage;
        for (std::size_t i = first; i < lines.size() && i < first + perPage; ++i) {
            const PrintedLine& line = lines[i];
            painter.setFont(line.bold ? frame.Bold() : frame.Body());
            const QFontMetricsF& metrics = line.bold ? bold : body;
            // Where each of the four texts stands and how wide it may be (mm).
            static constexpr double kLeft[] = {0, 44, 108, 142};
            static constexpr double kWidth[] = {43, 63, 33, 38};
            for (int t = 0; t < 4; ++t) {
                // The indent moves the left edge and shortens the width by as much, so the first
                // column still ends at 43 mm. A difference's name may run over the second and
                // third places, which LinesOf leaves empty: it starts at 10 mm, is 43 - 10 + 96 =
                // 129 mm wide and ends at 139, before the fourth text at 142.
                const double left = frame.Mm(kLeft[t] + (t == 0 ? 5.0 * line.level : 0.0));
                const double width = frame.Mm(kWidth[t] - (t == 0 ? 5.0 * line.level : 0.0) +
                                              (line.level == 2 && t == 0 ? 96.0 : 0.0));
                painter.drawText(QRectF(left, y, width, frame.LineHeight()),
                                 Qt::AlignLeft | Qt::AlignVCenter,
                                 metrics.elidedText(line.texts[t], Qt::ElideRight, width));
            }
            y += frame.LineHeight();
        }
    });
}

}  // namespace

int SaveDriftPdf(const ReportModel& model, const std::vector<DriftGroup>& groups,
                 const ReportHeading& heading, const QString& path) {
    // Filled inside the callback, because the count is known only there and has to outlive the
    // writer.
    int pages = 0;
    SavePdfWhole(path, QStringLiteral("Permissões por perfil"), [&](QPdfWriter& writer) {
        pages = PrintLines(writer, model, heading, LinesOf(model, groups));
        return pages;
    });
    return pages;
}

}  // namespace orvanel::report
