// The report's "histórico" view opened from the editor on the private test server, with the
// history of changes on: an operator changes a cashier's rights, and the view shows who changed
// what and when, narrowed and saved as a spreadsheet file; with the history off there is no such
// view.
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <memory>

#include "accounts/AccountHistory.h"
#include "report/ReportWindow.h"
#include "tests/editor/EditorFixture.h"
#include "tests/report/ReportWindowFixture.h"

using orvanel::report::ReportWindow;
using orvanel::test::Account;
using orvanel::test::EditorFixture;
using orvanel::test::Type;

namespace {

QStringList Row(QTreeView* view, int row) {
    QStringList cells;
    QAbstractItemModel* model = view->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        cells.append(model->index(row, column).data().toString());
    }
    return cells;
}

}  // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void cleanup();
    void showsWhoChangedWhatAndWhen();
    void narrowsAndSavesTheHistory();
    void noViewWithTheHistoryOff();
    void pasteIntoTheFilters();

  private:
    void StartHistory();
    void GrantCancellation();
    QTreeView* ShowHistoryView(ReportWindow* report);

    std::unique_ptr<EditorFixture> f_;
    std::unique_ptr<orvanel::accounts::AccountHistory> history_;
    QTemporaryDir dir_;
};

void TestHistoryWindow::init() {
    f_ = std::make_unique<EditorFixture>();
    f_->Insert({"BETO", {{"CAI", "SSSSS"}, {"UTI", "NNNNNN"}}, "b", "2"});
    f_->db.Exec("UPDATE setup_i SET apelido = 'Beto', contrasenha = 'B'");
    f_->Build();
}

void TestHistoryWindow::cleanup() {
    QVERIFY(!f_->boxes.Unexpected());
    history_.reset();
    f_.reset();
}

void TestHistoryWindow::StartHistory() {
    history_ = std::make_unique<orvanel::accounts::AccountHistory>(
        f_->dm->connection, orvanel::test::kKeys, "GERENTE", "CAIXA-07");
    history_->Prepare();
    // The window is told at its making that the installation keeps the history.
    f_->settings.keepHistory = true;
    f_->Build();
    history_->Attach(f_->Accounts());
}

// "&Altera", "Cancelamento de Vendas" checked, the password typed, "    &Salvar    ".
void TestHistoryWindow::GrantCancellation() {
    QVERIFY(f_->Show());
    f_->Click("changeButton");
    f_->Find<QTabWidget>(QStringLiteral("mainPages"))->setCurrentIndex(1);
    QTest::mouseClick(f_->Box("cbxCancelamento"), Qt::LeftButton);
    Type(f_->Find<QLineEdit>(QStringLiteral("passwordEdit")), QStringLiteral("nova"));
    f_->Click("saveButton");
    QCOMPARE(f_->ShownMode(), orvanel::data::DataSetState::Browse);
}

// Alt+H, as the operator asks for the history.
QTreeView* TestHistoryWindow::ShowHistoryView(ReportWindow* report) {
    QTest::keyClick(report, Qt::Key_H, Qt::AltModifier);
    auto* tabs = report->findChild<QTabWidget*>(QStringLiteral("viewTabs"));
    if (tabs->currentWidget()->objectName() != QStringLiteral("historyTab")) return nullptr;
    return report->findChild<QTreeView*>(QStringLiteral("historyView"));
}

void TestHistoryWindow::showsWhoChangedWhatAndWhen() {
    StartHistory();
    GrantCancellation();
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    // Read when asked for, not when the report opened: a record made meanwhile is there.
    QCOMPARE(report->History().LineCount(), std::size_t{0});
    f_->db.Exec(
        "INSERT INTO historico_contas (quando, operador, maquina, conta, login, acao) VALUES "
        "('2024-01-02 08:30:00', 'DONO', 'ESCRITORIO', 1, 'BETO', 'Altera\xE7\xE3o')");
    QTreeView* view = ShowHistoryView(report);
    QVERIFY(view != nullptr);
    QCOMPARE(view->model()->rowCount(), 3);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    QStringList newest = Row(view, 0);
    QVERIFY2(newest.takeFirst().startsWith(today), qPrintable(Row(view, 0).join(u'|')));
    QCOMPARE(newest, (QStringList{QStringLiteral("GERENTE"), QStringLiteral("CAIXA-07"),
                                  QStringLiteral("BETO"), QStringLiteral("Alteração"),
                                  QStringLiteral("Conta"), QStringLiteral("Senha"), QString(),
                                  QStringLiteral("senha alterada")}));
    QCOMPARE(Row(view, 1).mid(5),
             (QStringList{QStringLiteral("Utilitários"), QStringLiteral("Cancelamento de Vendas"),
                          QStringLiteral("N"), QStringLiteral("S")}));
    QCOMPARE(Row(view, 2).mid(0, 5),
             (QStringList{QStringLiteral("02/01/2024 08:30:00"), QStringLiteral("DONO"),
                          QStringLiteral("ESCRITORIO"), QStringLiteral("BETO"),
                          QStringLiteral("Alteração")}));
}

