// Two accounts compared from the editor's bar, and changes of the history taken back from the
// report's "histórico" view, driven through the widgets and checked in the stored rows, on both
// schemas of the fixture.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/CodePage.h"
#include "tests/editor/EditorTestCase.h"
#include "tests/editor/ModalWindow.h"
#include "tests/report/ReportWindowFixture.h"

using namespace Qt::StringLiterals;
using orvanel::data::CodePageMessage;
using orvanel::data::DataSetState;
using orvanel::report::ReportWindow;
using orvanel::test::Stored;
using orvanel::test::Type;
using orvanel::test::WhenModal;

namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

}  // namespace

class TestEditorCompareUndo : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase_data() { AddSchemaRows(); }
    void comparesTheAccountShownWithAnother();
    void undoesAChangeButNotItsPassword();
    void aLaterChangeIsShownAndTheUndoCanBeRefused();
    void saysWhichLineToUndoWhenNoneIsChosen();
    void undoesFromTheBarsMenuOnTheAccountsHistory();
    void addsADeletedAccountBackWithANewPassword();
    void anUndoTheServerRefusesSaysFirstThatNothingWasStored();
    void anUndoStoredWhoseListIsNotReadSaysItWasUndone();

  private:
    void TwoAccounts() {
        f->Insert({"BETO", {{"CAI", "SSSSS"}, {"UTI", "NNNNNN"}}, "b", "2"});
        f->Insert({"CAIO", {{"CAI", "SNNNN"}, {"UTI", "SNNNNN"}, {"CLI", "NNNNN"}}, "c", "3"});
        f->db.Exec("UPDATE setup_i SET setor = 'VENDAS'");
        f->Build();
    }
    // "&Altera", the box of the page "Senhas de Liberação" toggled, a password, "Salvar".
    void ToggleAndSave(const char* box, const QString& password) {
        f->Click("changeButton");
        f->Find<QTabWidget>(u"mainPages"_s)->setCurrentIndex(1);
        QTest::mouseClick(f->Box(box), Qt::LeftButton);
        Type(f->Find<QLineEdit>(u"passwordEdit"_s), password);
        f->Click("saveButton");
        QCOMPARE(f->ShownMode(), DataSetState::Browse);
    }
    // The report's history shown with its newest line current; null when it is not.
    ReportWindow* NewestInHistory() {
        ReportWindow* report = orvanel::test::OpenReport(*f);
        if (report == nullptr) return nullptr;
        QTest::keyClick(report, Qt::Key_H, Qt::AltModifier);
        auto* view = report->findChild<QTreeView*>(u"historyView"_s);
        if (view == nullptr || view->model()->rowCount() == 0) return nullptr;
        view->setCurrentIndex(view->model()->index(0, 0));
        return report;
    }
    // BETO's "Cancelamento de Vendas" granted and saved, with the history on.
    void OneChangeRecorded() {
        TwoAccounts();
        f->KeepHistory();
        QVERIFY(f->Show());
        ToggleAndSave("cbxCancelamento", u"nova"_s);
    }
    // Desfazer on the history's newest change, answered "Sim", expecting an error box: its text.
    QString UndoNewestExpectingAnError() {
        ReportWindow* report = NewestInHistory();
        if (report == nullptr) return u"(no history)"_s;
        f->boxes.Expect(QMessageBox::Yes);
        f->boxes.Expect(QMessageBox::Ok);
        QTest::keyClick(report, Qt::Key_Z, Qt::AltModifier);
        const bool shown = QTest::qWaitFor([this] { return f->boxes.Shown().size() == 2; });
        report->close();
        return shown ? f->boxes.Shown().back().text : u"(no error box)"_s;
    }
    std::optional<std::string> Changes() {
        const Rows rows = f->db.Rows(
            "SELECT GROUP_CONCAT(acao ORDER BY Codigo SEPARATOR ',') FROM historico_contas");
        return rows.empty() ? std::nullopt : rows[0][0];
    }
};

