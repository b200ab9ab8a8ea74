// The report's grid and its files, opened from the editor on the private test server and driven
// from the keyboard: cells and totals, sorting, the find, the frozen first columns, the selected
// accounts, an account's sheet, where a file went, the folder remembered, a failed save.
#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "report/GridView.h"
#include "report/ReportWindow.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"
#include "tests/editor/EditorFixture.h"
#include "tests/report/ReportWindowFixture.h"

using orvanel::report::GridView;
using orvanel::report::ReportWindow;
using orvanel::test::EditorFixture;

namespace {

// The grid's column of a catalogue column's position.
int ColumnOf(std::string_view column, int position) {
    int k = 0;
    for (const auto& module : orvanel::rights::Catalogue()) {
        for (int p = 1; p <= module.n; ++p, ++k) {
            if (module.column == column && p == position) {
                return static_cast<int>(orvanel::report::kGridFirst) + k;
            }
        }
    }
    return -1;
}

QStringList Column(const QAbstractItemModel* model, int column) {
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row) {
        cells << model->index(row, column).data().toString();
    }
    return cells;
}

}  // namespace

class TestReportGrid : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void cleanup();
    void cellsAndTotals();
    void sortsFromTheKeyboardAndKeepsTheSelection();
    void frozenColumnsStayWhileScrollingSideways();
    void selectedAccountsAndTheirSheet();
    void savedFileSaysWhereAndTheFolderIsRemembered();
    void failedSaveNamesTheFileAndTheReason();
    void cancelledPdfLeavesNoFile();

  private:
    GridView* ShowGrid(ReportWindow* report);

    std::unique_ptr<EditorFixture> f_;
    QTemporaryDir dir_;
};

void TestReportGrid::init() {
    f_ = std::make_unique<EditorFixture>();
    f_->Insert({"ANA PAULA", {{"CLI", "SSSSS"}, {"CHQ", "SS"}}, "segredo1", "1"});
    f_->Insert({"JOS\xC9 APARECIDO", {{"CHQ", "NSNSN"}}, "segredo2", "7"});
    f_->Insert({"CAIO", {{"CHQ", "S"}}, "segredo3", "3"});
    QVERIFY(f_->Show());
    QVERIFY(dir_.isValid());
}

void TestReportGrid::cleanup() {
    QVERIFY(!f_->boxes.Unexpected());
    f_.reset();
}

// Alt+G, then Tab into the grid.
GridView* TestReportGrid::ShowGrid(ReportWindow* report) {
    QTest::keyClick(report, Qt::Key_G, Qt::AltModifier);
    auto* tabs = report->findChild<QTabWidget*>(QStringLiteral("viewTabs"));
    if (tabs->currentWidget()->objectName() != QStringLiteral("gridTab")) return nullptr;
    auto* grid = report->findChild<GridView*>(QStringLiteral("gridView"));
    for (int i = 0; i < 3 && QApplication::focusWidget() != grid; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == grid ? grid : nullptr;
}

void TestReportGrid::cellsAndTotals() {
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    GridView* grid = ShowGrid(report);
    QVERIFY(grid != nullptr);
    const QAbstractItemModel* model = grid->model();
    QCOMPARE(model->columnCount(), 4 + 103);
    QCOMPARE(Column(model, 0), (QStringList{QStringLiteral("ANA PAULA"), QStringLiteral("CAIO"),
                                            QStringLiteral("JOSÉ APARECIDO")}));
    QCOMPARE(Column(model, 1).at(2), QStringLiteral("JOSÉ APARECIDO DA SILVA"));
    QCOMPARE(Column(model, 3), (QStringList{QStringLiteral("7 de 103"), QStringLiteral("1 de 103"),
                                            QStringLiteral("2 de 103")}));
    const int chequeAccess = ColumnOf("CHQ", 1);
    const int chequeDeletion = ColumnOf("CHQ", 4);
    QCOMPARE(Column(model, chequeAccess),
             (QStringList{QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("N")}));
    QCOMPARE(Column(model, chequeDeletion),
             (QStringList{QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("S")}));
    // Each permission's header names its module, itself and its total.
    const auto header = [&](int column, int role) {
        return model->headerData(column, Qt::Horizontal, role).toString();
    };
    QCOMPARE(header(chequeAccess, Qt::UserRole), QStringLiteral("Cheques"));
    QCOMPARE(header(chequeAccess, Qt::UserRole + 1), QStringLiteral("Acesso"));
    QCOMPARE(header(chequeAccess, Qt::UserRole + 2), QStringLiteral("2 de 3"));
    QCOMPARE(header(chequeAccess, Qt::ToolTipRole), QStringLiteral("Cheques: Acesso (2 de 3)"));
    QCOMPARE(header(ColumnOf("CLI", 5), Qt::UserRole + 2), QStringLiteral("1 de 3"));

    // The find narrows the rows and the totals.
    QTest::keyClicks(report->findChild<QLineEdit*>(QStringLiteral("findEdit")),
                     QStringLiteral("silva"));
    QCOMPARE(Column(model, 0), QStringList{QStringLiteral("JOSÉ APARECIDO")});
    QCOMPARE(header(chequeAccess, Qt::UserRole + 2), QStringLiteral("0 de 1"));
    QCOMPARE(header(chequeDeletion, Qt::UserRole + 2), QStringLiteral("1 de 1"));
}

void TestReportGrid::sortsFromTheKeyboardAndKeepsTheSelection() {
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    GridView* grid = ShowGrid(report);
    QVERIFY(grid != nullptr);
    const QAbstractItemModel* model = grid->model();
    // José's row selected, then to the column of cheques' deletion and Ctrl+O: holders first.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentIndex().row(), 2);
    const int chequeDeletion = ColumnOf("CHQ", 4);
    while (grid->currentIndex().column() < chequeDeletion) QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(report->SelectedAccounts().size(), std::size_t{1});
    const std::string jose = report->SelectedAccounts().front();
    QTest::keyClick(grid, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Column(model, 0), (QStringList{QStringLiteral("JOSÉ APARECIDO"),
                                            QStringLiteral("ANA PAULA"), QStringLiteral("CAIO")}));
    QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), chequeDeletion);
    // The selection and the cursor went with José's row.
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(report->SelectedAccounts(), std::vector<std::string>{jose});
    // Again: the other way.
    QTest::keyClick(grid, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Column(model, 0).last(), QStringLiteral("JOSÉ APARECIDO"));
    // By login, from the first column.
    QTest::keyClick(grid, Qt::Key_Home);
    QCOMPARE(grid->currentIndex().column(), 0);
    QTest::keyClick(grid, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Column(model, 0), (QStringList{QStringLiteral("ANA PAULA"), QStringLiteral("CAIO"),
                                            QStringLiteral("JOSÉ APARECIDO")}));
    QTest::keyClick(grid, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Column(model, 0).first(), QStringLiteral("JOSÉ APARECIDO"));
    // The find keeps the order chosen.
    QTest::keyClicks(report->findChild<QLineEdit*>(QStringLiteral("findEdit")),
                     QStringLiteral("a"));
    QCOMPARE(Column(model, 0), (QStringList{QStringLiteral("JOSÉ APARECIDO"),
                                            QStringLiteral("CAIO"), QStringLiteral("ANA PAULA")}));
}

