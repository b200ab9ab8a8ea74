/*
 * Lays out and prints the report that lists, under each module and permission, the accounts that
 * hold it. Print sets the order: Measure finds the column places and the page's orientation, the
 * frame is made for that orientation, Lines turns the model into printed lines with their heights,
 * and PageStarts splits them into pages. Painting comes last, because each page is told the total
 * number of pages. Heights and page starts must agree with what Print and PaintLine draw, or texts
 * would overlap or run off the page.
 */
#include "report/ReportDocument.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/CodePage.h"
#include "desktop/CodePage.h"
#include "report/PageText.h"

using orvanel::desktop::FromCodePage;
using orvanel::desktop::FromUtf8;

namespace orvanel::report {

namespace {

// All three are in millimetres and must be scaled before use: Measure multiplies them by the
// pixels in one millimetre, and PaintLine passes the permission's indent through frame.Mm.
constexpr double kGapMm = 3.0;
constexpr double kPermissionIndentMm = 5.0;
constexpr double kHolderIndentMm = 10.0;

QString Title() { return QStringLiteral("Permissões por permissão"); }

}  // namespace

QString NoModuleAccessText() { return QStringLiteral("sem acesso ao módulo"); }

// Bytes are taken as Windows-1252 and measured once each, so that Of needs one table lookup per
// character instead of a text layout for each name.
TextWidths::TextWidths(const QFontMetricsF& metrics) {
    for (int byte = 1; byte < 256; ++byte) {
        widths_[static_cast<std::size_t>(byte)] = metrics.horizontalAdvance(
            QChar(data::Windows1252ToUnicode(static_cast<unsigned char>(byte))));
    }
}

double TextWidths::Of(std::string_view windows1252) const {
    double width = 0;
    // The cast matters: where char is signed, bytes from 0x80 up would index before the table. The
    // sum leaves out kerning, so the callers add a margin of 2 %.
    for (const char c : windows1252) width += widths_[static_cast<unsigned char>(c)];
    return width;
}

// Where a holder's texts go, in device pixels, and how the page is turned.
struct ReportDocument::Columns {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double login = 0;
    double employee = 0;
    double employeeWidth = 0;
    bool wrapEmployee = false;
    double sector = 0;
    double note = 0;
    double count = 0;  // a permission's "N de M contas"
};

// The pages' texts, painted a page at a time.
struct ReportDocument::Fonts {
    PageText body;
    PageText bold;
    void Paint(QPainter& painter) {
        body.Paint(painter);
        bold.Paint(painter);
    }
};

ReportDocument::ReportDocument(const ReportModel& model, ReportHeading heading)
    : model_(model), heading_(std::move(heading)) {}

ReportDocument::Columns ReportDocument::Measure(QPagedPaintDevice& device) const {
    // Widths in millimetres, so that the page can be chosen before it is set.
    const PageFrame portrait(device, QPageLayout::Portrait);
    const double mm = portrait.Mm(1);
    const TextWidths body(QFontMetricsF(portrait.Body(), &device));
    double login = 0, employee = 0, sector = 0;
    bool anyNote = false;
    for (const std::uint32_t index : model_.Shown()) {
        const ReportAccount& a = model_.Account(index);
        // An account with no granted permission is skipped, so that its names do not widen the
        // columns.
        if (a.granted.none()) continue;
        login = std::max(login, body.Of(a.login));
        employee = std::max(employee, body.Of(a.employee));
        sector = std::max(sector, body.Of(a.sector));
        anyNote = anyNote || a.refusedAccessWithRights.any();
    }
    const QFontMetricsF bodyMetrics(portrait.Body(), &device);
    const QFontMetricsF boldMetrics(portrait.Bold(), &device);
    const double note = anyNote ? bodyMetrics.horizontalAdvance(NoModuleAccessText()) : 0;
    double caption = 0;
    for (const Permission& permission : Permissions()) {
        caption = std::max(caption, boldMetrics.horizontalAdvance(FromUtf8(permission.Caption())));
    }
    // A little room for kerning and rounding: the sum of the characters is not the text's.
    const auto room = [&](double width) { return width * 1.02 + mm; };
    const double gap = kGapMm * mm;
    // For example, widest texts of 20, 50 and 30 mm without a note need 10 + 21.4 + 3 + 52 + 3 +
    // 31.6 = 121 mm, as room adds 2 % and 1 mm to each.
    const double needed = kHolderIndentMm * mm + room(login) + gap + room(employee) + gap +
                          room(sector) + (anyNote ? gap + room(note) : 0);

    Columns columns;
    double page = PageFrame::WidthMm(QPageLayout::Portrait) * mm;
    if (needed > page) {
        columns.orientation = QPageLayout::Landscape;
        page = PageFrame::WidthMm(QPageLayout::Landscape) * mm;
    }
    columns.login = kHolderIndentMm * mm;
    columns.employee = columns.login + room(login) + gap;
    columns.employeeWidth = room(employee);
    if (needed > page) {
        // Even sideways the names do not fit: the employee's wraps in what is left.
        columns.wrapEmployee = true;
        // needed - room(employee) is what the other columns and the gaps take, so the name gets
        // the rest of the landscape page, but not less than 30 mm.
        columns.employeeWidth = std::max(30 * mm, page - (needed - room(employee)));
    }
    columns.sector = columns.employee + columns.employeeWidth + gap;
    // Set even when no account has the note, because PaintLine also uses it as the right limit of
    // the sector on wrapped lines.
    columns.note = columns.sector + room(sector) + gap;
    columns.count = kPermissionIndentMm * mm + caption + 2 * gap;
    return columns;
}

std::vector<ReportDocument::Line> ReportDocument::Lines(const Columns& columns,
                                                        QPagedPaintDevice& device) const {
    // Both stay empty when the names fit, and rowsOf takes an empty wrapping to mean one row for
    // each holder.
    std::optional<QFontMetricsF> wrapping;
    std::optional<TextWidths> widths;
    if (columns.wrapEmployee) {
        const QFont body(QStringLiteral("Liberation Sans"), 9);
        wrapping.emplace(body, &device);
        widths.emplace(*wrapping);
    }
    // How many printed lines an account's line takes: more only when its employee wraps.
    const auto rowsOf = [&](std::uint32_t account) -> std::uint8_t {
        if (!wrapping) return 1;
        const std::string& employee = model_.Account(account).employee;
        // The sum of character widths settles the names that fit, so the slower text layout runs
        // only for the others.
        if (widths->Of(employee) * 1.02 <= columns.employeeWidth) return 1;
        const QRectF bounds = wrapping->boundingRect(QRectF(0, 0, columns.employeeWidth, 1e6),
                                                     Qt::TextWordWrap, FromCodePage(employee));
        // The laid-out height counted in line spacings and rounded, so 2.9 gives 3 rows. The clamp
        // keeps at least one row and holds the result within a uint8_t.
        return static_cast<std::uint8_t>(
            std::clamp(std::round(bounds.height() / wrapping->lineSpacing()), 1.0, 20.0));
    };
    std::vector<Line> lines;
    const auto permissions = Permissions();
    // Starts at a value meant to match no module's index, so that the first permission opens a
    // module line too. A new module is noticed only by a change from one permission to the next,
    // so Permissions() has to keep each module's permissions together.
    std::size_t module = kModuleCount;
    for (std::size_t k = 0; k < permissions.size(); ++k) {
        if (permissions[k].module != module) {
            module = permissions[k].module;
            lines.push_back({LineKind::Module, 1, static_cast<std::uint32_t>(module), 0});
        }
        lines.push_back({LineKind::Permission, 1, static_cast<std::uint32_t>(k),
                         static_cast<std::uint32_t>(k)});
        // A holder line also carries its permission k: PaintLine needs it for the note, and Print
        // for the name that opens a continued page.
        for (const std::uint32_t account : model_.Holders(k)) {
            lines.push_back(
                {LineKind::Holder, rowsOf(account), account, static_cast<std::uint32_t>(k)});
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
        int keep = lines[i].rows;
        // Three rows: the module's name, its first permission and one row of a holder.
        if (lines[i].kind == LineKind::Module) keep = 3;
        if (lines[i].kind == LineKind::Permission && i + 1 < lines.size() &&
            lines[i + 1].kind == LineKind::Holder) {
            keep = 1 + lines[i + 1].rows;
        }
        // With 50 lines a page and 48 used, a module line wants 3 and moves to the next page; with
        // 47 used it stays. A fresh page takes its first line whatever its height. The cap keeps a
        // block as tall as the page from being parted from a module name alone at the top: 1 used
        // + 49 still fits.
        if (used > 0 && used + std::min(keep, linesPerPage - 1) > linesPerPage) {
            starts.push_back(i);
            // A page that goes on with a module or a permission names it again first.
            used = lines[i].kind == LineKind::Module ? 0 : 1;
        }
        used += lines[i].rows;
    }
    return starts;
}

int ReportDocument::Print(QPagedPaintDevice& device, const Progress& progress) const {
    const Columns columns = Measure(device);
    const PageFrame frame(device, columns.orientation);
    const std::vector<Line> lines = Lines(columns, device);
    const std::vector<std::size_t> starts = PageStarts(lines, frame.LinesPerPage());
    const int pages = static_cast<int>(starts.size());
    ReportHeading heading = heading_;
    // Settled once before the pages are painted, so that they all show the same time.
    heading.printedAt = IssuedAt(heading_);
    const QString shown =
        model_.Find().empty()
            ? QString()
            : QStringLiteral("contas com \u201C%1\u201D no login ou no funcionário")
                  .arg(FromCodePage(model_.Find()));
    const double line = frame.LineHeight();
    Fonts fonts{PageText(frame.Body(), device), PageText(frame.Bold(), device)};
    return PaintPages(device, pages, progress, [&](QPainter& painter, int page) {
        frame.PaintFrame(painter, heading, Title(), shown, page, pages);
        const std::size_t start = starts[static_cast<std::size_t>(page)];
        const std::size_t end =
            page + 1 < pages ? starts[static_cast<std::size_t>(page) + 1] : lines.size();
        double y = frame.BodyTop();
        const Line& first = lines[start];
        if (first.kind != LineKind::Module) {
            const Permission& p = Permissions()[first.permission];
            QString again = FromUtf8(ModuleCaption(p.Module()));
            // A page that opens on a permission repeats only the module, as the permission's own
            // line follows; one that opens on a holder names both.
            if (first.kind == LineKind::Holder)
                again += QStringLiteral(": ") + FromUtf8(p.Caption());
            PaintText(painter, fonts.bold, again + QStringLiteral(" (continuação)"),
                      QRectF(0, y, frame.Width(), line));
            y += line;
        }
        for (std::size_t i = start; i < end; ++i) {
            PaintLine(painter, frame, columns, fonts, lines[i], y);
            y += line * lines[i].rows;
        }
        // Texts handed to the two PageText objects wait until here, so this has to run before the
        // callback ends, while the painter is still on their page.
        fonts.Paint(painter);
    });
}

// Add tells by returning false that it did not take the text; only then is it drawn at once
// through the painter, in the same font and band.
void ReportDocument::PaintText(QPainter& painter, PageText& font, const QString& text,
                               const QRectF& band) {
    if (font.Add(text, band.left(), font.Baseline(band.top(), band.height()))) return;
    painter.setFont(font.Font());
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void ReportDocument::PaintLine(QPainter& painter, const PageFrame& frame, const Columns& columns,
                               Fonts& fonts, const Line& line, double y) const {
    const double height = frame.LineHeight();
    const double rest = frame.Width();
    switch (line.kind) {
        case LineKind::Module:
            PaintText(painter, fonts.bold, FromUtf8(ModuleCaption(rights::Catalogue()[line.item])),
                      QRectF(0, y, rest, height));
            break;
        case LineKind::Permission: {
            const Permission& permission = Permissions()[line.item];
            const double indent = frame.Mm(kPermissionIndentMm);
            PaintText(painter, fonts.bold, FromUtf8(permission.Caption()),
                      QRectF(indent, y, columns.count - indent, height));
            PaintText(painter, fonts.body, FromUtf8(model_.CountText(line.item)),
                      QRectF(columns.count, y, rest - columns.count, height));
            break;
        }
        case LineKind::Holder: {
            const ReportAccount& account = model_.Account(line.item);
            // The note depends on the permission's module, so one account may carry it under one
            // permission and not under another.
            const bool note =
                account.refusedAccessWithRights.test(Permissions()[line.permission].module);
            if (line.rows == 1) {
                // The columns were measured for these texts: they are never cut.
                PageText& body = fonts.body;
                const double baseline = body.Baseline(y, height);
                body.Add(account.login, columns.login, baseline);
                body.Add(account.employee, columns.employee, baseline);
                body.Add(account.sector, columns.sector, baseline);
                if (note)
                    PaintText(painter, body, NoModuleAccessText(),
                              QRectF(columns.note, y, rest - columns.note, height));
                break;
            }
            // The employee's name wraps: laid out by the text engine, top-aligned.
            painter.setFont(frame.Body());
            // Top alignment puts the login, sector and note beside the first row of the wrapped
            // name; the band is as high as the rows that Lines reserved.
            const int top = Qt::AlignLeft | Qt::AlignTop;
            const auto text = [&](const QString& value, double left, double width, int flags) {
                painter.drawText(QRectF(left, y, width, height * line.rows), flags, value);
            };
            text(FromCodePage(account.login), columns.login, columns.employee - columns.login, top);
            text(FromCodePage(account.employee), columns.employee, columns.employeeWidth,
                 top | Qt::TextWordWrap);
            text(FromCodePage(account.sector), columns.sector, columns.note - columns.sector, top);
            if (note) text(NoModuleAccessText(), columns.note, rest - columns.note, top);
            break;
        }
    }
}

bool SavePdf(const ReportModel& model, const ReportHeading& heading, const QString& path,
             const Progress& progress) {
    // Print's page count is the callback's answer to SavePdfWhole, whose own result is what the
    // caller gets.
    return SavePdfWhole(path, Title(), [&](QPdfWriter& writer) {
        return ReportDocument(model, heading).Print(writer, progress);
    });
}

}  // namespace orvanel::report