void TestEditorCompareUndo::comparesTheAccountShownWithAnother() {
    TwoAccounts();
    QVERIFY(f->Show());
    bool picked = false;
    bool compared = false;
    QString counts;
    QStringList caixa;
    WhenModal(
        u"CopyPermissionsDialog"_s,
        [&](QWidget* picker) {
            QCOMPARE(picker->windowTitle(), u"Comparar com outra conta"_s);
            WhenModal(
                u"comparisonWindow"_s,
                [&](QWidget* window) {
                    counts = window->findChild<QLabel*>(u"comparisonCountsLabel"_s)->text();
                    auto* tree = window->findChild<QTreeWidget*>(u"comparisonTree"_s);
                    const auto found = tree->findItems(u"Caixa"_s, Qt::MatchExactly);
                    if (!found.isEmpty()) {
                        caixa.append(found[0]->text(3));
                        for (int i = 0; i < found[0]->childCount(); ++i) {
                            const QTreeWidgetItem* flag = found[0]->child(i);
                            caixa.append(flag->text(0) + u'=' + flag->text(1) + flag->text(2) +
                                         u' ' + flag->text(3));
                        }
                    }
                    QTest::keyClick(window, Qt::Key_Escape);
                },
                &compared);
            auto* find = picker->findChild<QLineEdit*>(u"findEdit"_s);
            QTest::keyClicks(find, u"caio"_s);
            QTest::keyClick(find, Qt::Key_Return);
        },
        &picked);
    QTest::keyClick(f->editor.get(), Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(compared);
    QVERIFY(picked);
    // BETO holds four flags of "Caixa" CAIO does not, CAIO one of the utilities.
    QCOMPARE(counts, u"só em A: 4 · só em B: 1"_s);
    QCOMPARE(caixa, (QStringList{u"4 diferenças"_s, u"Acesso=SS "_s, u"Inclusão=SN só em A"_s,
                                 u"Alteração=SN só em A"_s, u"Exclusão=SN só em A"_s,
                                 u"Relatório=SN só em A"_s}));
}

void TestEditorCompareUndo::undoesAChangeButNotItsPassword() {
    TwoAccounts();
    f->KeepHistory();
    QVERIFY(f->Show());
    ToggleAndSave("cbxCancelamento", u"nova"_s);
    const Rows password = f->db.Rows("SELECT SENHA FROM setup_i WHERE USUARIO = 'BETO'");

    ReportWindow* report = NewestInHistory();
    QVERIFY(report != nullptr);
    f->boxes.Expect(QMessageBox::Yes);
    QTest::keyClick(report, Qt::Key_Z, Qt::AltModifier);
    QTRY_COMPARE(f->boxes.Shown().size(), std::size_t{1});
    const QString question = f->boxes.Shown().back().text;
    // The record's time as the history shows it.
    QVERIFY2(QRegularExpression(u"^Desfazer a alteração da conta BETO de "
                                u"\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\?\n"_s)
                 .match(question)
                 .hasMatch(),
             qPrintable(question));
    QVERIFY2(question.contains(u"• Utilitários: Cancelamento de Vendas: volta a \"N\""_s),
             qPrintable(question));
    QVERIFY(question.contains(u"A senha não é restaurada: o histórico não guarda senhas."_s));
    QVERIFY(!question.contains(u"mudou depois"_s));

    QCOMPARE(f->db.Rows("SELECT UTI FROM setup_i WHERE USUARIO = 'BETO'"),
             Rows{{Stored("NNNNNN")}});
    QCOMPARE(f->db.Rows("SELECT SENHA FROM setup_i WHERE USUARIO = 'BETO'"), password);
    QCOMPARE(Changes(), CodePageMessage("Alteração,Alteração"));
    // The history is read again: the undo is its newest line.
    auto* view = report->findChild<QTreeView*>(u"historyView"_s);
    QCOMPARE(view->model()->index(0, 7).data().toString(), u"S"_s);
    QCOMPARE(view->model()->index(0, 8).data().toString(), u"N"_s);
    // The views still show the accounts as they were, and say so.
    QCOMPARE(report->findChild<QLabel*>(u"statusLabel"_s)->text(),
             u"Desfeita a alteração da conta BETO. O relatório mostra as contas como estavam ao "
             u"abrir: feche-o e abra-o de novo para ver a alteração."_s);
    report->close();
}

void TestEditorCompareUndo::undoesFromTheBarsMenuOnTheAccountsHistory() {
    TwoAccounts();
    f->Insert({"DIAS", {{"UTI", "NNNNNN"}}, "d", "7"});
    f->KeepHistory();
    QVERIFY(f->Show());
    // A change of BETO, then a newer one of DIAS.
    ToggleAndSave("cbxCancelamento", u"nova"_s);
    f->Click("lastButton");
    ToggleAndSave("cbxCancelamento", u"outra"_s);
    f->Click("firstButton");
    const Rows dias = f->db.Rows("SELECT UTI FROM setup_i WHERE USUARIO = 'DIAS'");
    QAction* undo = nullptr;
    for (QAction* action : f->Find<QToolButton>(u"manyAccountsButton"_s)->menu()->actions()) {
        if (action->text().startsWith(u"Desfa&zer"_s)) undo = action;
    }
    QVERIFY(undo != nullptr);
    undo->trigger();
    ReportWindow* report = nullptr;
    QTRY_VERIFY((report = f->editor->findChild<ReportWindow*>()) != nullptr);
    QTRY_VERIFY(report->isVisible());
    // BETO's history, its newest line chosen.
    QCOMPARE(report->findChild<QTabWidget*>(u"viewTabs"_s)->currentWidget()->objectName(),
             u"historyTab"_s);
    QCOMPARE(report->findChild<QComboBox*>(u"accountCombo"_s)->currentText().trimmed(), u"BETO"_s);
    auto* view = report->findChild<QTreeView*>(u"historyView"_s);
    QVERIFY(view->model()->rowCount() > 0);
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        QCOMPARE(view->model()->index(row, 3).data().toString(), u"BETO"_s);
    }
    QCOMPARE(view->currentIndex().row(), 0);
    QTRY_COMPARE(QApplication::focusWidget(), view);
    f->boxes.Expect(QMessageBox::Yes);
    QTest::keyClick(report, Qt::Key_Z, Qt::AltModifier);
    QTRY_COMPARE(f->boxes.Shown().size(), std::size_t{1});
    QVERIFY2(f->boxes.Shown().back().text.startsWith(u"Desfazer a alteração da conta BETO"_s),
             qPrintable(f->boxes.Shown().back().text));
    QCOMPARE(f->db.Rows("SELECT UTI FROM setup_i WHERE USUARIO = 'BETO'"),
             Rows{{Stored("NNNNNN")}});
    QCOMPARE(f->db.Rows("SELECT UTI FROM setup_i WHERE USUARIO = 'DIAS'"), dias);
    QVERIFY(dias != Rows{{Stored("NNNNNN")}});
    report->close();
}

