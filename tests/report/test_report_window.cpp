// The report window opened from the editor on the private test server: the accounts the editor
// holds, the find, the files it saves, Esc.
#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>

#include "report/ReportWindow.h"
#include "rights/Catalogue.h"
#include "tests/editor/EditorFixture.h"
#include "tests/report/ReportWindowFixture.h"

using namespace Qt::StringLiterals;
using orvanel::report::ReportWindow;
using orvanel::test::Account;
using orvanel::test::EditorFixture;

namespace {

// Display text of a view's cell, by rows from the top.
QString Cell(QTreeView* view, std::initializer_list<int> rows, int column = 0) {
    QAbstractItemModel* model = view->model();
    QModelIndex index;
    for (const int row : rows) index = model->index(row, 0, index);
    return model->index(index.row(), column, index.parent()).data().toString();
}

int Rows(QTreeView* view, std::initializer_list<int> rows) {
    QAbstractItemModel* model = view->model();
    QModelIndex index;
    for (const int row : rows) index = model->index(row, 0, index);
    return model->rowCount(index);
}

constexpr int kCheques = 19;  // catalogue row of CHQ

}  // namespace

class TestReportWindow : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void cleanup();
    void readsTheAccountsTheEditorHolds();
    void findNarrowsBothViews();
    void keyboardReachesEveryControl();
    void savesTheFilesShown();
    void printOpensAPreview();
    void escCloses();
    void notWhileEditing();
    void openingCanBeCancelled_data();
    void openingCanBeCancelled();

  private:
    std::unique_ptr<EditorFixture> f_;
    QTemporaryDir dir_;
};

void TestReportWindow::init() {
    QCOMPARE(orvanel::rights::Catalogue()[kCheques].column, std::string_view("CHQ"));
    f_ = std::make_unique<EditorFixture>();
    f_->Insert({"ANA PAULA", {{"CLI", "SSSSS"}, {"CHQ", "SS"}}, "segredo1", "1"});
    f_->Insert({"JOS\xC9 APARECIDO", {{"CHQ", "NSNSN"}}, "segredo2", "7"});
    f_->Insert({"CAIO", {{"CHQ", "S"}}, "segredo3", "3"});  // an employee no longer active
    QVERIFY(f_->Show());
}

void TestReportWindow::cleanup() {
    QVERIFY(!f_->boxes.Unexpected());
    f_.reset();
}

void TestReportWindow::readsTheAccountsTheEditorHolds() {
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QVERIFY(report->isModal());
    const auto& model = report->Model();
    QCOMPARE(model.AccountCount(), std::size_t{3});
    // The editor's order, the employee's name from the employee list, nothing for an employee
    // the list does not hold.
    QCOMPARE(model.Account(0).login, std::string("ANA PAULA"));
    QCOMPARE(model.Account(0).employee, std::string("ANA PAULA"));
    QCOMPARE(model.Account(1).login, std::string("CAIO"));
    QCOMPARE(model.Account(1).employee, std::string());
    QCOMPARE(model.Account(2).employee, std::string("JOS\xC9 APARECIDO DA SILVA"));

    auto* permissions = report->findChild<QTreeView*>(QStringLiteral("permissionView"));
    QCOMPARE(Cell(permissions, {kCheques}), QStringLiteral("Cheques"));
    QCOMPARE(Cell(permissions, {kCheques, 0}), QStringLiteral("Acesso (2 de 3 contas)"));
    QCOMPARE(Rows(permissions, {kCheques, 0}), 2);
    QCOMPARE(Cell(permissions, {kCheques, 0, 1}), QStringLiteral("CAIO"));
    QCOMPARE(Cell(permissions, {kCheques, 1, 1}, 0), QStringLiteral("JOSÉ APARECIDO"));
    QCOMPARE(Cell(permissions, {kCheques, 1, 1}, 1), QStringLiteral("JOSÉ APARECIDO DA SILVA"));
    QCOMPARE(Cell(permissions, {kCheques, 1, 1}, 3), QStringLiteral("sem acesso ao módulo"));
    QCOMPARE(Cell(permissions, {kCheques, 1, 0}, 3), QString());

    auto* accounts = report->findChild<QTreeView*>(QStringLiteral("accountView"));
    QCOMPARE(Rows(accounts, {}), 3);
    QCOMPARE(Rows(accounts, {0}), 2);  // Ana: Clientes and Cheques
    QCOMPARE(Cell(accounts, {0, 1}), QStringLiteral("Cheques"));
    QCOMPARE(Rows(accounts, {0, 1}), 2);
    QCOMPARE(Cell(accounts, {0, 1, 1}), QStringLiteral("Inclusão"));
    QCOMPARE(Cell(accounts, {2, 0}), QStringLiteral("Cheques"));
    QCOMPARE(Cell(accounts, {2, 0, 0}), QStringLiteral("Inclusão"));
    QCOMPARE(Cell(accounts, {2, 0, 1}), QStringLiteral("Exclusão"));
    QCOMPARE(Cell(accounts, {2}, 3), QStringLiteral("sem acesso ao módulo: Cheques"));
    QCOMPARE(Cell(accounts, {2, 0}, 3), QStringLiteral("sem acesso ao módulo"));
}

