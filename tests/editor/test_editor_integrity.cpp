// Ordinary use must never change a stored byte it should not: keyboard habits, the sector box,
// pasted and long texts, the caption. Through the window on the private test server.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/CodePage.h"
#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/EditorTestCase.h"

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::desktop::BoxIcon;
using orvanel::desktop::ToCodePage;
using orvanel::test::EditorFixture;
using orvanel::test::Hex;
using orvanel::test::Stored;
using orvanel::test::Type;

class TestEditorIntegrity : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void altChordsOfHiddenButtonsTypeNothing();
    void altChordsTypeNothing_data();
    void altChordsTypeNothing();
    void groupAcceleratorFocusesAccess();
    void sectorShownAndKept();
    void sectorCompletion_data();
    void sectorCompletion();
    void longTextsStoredAsShown();
    void controlCharactersRefused_data();
    void controlCharactersRefused();
    void captionShowsBracketStar();
    void cancelledAdditionThenChange();
    void changeNeverTakesAnotherAccountsLogin();
    void serverGoneAroundSave();
    void codesCompareAsNumbers_data();
    void codesCompareAsNumbers();
    void inactiveEmployee();
    void peerChangeDuringEdit_data();
    void peerChangeDuringEdit();

  private:
    EditorWindow& Editor() { return *f->editor; }
    QLineEdit* Password() { return f->Find<QLineEdit>(u"passwordEdit"_s); }
    QComboBox* Sector() { return f->Find<QComboBox>(u"sectorCombo"_s); }
    void Save();
    // Salvar, refused with an "Atenção" box whose text starts with refusal.
    void SaveRefused(const QString& refusal);
    // One column of the only account with this employee code.
    std::optional<std::string> StoredColumn(const std::string& column, const std::string& code);
};

void TestEditorIntegrity::Save() {
    const std::size_t before = f->boxes.Shown().size();
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), before);
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
}

void TestEditorIntegrity::SaveRefused(const QString& refusal) {
    const std::size_t before = f->boxes.Shown().size();
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), before + 1);
    const auto& box = f->boxes.Shown().back();
    QCOMPARE(box.title, u"Atenção"_s);
    QCOMPARE(box.icon, BoxIcon::Exclamation);
    QVERIFY2(box.text.startsWith(refusal), qPrintable(box.text));
}

std::optional<std::string> TestEditorIntegrity::StoredColumn(const std::string& column,
                                                             const std::string& code) {
    const auto rows = f->db.Rows("SELECT " + column + " FROM setup_i WHERE CODFUN = " + Hex(code));
    if (rows.size() != 1) return std::string("<" + std::to_string(rows.size()) + " rows>");
    return rows[0][0];
}

// ---------------------------------------------------------------------------------------------
// Keyboard

// The accelerators of the browsing buttons, hidden while changing, press nothing and type
// nothing; Alt+S then saves exactly the password typed.
void TestEditorIntegrity::altChordsOfHiddenButtonsTypeNothing() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    QCOMPARE(QApplication::focusWidget(), Password());
    for (const Qt::Key key : {Qt::Key_F, Qt::Key_E, Qt::Key_I, Qt::Key_T}) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    }
    QCOMPARE(Password()->text(), QString());
    QTest::qWait(200);              // long enough for a click the accelerators might have started
    QVERIFY(Editor().isVisible());  // Alt+F did not close the window
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    Type(Password(), u"nova"_s);
    // A button's accelerator clicks it a moment later, as Windows animates the press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(StoredColumn("contrasenha", "2"), std::string("NOVA"));
    QCOMPARE(StoredColumn("SENHA", "2"), Stored("NOVA"));
    QCOMPARE(f->AccountCount(), 1);
}

