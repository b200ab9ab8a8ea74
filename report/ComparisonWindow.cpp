#include "report/ComparisonWindow.h"

#include <QBrush>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>

#include "desktop/CodePage.h"
#include "desktop/HandlerGuard.h"
#include "rights/Catalogue.h"
#include "ui_ComparisonWindow.h"

namespace orvanel::report {
namespace {

using desktop::FromUtf8;

constexpr int kColumnDifference = 3;

QString Held(bool granted) { return granted ? QStringLiteral("S") : QStringLiteral("N"); }

QString Difference(const accounts::FlagPair& pair) {
    if (pair.a == pair.b) return {};
    return pair.a ? QStringLiteral("só em A") : QStringLiteral("só em B");
}

QString Counts(const accounts::RightsComparison& comparison) {
    return QStringLiteral("só em A: %1 · só em B: %2").arg(comparison.onlyA).arg(comparison.onlyB);
}

QString Named(const ComparedAccount& account) {
    return account.employee.isEmpty()
               ? account.login
               : QStringLiteral("%1 (%2)").arg(account.login, account.employee);
}

QString PermissionCaption(const accounts::FlagRef& flag) {
    const rights::Module& module = rights::Catalogue()[flag.module];
    return FromUtf8(module.flags[static_cast<std::size_t>(flag.position - 1)].caption);
}

}  // namespace

QString ComparisonHtml(const ComparedAccount& a, const ComparedAccount& b,
                       const accounts::RightsComparison& comparison, const ReportHeading& heading) {
    QString html = QStringLiteral("<h3>Comparação de contas</h3><p>%1<br>%2 &middot; %3</p>")
                       .arg(heading.company.toHtmlEscaped(),
                            heading.printedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                            heading.operatorName.toHtmlEscaped());
    html += QStringLiteral("<p><b>A:</b> %1<br><b>B:</b> %2<br>%3</p>")
                .arg(Named(a).toHtmlEscaped(), Named(b).toHtmlEscaped(), Counts(comparison));
    std::size_t module = rights::Catalogue().size();
    for (const accounts::FlagPair& pair : comparison.flags) {
        if (pair.flag.module != module) {
            if (module != rights::Catalogue().size()) html += QStringLiteral("</table>");
            module = pair.flag.module;
            html += QStringLiteral(
                        "<p><b>%1</b></p><table border=1 cellspacing=0 cellpadding=2>"
                        "<tr><th>Permissão</th><th>A</th><th>B</th><th></th></tr>")
                        .arg(FromUtf8(rights::ModuleCaption(rights::Catalogue()[module]))
                                 .toHtmlEscaped());
        }
        const bool differs = pair.a != pair.b;
        html += QStringLiteral("<tr><td>%1%2%3</td><td>%4</td><td>%5</td><td>%6</td></tr>")
                    .arg(differs ? QStringLiteral("<b>") : QString(),
                         PermissionCaption(pair.flag).toHtmlEscaped(),
                         differs ? QStringLiteral("</b>") : QString(), Held(pair.a), Held(pair.b),
                         Difference(pair));
    }
    if (module != rights::Catalogue().size()) html += QStringLiteral("</table>");
    return html;
}

ComparisonWindow::ComparisonWindow(ComparedAccount a, ComparedAccount b, const rights::Keys& keys,
                                   ReportHeading heading, desktop::MessageBoxService& boxes,
                                   QWidget* parent)
    : QDialog(parent),
      a_(std::move(a)),
      b_(std::move(b)),
      comparison_(accounts::CompareRights(a_.rights, b_.rights, keys)),
      heading_(std::move(heading)),
      boxes_(boxes),
      ui(std::make_unique<Ui::ComparisonWindow>()) {
    ui->setupUi(this);
    ui->comparedAccountsLabel->setText(QStringLiteral("A: %1\nB: %2").arg(Named(a_), Named(b_)));
    ui->comparisonTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->comparisonCountsLabel->setText(Counts(comparison_));
    desktop::ConnectGuarded(boxes_, this, ui->printComparisonButton, &QPushButton::clicked,
                            [this] { PrintComparison(); });
    FillTree();
    ui->comparisonTree->setFocus();
}

ComparisonWindow::~ComparisonWindow() = default;

void ComparisonWindow::FillTree() {
    QTreeWidgetItem* moduleItem = nullptr;
    std::size_t module = rights::Catalogue().size();
    int differences = 0;
    const auto closeModule = [&] {
        if (moduleItem == nullptr) return;
        if (differences > 0) {
            moduleItem->setText(kColumnDifference,
                                differences == 1
                                    ? QStringLiteral("1 diferença")
                                    : QStringLiteral("%1 diferenças").arg(differences));
            // The modules where the two differ are open at first.
            moduleItem->setExpanded(true);
        }
    };
    for (const accounts::FlagPair& pair : comparison_.flags) {
        if (pair.flag.module != module) {
            closeModule();
            module = pair.flag.module;
            differences = 0;
            moduleItem = new QTreeWidgetItem(
                ui->comparisonTree, {FromUtf8(rights::ModuleCaption(rights::Catalogue()[module]))});
        }
        auto* item = new QTreeWidgetItem(moduleItem, {PermissionCaption(pair.flag), Held(pair.a),
                                                      Held(pair.b), Difference(pair)});
        if (pair.a != pair.b) {
            ++differences;
            QFont bold = item->font(0);
            bold.setBold(true);
            const QBrush marked(QColor(0xFF, 0xF0, 0xB0));
            for (int column = 0; column <= kColumnDifference; ++column) {
                item->setFont(column, bold);
                item->setBackground(column, marked);
            }
        }
    }
    closeModule();
    if (ui->comparisonTree->topLevelItemCount() > 0)
        ui->comparisonTree->setCurrentItem(ui->comparisonTree->topLevelItem(0));
}

void ComparisonWindow::PrintComparison() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Comparação de contas"));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Imprimir comparação de contas"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        desktop::Guarded(boxes_, this, [&] {
            QTextDocument document;
            document.setHtml(ComparisonHtml(a_, b_, comparison_, heading_));
            document.print(target);
        });
    });
    preview.exec();
    activateWindow();
}

}  // namespace orvanel::report
