// Ordinary use must never change a stored byte it should not: keyboard habits, the sector box,
// pasted and long texts, the caption. Through the window on the private test server.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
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

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::desktop::BoxIcon;
using orvanel::desktop::ToCodePage;
using orvanel::test::EditorFixture;
using orvanel::test::Hex;
using orvanel::test::Stored;
using orvanel::test::Type;

class TestEditorIntegrity : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init() { f = std::make_unique<EditorFixture>(); }
    void cleanup() {
        if (f) {
            f->editor.reset();
            QCOMPARE(f->boxes.Pending(), 0);
        }
        f.reset();
    }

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

  private:
    EditorWindow& Editor() { return *f->editor; }
    QLineEdit* Password() { return f->Find<QLineEdit>(u"passwordEdit"_s); }
    QComboBox* Sector() { return f->Find<QComboBox>(u"sectorCombo"_s); }
    void Save();
    // One column of the only account with this employee code.
    std::optional<std::string> StoredColumn(const std::string& column, const std::string& code);

    std::unique_ptr<EditorFixture> f;
};

void TestEditorIntegrity::Save() {
    const std::size_t before = f->boxes.Shown().size();
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), before);
    QCOMPARE(Editor().accountsTable.State(), DataSetState::Browse);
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
    QCOMPARE(Editor().accountsTable.State(), DataSetState::Edit);
    Type(Password(), u"nova"_s);
    // A button's accelerator clicks it a moment later, as Windows animates the press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(Editor().accountsTable.State(), DataSetState::Browse);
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
    QCOMPARE(Editor().accountsTable.State(), adding ? DataSetState::Insert : DataSetState::Edit);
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

// Pasted or typed, a control character is refused; the box keeps what it had.
void TestEditorIntegrity::controlCharactersRefused() {
    QFETCH(QString, pasted);
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    Type(Password(), u"x"_s);
    Type(Sector()->lineEdit(), u"y"_s);
    QApplication::clipboard()->setText(pasted);
    for (QLineEdit* edit : {Password(), Sector()->lineEdit()}) {
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        Type(edit, pasted.mid(1, 1));
    }
    QCOMPARE(Password()->text(), u"X"_s);
    QCOMPARE(Sector()->currentText(), u"y"_s);
    Save();
    QCOMPARE(StoredColumn("contrasenha", "2"), std::string("X"));
    QCOMPARE(StoredColumn("SENHA", "2"), Stored("X"));
    QCOMPARE(StoredColumn("setor", "2"), std::string("y"));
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

QTEST_MAIN(TestEditorIntegrity)
#include "test_editor_integrity.moc"