void TestEditorIntegrity::altChordsTypeNothing_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");   // the key's text
    QTest::addColumn<QString>("shown");  // the box's text afterwards
    const int alt = Qt::AltModifier;
    QTest::newRow("password, Alt+X")
        << u"passwordEdit"_s << false << int(Qt::Key_X) << alt << u"x"_s << QString();
    QTest::newRow("sector, Alt+F")
        << u"sectorCombo"_s << false << int(Qt::Key_F) << alt << u"f"_s << QString();
    QTest::newRow("sector, Alt+Shift+V")
        << u"sectorCombo"_s << false << int(Qt::Key_V) << int(Qt::AltModifier | Qt::ShiftModifier)
        << u"V"_s << QString();
    // Alt+B must not pick BETO by the list's search as the letter B would.
    QTest::newRow("employee, Alt+B")
        << u"employeeCombo"_s << true << int(Qt::Key_B) << alt << u"b"_s << QString();
    // AltGr, which Windows reports as Ctrl+Alt, still types its character.
    QTest::newRow("sector, AltGr+Q")
        << u"sectorCombo"_s << false << int(Qt::Key_At)
        << int(Qt::ControlModifier | Qt::AltModifier) << u"@"_s << u"@"_s;
}

void TestEditorIntegrity::altChordsTypeNothing() {
    QFETCH(QString, box);
    QFETCH(bool, adding);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    f->Insert({"ANA PAULA", {}, "a", "1"});
    QVERIFY(f->Show());
    f->Click(adding ? "addButton" : "changeButton");
    QWidget* widget = f->Find(box);
    widget->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), widget);
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    auto* combo = qobject_cast<QComboBox*>(widget);
    QCOMPARE(combo != nullptr ? combo->currentText() : qobject_cast<QLineEdit*>(widget)->text(),
             shown);
    QCOMPARE(f->ShownMode(), adding ? DataSetState::Insert : DataSetState::Edit);
}

// Alt+O goes to "Acesso" of "Fornecedores", not back to the box last focused in the group.
void TestEditorIntegrity::groupAcceleratorFocusesAccess() {
    f->Insert({"ANA PAULA", {}, "a", "1"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    f->Box("cbxForRel")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f->Box("cbxForRel"));
    Password()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), Password());
    QTest::keyClick(&Editor(), Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), f->Box("cbxForAcesso"));
    QCOMPARE(Password()->text(), QString());
}

// ---------------------------------------------------------------------------------------------
// The sector box

// Each account shows its own sector; a change keeps it; an addition starts empty.
void TestEditorIntegrity::sectorShownAndKept() {
    f->Insert({"ANA PAULA", {}, "a", "1"});
    f->Insert({"BETO", {}, "b", "2"});
    f->db.Exec("UPDATE setup_i SET setor = 'GERENCIAL' WHERE CODFUN = '1'");
    f->db.Exec("UPDATE setup_i SET setor = 'Caixa 2 ' WHERE CODFUN = '2'");
    QVERIFY(f->Show());
    QCOMPARE(Sector()->currentText(), u"GERENCIAL"_s);
    f->Click("nextButton");
    QCOMPARE(Sector()->currentText(), u"Caixa 2 "_s);
    f->Click("changeButton");
    Type(Password(), u"nova"_s);
    Save();
    QCOMPARE(StoredColumn("setor", "2"), std::string("Caixa 2 "));
    QCOMPARE(StoredColumn("setor", "1"), std::string("GERENCIAL"));

    f->Click("addButton");
    QCOMPARE(Sector()->currentText(), QString());
    f->Click("cancelButton");
    QCOMPARE(Sector()->currentText(), u"Caixa 2 "_s);
}

void TestEditorIntegrity::sectorCompletion_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("completed, saved at once") << u"ven"_s << false << QByteArray("VENDAS");
    QTest::newRow("completed, Enter") << u"ope"_s << true << QByteArray("OPERACIONAL");
    QTest::newRow("typed past the completion") << u"vendax"_s << false << QByteArray("vendax");
    QTest::newRow("free text, Enter") << u"Caixa 2"_s << true << QByteArray("Caixa 2");
    QTest::newRow("accented free text") << u"Gerência"_s << false << QByteArray("Ger\xEAncia");
}