void TestReportGrid::frozenColumnsStayWhileScrollingSideways() {
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    report->resize(700, 500);
    GridView* grid = ShowGrid(report);
    QVERIFY(grid != nullptr);
    QTableView* frozen = grid->FrozenView();
    QVERIFY(frozen->isVisible());
    for (int i = 0; i < 60; ++i) QTest::keyClick(grid, Qt::Key_Right);
    QVERIFY(grid->horizontalScrollBar()->value() > 0);
    // The login, employee, sector and total stay where they were, header and cells.
    QCOMPARE(frozen->horizontalHeader()->offset(), 0);
    QCOMPARE(frozen->horizontalHeader()->sectionViewportPosition(0), 0);
    QCOMPARE(frozen->columnViewportPosition(0), 0);
    QCOMPARE(frozen->width(), grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2) +
                                  grid->columnWidth(3));
    // The current cell is never under them.
    QVERIFY(grid->visualRect(grid->currentIndex()).left() >= frozen->width());
    for (int column = 4; column < frozen->model()->columnCount(); ++column) {
        QVERIFY(frozen->isColumnHidden(column));
    }
}

void TestReportGrid::selectedAccountsAndTheirSheet() {
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    GridView* grid = ShowGrid(report);
    QVERIFY(grid != nullptr);
    // Shift+Down selects Ana's and Caio's rows; the keys are setup_i's.
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    const auto keys = report->SelectedAccounts();
    QCOMPARE(keys.size(), std::size_t{2});
    const auto key = [&](const char* login) {
        return f_->db
            .Rows(std::string("SELECT Codigo FROM setup_i WHERE USUARIO = '") + login + "'")
            .at(0)
            .at(0)
            .value();
    };
    const std::string ana = key("ANA PAULA");
    const std::string caio = key("CAIO");
    QCOMPARE(keys, (std::vector<std::string>{ana, caio}));

    // One row: Alt+D writes that account's sheet.
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(report->SelectedAccounts(), std::vector<std::string>{ana});
    QString suggested;
    const QDir dir(dir_.path());
    orvanel::test::SaveInto(*report, dir, suggested);
    QTest::keyClick(report, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(suggested, QStringLiteral("ficha-ANA-PAULA.pdf"));
    const QString pdf = orvanel::test::PdfText(dir_.filePath(suggested));
    QVERIFY2(pdf.contains(QStringLiteral("Ficha da conta")), qPrintable(pdf));
    QVERIFY(pdf.contains(QStringLiteral("Página 1 de 1")));
    QVERIFY(pdf.contains(QStringLiteral("Assinatura")));
    QVERIFY(pdf.contains(QStringLiteral("ANA PAULA")));
    QVERIFY(!pdf.contains(QStringLiteral("CAIO")));
    QVERIFY(pdf.contains(QStringLiteral("Acesso, Inclusão, Atualização, Relatório, Exclusão")));
}

void TestReportGrid::savedFileSaysWhereAndTheFolderIsRemembered() {
    const QString folder = dir_.filePath(QStringLiteral("relatórios"));
    QVERIFY(QDir().mkpath(folder));
    {
        ReportWindow* report = orvanel::test::OpenReport(*f_);
        QVERIFY(report != nullptr);
        report->chooseSaveFile = [&](const QString&, const QString&, const QString& suggested) {
            return QDir(folder).filePath(QFileInfo(suggested).fileName());
        };
        QTest::keyClick(report, Qt::Key_I, Qt::AltModifier);
        auto* status = report->findChild<QLabel*>(QStringLiteral("statusLabel"));
        const QString path = QDir(folder).filePath(QStringLiteral("permissoes.csv"));
        QTRY_COMPARE(status->text(),
                     QStringLiteral("Planilha salva em ") + QDir::toNativeSeparators(path));
        QVERIFY(QFile::exists(path));
        // Alt+B shows the folder.
        QString opened;
        report->openFolder = [&](const QString& shown) { opened = shown; };
        auto* open = report->findChild<QPushButton*>(QStringLiteral("openFolderButton"));
        QVERIFY(open->isVisible());
        QTest::keyClick(report, Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(opened, folder);
        QTest::keyClick(report, Qt::Key_Escape);
        QTRY_VERIFY(f_->editor->findChild<ReportWindow*>() == nullptr);
    }
    // The next report, the next time, starts in that folder.
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QString suggested;
    report->chooseSaveFile = [&](const QString&, const QString&, const QString& name) {
        suggested = name;
        return QString();  // cancelled: nothing written, nothing said
    };
    QTest::keyClick(report, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(suggested, QDir(folder).filePath(QStringLiteral("permissoes.pdf")));
    QCOMPARE(report->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(), QString());
}

void TestReportGrid::failedSaveNamesTheFileAndTheReason() {
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    const QString path = dir_.filePath(QStringLiteral("não existe/permissoes.pdf"));
    report->chooseSaveFile = [&](const QString&, const QString&, const QString&) { return path; };
    f_->boxes.Expect(QMessageBox::Ok);
    QTest::keyClick(report, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(f_->boxes.Pending(), 0);
    const auto& box = f_->boxes.Shown().back();
    QCOMPARE(box.text, QStringLiteral("Nada foi gravado: não foi possível gravar o arquivo ") +
                           path + QStringLiteral(" (a pasta não existe)."));
    QVERIFY(!QFile::exists(path));
}

// A thousand accounts holding everything: the PDF takes long enough for its progress window,
// whose "Cancelar" stops it and leaves nothing behind.
void TestReportGrid::cancelledPdfLeavesNoFile() {
    std::vector<orvanel::report::AccountSource> many;
    for (int i = 0; i < 1000; ++i) {
        orvanel::report::AccountSource account{std::to_string(i),
                                               "CAIXA " + std::to_string(i),
                                               "OPERADOR " + std::to_string(i),
                                               "LOJA",
                                               {}};
        const auto modules = orvanel::rights::Catalogue();
        for (std::size_t m = 0; m < modules.size(); ++m) {
            account.stored[m] =
                orvanel::rights::ScrambleText(std::string(8, 'S'), orvanel::test::kKeys);
        }
        many.push_back(std::move(account));
    }
    ReportWindow report(orvanel::report::ReportModel(many, orvanel::test::kKeys),
                        {QStringLiteral("Ótica"), QStringLiteral("GERENTE"), {}}, f_->boxes);
    report.show();
    report.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&report));
    const QString path = dir_.filePath(QStringLiteral("muitas.pdf"));
    report.chooseSaveFile = [&](const QString&, const QString&, const QString&) { return path; };
    bool cancelled = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        auto* progress = report.findChild<QProgressDialog*>(QStringLiteral("progressDialog"));
        if (progress != nullptr && progress->isVisible() && !cancelled) {
            QCOMPARE(progress->findChild<QPushButton*>()->text(), QStringLiteral("Cancelar"));
            QVERIFY(QFile::exists(path + QStringLiteral(".parcial")));  // written beside it
            cancelled = true;
            QTest::keyClick(progress, Qt::Key_Escape);
        }
    });
    watch.start(50);
    QTest::keyClick(&report, Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(cancelled, 30000);
    auto* status = report.findChild<QLabel*>(QStringLiteral("statusLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Cancelado: nada foi gravado."), 5000);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + QStringLiteral(".parcial")));
}

QTEST_MAIN(TestReportGrid)
#include "test_report_grid.moc"