void TestReportWindow::findNarrowsBothViews() {
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    auto* find = report->findChild<QLineEdit*>(QStringLiteral("findEdit"));
    auto* summary = report->findChild<QLabel*>(QStringLiteral("summaryLabel"));
    QCOMPARE(summary->text(), QStringLiteral("3 contas"));
    QTRY_VERIFY(find->hasFocus());
    QTest::keyClicks(find, QStringLiteral("silva"));
    QCOMPARE(summary->text(), QStringLiteral("1 de 3 contas"));
    auto* permissions = report->findChild<QTreeView*>(QStringLiteral("permissionView"));
    QCOMPARE(Cell(permissions, {kCheques, 1}), QStringLiteral("Inclusão (1 de 1 conta)"));
    QCOMPARE(Cell(permissions, {kCheques, 0}), QStringLiteral("Acesso (0 de 1 conta)"));
    auto* accounts = report->findChild<QTreeView*>(QStringLiteral("accountView"));
    QCOMPARE(Rows(accounts, {}), 1);
    QCOMPARE(Cell(accounts, {0}), QStringLiteral("JOSÉ APARECIDO"));
    // The other view by its accelerator, the find kept.
    auto* tabs = report->findChild<QTabWidget*>(QStringLiteral("viewTabs"));
    QTest::keyClick(report, Qt::Key_C, Qt::AltModifier);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("accountsTab"));
    find->clear();
    QCOMPARE(Rows(accounts, {}), 3);

    QCOMPARE(summary->text(), QStringLiteral("3 contas"));
}

void TestReportWindow::keyboardReachesEveryControl() {
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("findEdit"));
    const QStringList chain{
        u"qt_tabwidget_tabbar"_s, u"permissionView"_s, u"spreadsheetButton"_s, u"pdfButton"_s,
        u"printButton"_s,         u"closeButton"_s,    u"findEdit"_s};
    for (const QString& next : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    // In a view the first row is current, so the keys move from there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    auto* permissions = report->findChild<QTreeView*>(QStringLiteral("permissionView"));
    QCOMPARE(QApplication::focusWidget(), permissions);
    QCOMPARE(permissions->currentIndex().data().toString(), QStringLiteral("Clientes"));
    // Typing a module's name goes to it; Right opens it, Down and Right open its first permission.
    QTest::keyClicks(permissions, QStringLiteral("che"));
    QCOMPARE(permissions->currentIndex().data().toString(), QStringLiteral("Cheques"));
    QTest::keyClick(permissions, Qt::Key_Right);
    QTest::keyClick(permissions, Qt::Key_Down);
    QTest::keyClick(permissions, Qt::Key_Right);
    QTest::keyClick(permissions, Qt::Key_Down);
    QCOMPARE(permissions->currentIndex().data().toString(), QStringLiteral("ANA PAULA"));
}