// A completion stores the item's own text, free text is stored as typed, and the list keeps its
// three items.
void TestEditorIntegrity::sectorCompletion() {
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QByteArray, stored);
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    Type(Password(), u"nova"_s);
    Sector()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), Sector());
    Type(Sector()->lineEdit(), typed);
    if (enter) QTest::keyClick(Sector()->lineEdit(), Qt::Key_Return);
    Save();
    QCOMPARE(StoredColumn("setor", "2"), stored.toStdString());
    QCOMPARE(Sector()->count(), 3);
    QCOMPARE(Sector()->itemText(2), u"VENDAS"_s);
    QCOMPARE(Sector()->currentText(), orvanel::desktop::FromCodePage(stored.toStdString()));
}

// The password and sector boxes hold what their columns hold, so nothing is cut unseen.
void TestEditorIntegrity::longTextsStoredAsShown() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    Type(Password(), u"abcdefghijklmnopqrstuvwxyz0123456789abc"_s);
    QCOMPARE(Password()->text(), u"ABCDEFGHIJKLMNO"_s);
    Type(Sector()->lineEdit(), u"Departamento de Compras"_s);
    QCOMPARE(Sector()->currentText(), u"Departamento de"_s);
    Save();
    QCOMPARE(StoredColumn("contrasenha", "2"), std::string("ABCDEFGHIJKLMNO"));
    QCOMPARE(StoredColumn("SENHA", "2"), Stored("ABCDEFGHIJKLMNO"));
    QCOMPARE(StoredColumn("setor", "2"), std::string("Departamento de"));
}

void TestEditorIntegrity::controlCharactersRefused_data() {
    QTest::addColumn<QString>("pasted");
    QTest::newRow("NUL") << u"A\0B"_s;
    QTest::newRow("TAB") << u"A\tB"_s;
    QTest::newRow("LF") << u"A\nB"_s;
    QTest::newRow("DEL") << u"A\x7F"_s;
    QTest::newRow("C1 control") << u"A\u0081"_s;
}

// Pasted or typed, a control character is refused: a paste keeps the rest and the bar says what
// it left out; a typed one is dropped.
void TestEditorIntegrity::controlCharactersRefused() {
    QFETCH(QString, pasted);
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    Type(Password(), u"x"_s);
    Type(Sector()->lineEdit(), u"y"_s);
    QApplication::clipboard()->setText(pasted);
    const QString kept = pasted.at(0) + pasted.mid(2);  // the second character is the control
    for (QLineEdit* edit : {Password(), Sector()->lineEdit()}) {
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        const QString told = f->Find<QLabel>(u"messageLabel"_s)->toolTip();
        QVERIFY2(told.startsWith(u"Colado em parte: a caixa não aceita "_s), qPrintable(told));
        Type(edit, pasted.mid(1, 1));
    }
    QCOMPARE(Password()->text(), u"X"_s + kept.toUpper());
    QCOMPARE(Sector()->currentText(), u"y"_s + kept);
    Save();
    const std::string password = "X" + orvanel::desktop::ToCodePage(kept.toUpper());
    QCOMPARE(StoredColumn("contrasenha", "2"), password);
    QCOMPARE(StoredColumn("SENHA", "2"), Stored(password));
    QCOMPARE(StoredColumn("setor", "2"), "y" + orvanel::desktop::ToCodePage(kept));
}

// ---------------------------------------------------------------------------------------------
// The caption

void TestEditorIntegrity::captionShowsBracketStar() {
    f->Build({u"Orvanel"_s, orvanel::test::kToken, u"ANA [*] [*][*]"_s});
    QVERIFY(f->Show());
    const QString title = Editor().windowHandle()->title();
    QVERIFY2(title.contains(u"Nome do Usuario : ANA [*] [*][*] - Ótica Exemplo"_s),
             qPrintable(title));
}

// ---------------------------------------------------------------------------------------------
// The employee of an account

const QString kInactive =
    u"O funcionário desta conta não está ativo no cadastro de funcionários. Nada foi gravado."_s;
const QString kTaken = u"Usuário Já Cadastrado! Por Favor, insira outro nome para Login!"_s;

