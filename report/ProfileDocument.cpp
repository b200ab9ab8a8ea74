#include "report/ProfileDocument.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <stdexcept>

#include "desktop/CodePage.h"

namespace orvanel::report {
namespace {

using desktop::FromCodePage;
using desktop::FromUtf8;

constexpr double kMarginMm = 15.0;

// One printed line: up to four texts at fixed places, the first indented by its level.
struct PrintedLine {
    int level = 0;
    bool bold = false;
    QString texts[4];
};

QString Accounts(std::size_t count) {
    return count == 1 ? QStringLiteral("1 conta") : QStringLiteral("%1 contas").arg(count);
}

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

class Pages {
  public:
    Pages(QPdfWriter& writer, const ReportModel& model, const ReportHeading& heading)
        : writer_(writer), model_(model), heading_(heading) {
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));
        dpi_ = writer.logicalDpiY();
        width_ = writer.pageLayout().paintRectPixels(dpi_).width();
        height_ = writer.pageLayout().paintRectPixels(dpi_).height();
        body_ = QFont(QStringLiteral("Liberation Sans"), 9);
        bold_ = body_;
        bold_.setBold(true);
        line_ = QFontMetricsF(body_, &writer).height() * 1.25;
        top_ = Mm(24);
        perPage_ = std::max(1, static_cast<int>((height_ - 2 * line_ - top_) / line_));
    }

    int Print(const std::vector<PrintedLine>& lines) {
        const int pages =
            std::max(1, static_cast<int>((lines.size() + static_cast<std::size_t>(perPage_) - 1) /
                                         static_cast<std::size_t>(perPage_)));
        QPainter painter;
        if (!painter.begin(&writer_)) {
            throw std::runtime_error(
                "N\xE3o foi poss\xEDvel preparar as p\xE1ginas do relat\xF3rio.");
        }
        for (int page = 0; page < pages; ++page) {
            if (page > 0) writer_.newPage();
            Head(painter, page, pages);
            double y = top_;
            const auto first = static_cast<std::size_t>(page * perPage_);
            for (std::size_t i = first; i < lines.size() && i < first + perPage_; ++i) {
                Paint(painter, lines[i], y);
                y += line_;
            }
        }
        painter.end();
        return pages;
    }

  private:
    double Mm(double mm) const { return mm * dpi_ / 25.4; }

    void Head(QPainter& painter, int page, int pages) const {
        QFont title = bold_;
        title.setPointSize(13);
        painter.setFont(title);
        painter.drawText(QRectF(0, 0, width_, line_ * 1.5), Qt::AlignLeft | Qt::AlignVCenter,
                         heading_.company);
        painter.setFont(bold_);
        painter.drawText(QRectF(0, line_ * 1.6, width_, line_), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Permissões por perfil"));
        painter.setFont(body_);
        QString issued =
            QStringLiteral("Emitido em %1 por %2")
                .arg(heading_.printedAt.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm")),
                     heading_.operatorName);
        if (!model_.Find().empty()) {
            issued += QStringLiteral(" · contas com \u201C%1\u201D no login ou no funcionário")
                          .arg(FromCodePage(model_.Find()));
        }
        painter.drawText(QRectF(0, line_ * 2.6, width_, line_), Qt::AlignLeft | Qt::AlignVCenter,
                         issued);
        painter.drawLine(QPointF(0, top_ - line_ * 0.5), QPointF(width_, top_ - line_ * 0.5));
        painter.drawText(QRectF(0, height_ - line_, width_, line_),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages));
    }

    void Paint(QPainter& painter, const PrintedLine& line, double y) const {
        painter.setFont(line.bold ? bold_ : body_);
        const QFontMetricsF metrics(painter.font(), &writer_);
        // Where each of the four texts stands and how wide it may be (mm).
        static constexpr double kLeft[] = {0, 44, 108, 142};
        static constexpr double kWidth[] = {43, 63, 33, 38};
        for (int t = 0; t < 4; ++t) {
            const double left = Mm(kLeft[t] + (t == 0 ? 5.0 * line.level : 0.0));
            const double width = Mm(kWidth[t] - (t == 0 ? 5.0 * line.level : 0.0) +
                                    (line.level == 2 && t == 0 ? 96.0 : 0.0));
            painter.drawText(QRectF(left, y, width, line_), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(line.texts[t], Qt::ElideRight, width));
        }
    }

    QPdfWriter& writer_;
    const ReportModel& model_;
    const ReportHeading& heading_;
    int dpi_ = 0;
    double width_ = 0;
    double height_ = 0;
    QFont body_;
    QFont bold_;
    double line_ = 0;
    double top_ = 0;
    int perPage_ = 1;
};

}  // namespace

int SaveDriftPdf(const ReportModel& model, const std::vector<DriftGroup>& groups,
                 const ReportHeading& heading, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("N\xE3o foi poss\xEDvel criar o arquivo PDF.");
    }
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Orvanel"));
        writer.setTitle(QStringLiteral("Permissões por perfil"));
        pages = Pages(writer, model, heading).Print(LinesOf(model, groups));
    }
    if (!file.commit()) throw std::runtime_error("N\xE3o foi poss\xEDvel gravar o arquivo PDF.");
    return pages;
}

}  // namespace orvanel::report