void TestReportWindow::savesTheFilesShown() {
    QVERIFY(dir_.isValid());
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QString asked;
    report->chooseSaveFile = [&](const QString& caption, const QString&, const QString& suggested) {
        asked = caption;
        return dir_.filePath(QFileInfo(suggested).fileName());
    };
    QTest::keyClicks(report->findChild<QLineEdit*>(QStringLiteral("findEdit")),
                     QStringLiteral("ana"));
    // A button's accelerator clicks it a moment later, as a mouse click shows.
    QTest::keyClick(report, Qt::Key_I, Qt::AltModifier);
    QTRY_COMPARE(asked, QStringLiteral("Salvar planilha"));
    QFile csv(dir_.filePath(QStringLiteral("permissoes.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.size(), 3);  // header, Ana, and the end of the last line
    QVERIFY(lines[0].startsWith("\xEF\xBB\xBFLogin;Funcion\xC3\xA1rio;Setor;Clientes: Acesso;"));
    QVERIFY(lines[1].startsWith("ANA PAULA;ANA PAULA;;S;S;S;S;S;N;"));
    QVERIFY(!csv.fileName().isEmpty());

    QTest::keyClick(report, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(asked, QStringLiteral("Salvar PDF"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {dir_.filePath(QStringLiteral("permissoes.pdf")), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(pdf.contains(orvanel::test::kCompany), qPrintable(pdf));
    QVERIFY(pdf.contains(QStringLiteral("por GERENTE")));
    QVERIFY(pdf.contains(QStringLiteral("Página 1 de")));
    QVERIFY(pdf.contains(QStringLiteral("ANA PAULA")));
    QVERIFY(!pdf.contains(QStringLiteral("CAIO")));
    // The passwords are nowhere, in the clear or scrambled.
    for (const char* password : {"segredo1", "SEGREDO1"}) {
        QVERIFY(!pdf.contains(QString::fromLatin1(password)));
        QVERIFY(!lines[1].contains(password));
    }
    QVERIFY(!lines[1].contains(QByteArray::fromStdString(orvanel::test::Stored("segredo1"))));
}

void TestReportWindow::printOpensAPreview() {
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    bool previewed = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            previewed = true;
            preview->reject();
        }
    });
    watch.start(20);
    QTest::keyClick(report, Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(previewed);
    QTRY_COMPARE(QApplication::activeModalWidget(), report);
}

void TestReportWindow::escCloses() {
    QPointer<ReportWindow> report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QTest::keyClick(report->findChild<QLineEdit*>(QStringLiteral("findEdit")), Qt::Key_Escape);
    QTRY_VERIFY(report.isNull());
    QVERIFY(f_->editor->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), f_->editor.get());
}

void TestReportWindow::notWhileEditing() {
    auto* button = f_->editor->findChild<QPushButton*>(QStringLiteral("reportButton"));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("&Relatório"));
    QVERIFY(button->isEnabled());
    for (const char* mode : {"changeButton", "addButton"}) {
        f_->Click(mode);
        QVERIFY(!button->isEnabled());
        QTest::keyClick(f_->editor.get(), Qt::Key_R, Qt::AltModifier);
        Q_EMIT button->clicked();  // as a click on a button no longer disabled would
        QTest::qWait(200);         // a click the accelerator would make comes after a moment
        QVERIFY(f_->editor->findChild<ReportWindow*>() == nullptr);
        f_->Click("cancelButton");
        QVERIFY(button->isEnabled());
    }
}

void TestReportWindow::openingCanBeCancelled_data() {
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Esc") << true;
    QTest::newRow("Cancelar") << false;
}

// The report's making shows its progress once it has run for the delay (none here, as with
// many accounts); "Cancelar" or Esc gives the opening up and leaves the editor as it was.
void TestReportWindow::openingCanBeCancelled() {
    QFETCH(bool, byEsc);
    f_->settings.progressDelay = std::chrono::milliseconds(0);
    f_->Build();
    QVERIFY(f_->Show());
    f_->Click("nextButton");
    auto* login = f_->Find<QLineEdit>(QStringLiteral("loginEdit"));
    const QString shown = login->text();
    QCOMPARE(shown, QStringLiteral("CAIO"));

    bool cancel = true;
    int seen = 0;
    QString label;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        auto* progress = f_->editor->findChild<QProgressDialog*>(QStringLiteral("progressDialog"));
        if (progress == nullptr || !progress->isVisible() || progress->wasCanceled()) return;
        label = progress->labelText();
        ++seen;
        if (!cancel) return;
        auto* button = progress->findChild<QPushButton*>();
        QCOMPARE(button->text(), QStringLiteral("Cancelar"));
        if (byEsc) {
            QTest::keyClick(progress, Qt::Key_Escape);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    watch.start(0);
    QTest::keyClick(f_->editor.get(), Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(seen > 0);
    QCOMPARE(label, QStringLiteral("Abrindo o relatório de permissões…"));
    QTest::qWait(300);
    QVERIFY(f_->editor->findChild<ReportWindow*>() == nullptr);
    QVERIFY(f_->editor->findChild<QProgressDialog*>() == nullptr);
    QTRY_COMPARE(QApplication::activeWindow(), f_->editor.get());
    QCOMPARE(f_->ShownMode(), orvanel::data::DataSetState::Browse);
    QCOMPARE(login->text(), shown);
    QVERIFY(f_->Find<QPushButton>(QStringLiteral("reportButton"))->isEnabled());

    // The editor works on, and the report opens once the progress is left to run.
    f_->Click("nextButton");
    QCOMPARE(login->text(), QStringLiteral("JOSÉ APARECIDO"));
    cancel = false;
    seen = 0;
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QVERIFY(seen > 0);
    QCOMPARE(report->Model().AccountCount(), std::size_t{3});
    QCOMPARE(report->Model().Account(2).employee, std::string("JOS\xC9 APARECIDO DA SILVA"));
    QVERIFY(f_->editor->findChild<QProgressDialog*>() == nullptr);
    auto* summary = report->findChild<QLabel*>(QStringLiteral("summaryLabel"));
    QCOMPARE(summary->text(), QStringLiteral("3 contas"));
}

QTEST_MAIN(TestReportWindow)
#include "test_report_window.moc"