// After a cancelled addition the employee box is gone, and a change keeps the account's own
// employee whatever that box was made to hold.
void TestEditorIntegrity::cancelledAdditionThenChange() {
    f->Insert({"ANA PAULA", {}, "a", "1"});
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("addButton");
    f->Click("cancelButton");
    QVERIFY(f->Find(u"employeeCombo"_s)->isHidden());
    QVERIFY(f->Find(u"loginEdit"_s)->isVisible());
    f->Click("nextButton");
    f->Click("changeButton");
    QVERIFY(f->Find(u"employeeCombo"_s)->isHidden());
    // What picking ANA PAULA in the employee box would do.
    f->Accounts().SelectLookupRow("Func", 1);
    QCOMPARE(f->Accounts().FieldByName("CODFUN").AsString(), std::string("1"));
    Type(Password(), u"nova"_s);
    Save();
    QCOMPARE(StoredColumn("USUARIO", "2"), std::string("BETO"));
    QCOMPARE(StoredColumn("apelido", "2"), std::string("Beto"));
    QCOMPARE(StoredColumn("contrasenha", "2"), std::string("NOVA"));
    QCOMPARE(StoredColumn("USUARIO", "1"), std::string("ANA PAULA"));
    QCOMPARE(f->AccountCount(), 2);
}

// An employee renamed in the employee register to a login another account holds: the change is
// refused with the duplicate message and nothing is stored.
void TestEditorIntegrity::changeNeverTakesAnotherAccountsLogin() {
    f->Insert({"ANA PAULA", {}, "a", "1"});
    f->Insert({"BETO", {}, "b", "2"});
    f->db.Exec("UPDATE Funcionario SET nomefuncionario = 'ANA PAULA' WHERE codigofuncionario = 2");
    QVERIFY(f->Show());
    f->Click("nextButton");
    f->Click("changeButton");
    Type(Password(), u"nova"_s);
    SaveRefused(kTaken);
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QCOMPARE(StoredColumn("USUARIO", "2"), std::string("BETO"));
    QCOMPARE(StoredColumn("SENHA", "2"), Stored("b"));
    // A rename to a free login is stored.
    f->db.Exec("UPDATE Funcionario SET nomefuncionario = 'ROBERTO' WHERE codigofuncionario = 2");
    Save();
    QCOMPARE(StoredColumn("USUARIO", "2"), std::string("ROBERTO"));
    QCOMPARE(f->AccountCount(), 2);
}

// The server goes away during a save and comes back: the next save works, for this account and
// the next, without an addition in between.
void TestEditorIntegrity::serverGoneAroundSave() {
    f->Insert({"ANA PAULA", {}, "a", "1"});
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    Type(Password(), u"nova"_s);
    orvanel::data::Connection& connection = f->dm->connection;
    const unsigned port = connection.Settings().port;
    // The session is cut and no new one can be made: what a stopped server looks like.
    connection.SetPort(1);
    f->db.Exec("KILL " + std::to_string(connection.ServerThreadId()));
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    QCOMPARE(f->boxes.Shown().back().title, u"Orvanel"_s);
    // Said in Portuguese what became of the change, with the server's text and the address.
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.startsWith(u"A conexão com o servidor não pôde ser aberta de novo: nada foi "
                             u"lido nem gravado.\nCan't connect to server on "_s),
             qPrintable(text));
    QVERIFY2(text.contains(u"\nEndereço lido de "_s), qPrintable(text));
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    connection.SetPort(port);
    Save();
    QCOMPARE(StoredColumn("contrasenha", "1"), std::string("NOVA"));
    QCOMPARE(f->accounts->Employees().RecordCount(), 3);
    f->Click("nextButton");
    f->Click("changeButton");
    Type(Password(), u"outra"_s);
    Save();
    QCOMPARE(StoredColumn("contrasenha", "2"), std::string("OUTRA"));
    QCOMPARE(StoredColumn("USUARIO", "2"), std::string("BETO"));
}

void TestEditorIntegrity::codesCompareAsNumbers_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("leading zeros") << QByteArray("007");
    QTest::newRow("leading blank") << QByteArray(" 7");
}