void TestHistoryWindow::narrowsAndSavesTheHistory() {
    QVERIFY(dir_.isValid());
    StartHistory();
    GrantCancellation();
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QTreeView* view = ShowHistoryView(report);
    QVERIFY(view != nullptr);
    QCOMPARE(view->model()->rowCount(), 2);
    // The module by its accelerator and the keyboard, then "Mostrar" by its own.
    auto* module = report->findChild<QComboBox*>(QStringLiteral("moduleCombo"));
    QTest::keyClick(report, Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(module->hasFocus());
    const int utilities = module->findText(QStringLiteral("Utilitários"));
    QVERIFY(utilities > 0);
    while (module->currentIndex() < utilities) QTest::keyClick(module, Qt::Key_Down);
    QTest::keyClick(report, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(view->model()->rowCount(), 1);
    QCOMPARE(Row(view, 0)[6], QStringLiteral("Cancelamento de Vendas"));
    // The same find as the other views.
    QTest::keyClicks(report->findChild<QLineEdit*>(QStringLiteral("findEdit")),
                     QStringLiteral("ninguem"));
    QCOMPARE(view->model()->rowCount(), 0);
    report->findChild<QLineEdit*>(QStringLiteral("findEdit"))->clear();
    QCOMPARE(view->model()->rowCount(), 1);

    QString asked;
    report->chooseSaveFile = [&](const QString&, const QString&, const QString& name) {
        asked = name;
        return dir_.filePath(name);
    };
    QTest::keyClick(report, Qt::Key_I, Qt::AltModifier);
    QTRY_COMPARE(asked, QStringLiteral("historico.csv"));
    QFile csv(dir_.filePath(QStringLiteral("historico.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.size(), 3);  // header, the one line shown, and the end of the last line
    QVERIFY(lines[0].startsWith("\xEF\xBB\xBFQuando;Operador;"));
    QVERIFY2(
        lines[1].endsWith(";GERENTE;CAIXA-07;1;BETO;Altera\xC3\xA7\xC3\xA3o;Utilit\xC3\xA1rios;"
                          "Cancelamento de Vendas;N;S\r"),
        lines[1].constData());
}

void TestHistoryWindow::noViewWithTheHistoryOff() {
    QVERIFY(f_->Show());
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    auto* tabs = report->findChild<QTabWidget*>(QStringLiteral("viewTabs"));
    QCOMPARE(tabs->count(), 2);
    QTest::keyClick(report, Qt::Key_H, Qt::AltModifier);
    QVERIFY(tabs->currentWidget()->objectName() != QStringLiteral("historyTab"));
}

// The account and the operator of the filters take what they can hold of a paste and say what
// they left out.
void TestHistoryWindow::pasteIntoTheFilters() {
    StartHistory();
    QVERIFY(f_->Show());
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QVERIFY(ShowHistoryView(report) != nullptr);
    auto* account = report->findChild<QComboBox*>(QStringLiteral("accountCombo"))->lineEdit();
    auto* operatorName = report->findChild<QLineEdit*>(QStringLiteral("operatorEdit"));
    for (QLineEdit* box : {account, operatorName}) {
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QApplication::clipboard()->setText(QStringLiteral("BE\u03A9TO"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("BETO"));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(),
                 QStringLiteral("Colado em parte: a caixa não aceita \"\u03A9\"."));
    }
    report->close();
}

QTEST_MAIN(TestHistoryWindow)
#include "test_history_window.moc"