void TestEditorCompareUndo::saysWhichLineToUndoWhenNoneIsChosen() {
    TwoAccounts();
    f->KeepHistory();
    QVERIFY(f->Show());
    ToggleAndSave("cbxCancelamento", u"nova"_s);
    ReportWindow* report = orvanel::test::OpenReport(*f);
    QVERIFY(report != nullptr);
    QTest::keyClick(report, Qt::Key_H, Qt::AltModifier);
    QTest::keyClick(report, Qt::Key_A, Qt::AltModifier);
    auto* view = report->findChild<QTreeView*>(u"historyView"_s);
    QTRY_VERIFY(view->model()->rowCount() > 0);
    QVERIFY(!view->currentIndex().isValid());
    f->boxes.Expect(QMessageBox::Ok);
    QTest::keyClick(report, Qt::Key_Z, Qt::AltModifier);
    QTRY_COMPARE(f->boxes.Shown().size(), std::size_t{1});
    QCOMPARE(f->boxes.Shown().back().text,
             u"Escolha no histórico a linha da alteração a desfazer."_s);
    QCOMPARE(QApplication::focusWidget(), view);
    QCOMPARE(Changes(), CodePageMessage("Alteração"));
    report->close();
}

void TestEditorCompareUndo::aLaterChangeIsShownAndTheUndoCanBeRefused() {
    TwoAccounts();
    f->KeepHistory();
    QVERIFY(f->Show());
    ToggleAndSave("cbxCancelamento", u"nova"_s);
    ToggleAndSave("cbxCopia", u"outra"_s);
    const Rows before = f->db.Rows("SELECT UTI, SENHA, setor FROM setup_i ORDER BY USUARIO");

    ReportWindow* report = NewestInHistory();
    QVERIFY(report != nullptr);
    auto* view = report->findChild<QTreeView*>(u"historyView"_s);
    // The older change: its lines come last.
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 1, 0));
    f->boxes.Expect(QMessageBox::No);
    QTest::keyClick(report, Qt::Key_Z, Qt::AltModifier);
    QTRY_COMPARE(f->boxes.Shown().size(), std::size_t{1});
    const QString question = f->boxes.Shown().back().text;
    QVERIFY2(QRegularExpression(u"A conta mudou depois deste registro:\n• "
                                u"\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d: "_s)
                 .match(question)
                 .hasMatch(),
             qPrintable(question));
    QVERIFY(question.contains(u"Alteração por GERENTE"_s));
    QCOMPARE(f->db.Rows("SELECT UTI, SENHA, setor FROM setup_i ORDER BY USUARIO"), before);
    QCOMPARE(Changes(), CodePageMessage("Alteração,Alteração"));

    report->close();
}