// Another program may store employee 7 as "007" or " 7": the account shows its employee and can
// be changed.
void TestEditorIntegrity::codesCompareAsNumbers() {
    QFETCH(QByteArray, code);
    f->Insert({"JOS\xC9 APARECIDO ", {}, "j", code.toStdString()});
    QVERIFY(f->Show());
    QCOMPARE(f->Find<QComboBox>(u"employeeCombo"_s)->currentText(), u"JOSÉ APARECIDO DA SILVA"_s);
    f->Click("changeButton");
    Type(Password(), u"nova"_s);
    Save();
    QCOMPARE(StoredColumn("contrasenha", "7"), std::string("NOVA"));
    QCOMPARE(StoredColumn("USUARIO", "7"), std::string("JOS\xC9 APARECIDO "));
    QCOMPARE(StoredColumn("apelido", "7"), std::string("Z\xE9"));
    QCOMPARE(f->AccountCount(), 1);
}

// The account of an employee no longer active: said so, nothing stored, and the operator can
// cancel and delete it.
void TestEditorIntegrity::inactiveEmployee() {
    f->Insert({"CAIO", {{"CLI", "SSSSS"}}, "c", "3"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    Type(Password(), u"nova"_s);
    SaveRefused(kInactive);
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QCOMPARE(StoredColumn("SENHA", "3"), Stored("c"));
    QCOMPARE(StoredColumn("CLI", "3"), Stored("SSSSS"));
    f->Click("cancelButton");
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    f->boxes.Expect(QMessageBox::Yes);
    f->Click("deleteButton");
    QCOMPARE(f->AccountCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Other programs

void TestEditorIntegrity::peerChangeDuringEdit_data() {
    QTest::addColumn<QByteArray>("column");
    QTest::addColumn<QByteArray>("value");  // as another program stores it
    QTest::newRow("permissions") << QByteArray("CLI") << QByteArray(Stored("NNNNN").c_str());
    QTest::newRow("sector") << QByteArray("setor") << QByteArray("GERENCIAL");
    QTest::newRow("sector, a trailing blank") << QByteArray("setor") << QByteArray("VENDAS ");
    QTest::newRow("login, other case") << QByteArray("USUARIO") << QByteArray("Beto");
    QTest::newRow("nickname") << QByteArray("apelido") << QByteArray("Betinho");
}

// Another program changes a column this window writes while the account is being changed:
// nothing is stored, the edit stays, and after Cancelar the window shows the account as the
// other program left it, so it can be changed again.
void TestEditorIntegrity::peerChangeDuringEdit() {
    QFETCH(QByteArray, column);
    QFETCH(QByteArray, value);
    f->Insert({"BETO", {{"CLI", "SSSSS"}}, "b", "2"});
    f->db.Exec("UPDATE setup_i SET setor = 'VENDAS', apelido = 'Beto'");
    QVERIFY(f->Show());
    f->Click("changeButton");
    f->db.Exec("UPDATE setup_i SET " + column.toStdString() + " = " + Hex(value.toStdString()));
    Type(Password(), u"nova"_s);
    SaveRefused(
        u"Esta conta foi alterada por outro programa enquanto era editada. Nada foi "
        u"gravado."_s);
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QCOMPARE(Password()->text(), u"NOVA"_s);
    QCOMPARE(StoredColumn(column.toStdString(), "2"), value.toStdString());
    QCOMPARE(StoredColumn("SENHA", "2"), Stored("b"));
    // Saving again changes nothing while the window holds the old account.
    SaveRefused(u"Esta conta foi alterada"_s);

    f->Click("cancelButton");
    QCOMPARE(f->Accounts().FieldByName(column.toStdString()).AsString(), value.toStdString());
    QCOMPARE(f->Box("cbxCliAcesso")->isChecked(), column != "CLI");
    f->Click("changeButton");
    Type(Password(), u"nova"_s);
    Save();
    QCOMPARE(StoredColumn("contrasenha", "2"), std::string("NOVA"));
    QCOMPARE(StoredColumn("setor", "2"), column == "setor" ? value.toStdString() : "VENDAS");
    QCOMPARE(StoredColumn("CLI", "2"), column == "CLI" ? value.toStdString() : Stored("SSSSS"));
    QCOMPARE(f->AccountCount(), 1);
}

QTEST_MAIN(TestEditorIntegrity)
#include "test_editor_integrity.moc"
