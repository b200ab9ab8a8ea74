// The report's "histórico" view opened from the editor on the private test server, with the
// history of changes on: an operator changes a cashier's rights, and the view shows who changed
// what and when, narrowed and saved as a spreadsheet file; with the history off there is no such
// view.
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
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
    void employeesByNameAndWholeLogins();
    void typedDaysAndThePrintableHistory();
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
    report->chooseSaveFile = [&](const QString&, const QString&, const QString& suggested) {
        asked = QFileInfo(suggested).fileName();
        return dir_.filePath(asked);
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
    QCOMPARE(tabs->count(), 3);
    QVERIFY(tabs->indexOf(report->findChild<QWidget*>(QStringLiteral("historyTab"))) < 0);
    QTest::keyClick(report, Qt::Key_H, Qt::AltModifier);
    QVERIFY(tabs->currentWidget()->objectName() != QStringLiteral("historyTab"));
}

void TestHistoryWindow::employeesByNameAndWholeLogins() {
    QTemporaryDir dir;  // a file of its own, not one an earlier case wrote
    QVERIFY(dir.isValid());
    StartHistory();
    QVERIFY(f_->Show());
    // An account added for employee 7: the record holds the code.
    f_->db.Exec(
        "INSERT INTO historico_contas (Codigo, quando, operador, maquina, conta, login, acao) "
        "VALUES (900, '2024-01-02 08:30:00', 'DONO', 'ESCRITORIO', 1, 'BETO', 'Inclus\xE3o')");
    f_->db.Exec(
        "INSERT INTO historico_contas_itens (historico, ordem, coluna, posicao, modulo, permissao, "
        "antes, depois) VALUES (900, 1, 'CODFUN', 0, 'Conta', 'Funcion\xE1rio', NULL, '007')");
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QTreeView* view = ShowHistoryView(report);
    QVERIFY(view != nullptr);
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(Row(view, 0).mid(5),
             (QStringList{QStringLiteral("Conta"), QStringLiteral("Funcionário"), QString(),
                          QStringLiteral("JOSÉ APARECIDO DA SILVA")}));
    // The file keeps the code beside the name.
    report->chooseSaveFile = [&](const QString&, const QString&, const QString& suggested) {
        return dir.filePath(QFileInfo(suggested).fileName());
    };
    QTest::keyClick(report, Qt::Key_I, Qt::AltModifier);
    QFile csv(dir.filePath(QStringLiteral("historico.csv")));
    QTRY_VERIFY(csv.exists());
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray written = csv.readAll();
    QVERIFY2(
        written.contains(";Conta;Funcion\xC3\xA1rio;;JOS\xC3\x89 APARECIDO DA SILVA (007)\r\n"),
        written.constData());

    // "Conta" starts with "(todas)", which narrows nothing, and holds every login whole.
    auto* account = report->findChild<QComboBox*>(QStringLiteral("accountCombo"));
    QCOMPARE(account->itemText(0), QStringLiteral("(todas)"));
    QCOMPARE(account->currentText(), QString());
    QCOMPARE(account->lineEdit()->placeholderText(), QStringLiteral("(todas)"));
    QCOMPARE(account->itemText(1), QStringLiteral("BETO"));
    QVERIFY(account->width() >= account->fontMetrics().horizontalAdvance(QStringLiteral("BETO")));
    QTest::keyClick(report, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(view->model()->rowCount(), 1);
    // Picked from the list, "(todas)" narrows nothing either.
    account->setFocus();
    QTest::keyClick(account, Qt::Key_Down);
    QTest::keyClick(account, Qt::Key_Up);
    QCOMPARE(account->currentText(), QStringLiteral("(todas)"));
    QTest::keyClick(report, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(view->model()->rowCount(), 1);
}

// Dates typed as a Brazilian types them, a wrong one refused, and the history of a day as a PDF
// headed with what it was narrowed to.
void TestHistoryWindow::typedDaysAndThePrintableHistory() {
    QVERIFY(dir_.isValid());
    StartHistory();
    GrantCancellation();
    f_->db.Exec(
        "INSERT INTO historico_contas (quando, operador, maquina, conta, login, acao) VALUES "
        "('2024-01-02 08:30:00', 'DONO', 'ESCRITORIO', 1, 'BETO', 'Altera\xE7\xE3o')");
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QTreeView* view = ShowHistoryView(report);
    QVERIFY(view != nullptr);
    QCOMPARE(view->model()->rowCount(), 3);
    const QDate today = QDate::currentDate();
    auto* from = report->findChild<QWidget*>(QStringLiteral("fromDate"));
    auto* to = report->findChild<QWidget*>(QStringLiteral("toDate"));
    // Desde: today without slashes; Até: a day February never has.
    QTest::keyClick(report, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(from->hasFocus() || from->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), today.toString(QStringLiteral("ddMMyyyy")));
    QTest::keyClick(report, Qt::Key_T, Qt::AltModifier);
    auto* fromEntry = from->findChild<QLineEdit*>();
    QCOMPARE(fromEntry->text(), today.toString(QStringLiteral("dd/MM/yyyy")));
    QTRY_VERIFY(to->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31022026"));
    f_->boxes.Expect(QMessageBox::Ok);
    QTest::keyClick(report, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(f_->boxes.Pending(), 0);
    QCOMPARE(f_->boxes.Shown().back().title, QStringLiteral("Atenção"));
    QCOMPARE(f_->boxes.Shown().back().text,
             QStringLiteral("“Até” não é uma data: 31022026. Digite o dia como dd/mm/aaaa, com "
                            "ou sem barras. Nada foi lido."));
    QCOMPARE(view->model()->rowCount(), 3);  // nothing read
    // The same day with slashes: today's two lines.
    auto* toEntry = to->findChild<QLineEdit*>();
    QTRY_VERIFY(toEntry->hasFocus());
    toEntry->selectAll();
    QTest::keyClicks(toEntry, today.toString(QStringLiteral("d/M/yy")));
    QTest::keyClick(report, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(view->model()->rowCount(), 2);
    QCOMPARE(toEntry->text(), today.toString(QStringLiteral("dd/MM/yyyy")));

    QString suggested;
    const QDir dir(dir_.path());
    orvanel::test::SaveInto(*report, dir, suggested);
    QTest::keyClick(report, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(suggested, QStringLiteral("historico.pdf"));
    const QString pdf = orvanel::test::PdfText(dir_.filePath(suggested));
    QVERIFY2(pdf.contains(QStringLiteral("Histórico de alterações das contas")), qPrintable(pdf));
    QVERIFY(pdf.contains(QStringLiteral("Conta: (todas) · Operador: (todos) · Módulo: (todos) · "
                                        "Período: ") +
                         today.toString(QStringLiteral("dd/MM/yyyy"))));
    QVERIFY(pdf.contains(QStringLiteral("Cancelamento de Vendas")));
    QVERIFY(pdf.contains(QStringLiteral("senha alterada")));
    QVERIFY(!pdf.contains(QStringLiteral("DONO")));
    QVERIFY(pdf.contains(QStringLiteral("Página 1 de 1")));
    auto* status = report->findChild<QLabel*>(QStringLiteral("statusLabel"));
    QCOMPARE(status->text(), QStringLiteral("PDF do histórico salvo em ") +
                                 QDir::toNativeSeparators(dir_.filePath(suggested)));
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