void TestEditorCompareUndo::addsADeletedAccountBackWithANewPassword() {
    TwoAccounts();
    f->KeepHistory();
    QVERIFY(f->Show());
    const Rows before = f->db.Rows(
        "SELECT USUARIO, TRIM(CODFUN), setor, CAI, UTI FROM setup_i WHERE USUARIO = 'BETO'");
    f->boxes.Expect(QMessageBox::Yes);
    f->Click("deleteButton");
    QCOMPARE(f->AccountCount(), 1);

    ReportWindow* report = NewestInHistory();
    QVERIFY(report != nullptr);
    f->boxes.Expect(QMessageBox::Yes);
    bool asked = false;
    WhenModal(
        u"undoPasswordDialog"_s,
        [](QWidget* dialog) {
            Type(dialog->findChild<QLineEdit*>(u"undoPasswordEdit"_s), u"volta1"_s);
            QTest::keyClick(dialog->findChild<QLineEdit*>(u"undoPasswordEdit"_s), Qt::Key_Return);
        },
        &asked);
    QTest::keyClick(report, Qt::Key_Z, Qt::AltModifier);
    QTRY_COMPARE(f->AccountCount(), 2);
    QVERIFY(asked);
    QVERIFY(f->boxes.Shown().back().text.startsWith(u"Desfazer a exclusão da conta BETO"_s));
    QCOMPARE(f->db.Rows("SELECT USUARIO, TRIM(CODFUN), setor, CAI, UTI FROM setup_i WHERE "
                        "USUARIO = 'BETO'"),
             before);
    // What it did not hold comes back refused, flag by flag.
    QCOMPARE(f->db.Rows("SELECT CLI FROM setup_i WHERE USUARIO = 'BETO'"), Rows{{Stored("NNNNN")}});
    QCOMPARE(f->db.Rows("SELECT SENHA, contrasenha FROM setup_i WHERE USUARIO = 'BETO'"),
             (Rows{{Stored("volta1"), "VOLTA1"}}));
    QCOMPARE(Changes(), CodePageMessage("Exclusão,Inclusão"));
    report->close();
}

// A trigger of the installation refuses the undo's update: the box says first that nothing was
// stored, then the server's text; the account and the history are as they were.
void TestEditorCompareUndo::anUndoTheServerRefusesSaysFirstThatNothingWasStored() {
    OneChangeRecorded();
    const std::string account = "SELECT HEX(UTI), HEX(SENHA), setor FROM setup_i ORDER BY USUARIO";
    const Rows before = f->db.Rows(account);
    f->db.Exec(
        "CREATE TRIGGER refused BEFORE UPDATE ON setup_i FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado pelo teste'");
    const QString text = UndoNewestExpectingAnError();
    QVERIFY2(text.startsWith(u"Nada foi gravado. recusado pelo teste"_s), qPrintable(text));
    QCOMPARE(f->db.Rows(account), before);
    QCOMPARE(Changes(), CodePageMessage("Alteração"));
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
}

// The undo is stored, then the accounts cannot be read again (another program takes the table
// away at that moment): the box says first that the change was undone, never that nothing was.
void TestEditorCompareUndo::anUndoStoredWhoseListIsNotReadSaysItWasUndone() {
    OneChangeRecorded();
    const std::string utilities = "SELECT UTI FROM setup_i WHERE USUARIO = 'BETO'";
    bool away = false;
    f->dm->connection.SetBusyHook([&](bool busy) {
        if (busy && !away && f->db.Rows(utilities) == Rows{{Stored("NNNNNN")}}) {
            f->db.Exec("RENAME TABLE setup_i TO setup_i_fora");
            away = true;
        }
    });
    const QString text = UndoNewestExpectingAnError();
    f->dm->connection.SetBusyHook({});
    QVERIFY(away);
    QVERIFY2(text.startsWith(u"Desfeita a alteração da conta BETO, mas a lista de contas não pôde "
                             u"ser lida de novo agora (Atualizar o fará). "_s),
             qPrintable(text));
    f->db.Exec("RENAME TABLE setup_i_fora TO setup_i");
    QCOMPARE(f->db.Rows(utilities), Rows{{Stored("NNNNNN")}});
    QCOMPARE(Changes(), CodePageMessage("Alteração,Alteração"));
}

QTEST_MAIN(TestEditorCompareUndo)
#include "test_editor_compare_undo.moc"
