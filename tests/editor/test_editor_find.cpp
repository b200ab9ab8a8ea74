// The bar along the bottom of the editor window on the private test server: where the operator
// is among the accounts, and finding an account by part of its login or employee name.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>

#include "desktop/CodePage.h"
#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "rights/Catalogue.h"
#include "tests/editor/EditorFixture.h"

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::test::EditorFixture;
using orvanel::test::Hex;
using orvanel::test::Type;

namespace {

// Accounts in the window's order; each shows its own row number in the clients' flags, so the
// boxes tell which account is shown.
struct Held {
    const char* login;  // latin1
    const char* code;   // CODFUN
};
const Held kAccounts[] = {
    {"ANA PAULA", "1"},          //
    {"BETO", "2"},               //
    {"CAIXA01", "8"},            // JOÃO CONCEIÇÃO
    {"DONA", "9"},               // MARIA DO AÇAÍ
    {"JOS\xC9 APARECIDO", "7"},  // JOSÉ APARECIDO DA SILVA
    {"ZECA", "007"},             // the same employee, its code written by another program
};
constexpr int kHeld = static_cast<int>(std::size(kAccounts));

// CLI of account i (0-based): Acesso always, then position 2 + i % 4 ("Exclusão" is position 5).
std::string ClientsFlags(int i) {
    std::string flags = "SNNNN";
    flags[static_cast<std::size_t>(1 + i % 4)] = 'S';
    return flags;
}

const char* const kClientBoxes[] = {"cbxCliAcesso", "cbxCliInc", "cbxCliAtu", "cbxCliRel",
                                    "cbxCliexc"};

}  // namespace

class TestEditorFind : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init();
    void cleanup();

    void barBelowThePages();
    void positionWhileMoving();
    void positionAfterDeleteAndWhileEditing();
    void positionOfEmptyTable();
    void findsAsTyped_data();
    void findsAsTyped();
    void findGrowsWithEachKey();
    void nextMatchWraps();
    void noMatch();
    void disabledWhileEditing_data();
    void disabledWhileEditing();
    void escGivesFocusBack();
    void keyboardReachesFind();
    void findSeesSavedAndDeletedAccounts();

  private:
    EditorWindow& Editor() { return *f->editor; }
    QLineEdit* FindEdit() const { return f->Find<QLineEdit>(u"findEdit"_s); }
    QString Position() const { return f->Find<QLabel>(u"positionLabel"_s)->text(); }
    QString FindStatus() const { return f->Find<QLabel>(u"findStatusLabel"_s)->text(); }
    void InsertAccounts();
    // The current account as the window shows it: login, position and the clients' boxes.
    QString Shown() const;
    static QString Expected(int index);

    std::unique_ptr<EditorFixture> f;
};

void TestEditorFind::init() {
    f = std::make_unique<EditorFixture>();
    f->db.Exec(
        "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo, apelido) VALUES "
        "(8, " +
        Hex("JO\xC3O CONCEI\xC7\xC3O") + ", 'S', 'Jo'), (9, " + Hex("MARIA DO A\xC7\x41\xCD") +
        ", 'A', 'Ma')");
}

void TestEditorFind::cleanup() {
    if (f) {
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
        QVERIFY(!f->boxes.Unexpected());
    }
    f.reset();
}

void TestEditorFind::InsertAccounts() {
    for (int i = 0; i < kHeld; ++i) {
        f->Insert({kAccounts[i].login, {{"CLI", ClientsFlags(i)}}, "x", kAccounts[i].code});
    }
}

QString TestEditorFind::Shown() const {
    QString boxes;
    for (const char* name : kClientBoxes) boxes += f->Box(name)->isChecked() ? u'S' : u'N';
    return orvanel::desktop::FromCodePage(f->Accounts().FieldByName("USUARIO").AsString()) +
           u" | "_s + Position() + u" | "_s + boxes;
}

QString TestEditorFind::Expected(int index) {
    return orvanel::desktop::FromCodePage(kAccounts[index].login) + u" | "_s +
           u"Conta %1 de %2"_s.arg(index + 1).arg(kHeld) + u" | "_s +
           QString::fromLatin1(ClientsFlags(index));
}

// ---------------------------------------------------------------------------------------------

void TestEditorFind::barBelowThePages() {
    QVERIFY(f->Show());
    // The window grew by the bar; the declared widgets kept their places.
    QWidget* bar = f->Find(u"accountBar"_s);
    QWidget* pages = f->Find(u"mainPages"_s);
    QCOMPARE(pages->geometry(), QRect(0, 158, 605, 337));
    QCOMPARE(f->Find(u"headerGroup"_s)->geometry(), QRect(0, 32, 605, 126));
    QCOMPARE(bar->y(), 496);
    QCOMPARE(Editor().height(), 496 + bar->height());
    QCOMPARE(bar->width(), Editor().width());
    for (QWidget* child : bar->findChildren<QWidget*>()) {
        QVERIFY2(bar->rect().contains(child->geometry()), qPrintable(child->objectName()));
    }
    QCOMPARE(f->Find<QLabel>(u"findLabel"_s)->text(), u"&Localizar:"_s);
    QCOMPARE(f->Find<QPushButton>(u"copyButton"_s)->text(), u"&Copiar de…"_s);
}

void TestEditorFind::positionWhileMoving() {
    f->Insert({"ANA", {}, "a", "1"});
    f->Insert({"BETO", {}, "b", "2"});
    f->Insert({"CIDA", {}, "c", "1"});
    QVERIFY(f->Show());
    QCOMPARE(Position(), u"Conta 1 de 3"_s);
    f->Click("nextButton");
    QCOMPARE(Position(), u"Conta 2 de 3"_s);
    f->Click("lastButton");
    QCOMPARE(Position(), u"Conta 3 de 3"_s);
    f->Click("nextButton");
    QCOMPARE(Position(), u"Conta 3 de 3"_s);
    f->Click("priorButton");
    QCOMPARE(Position(), u"Conta 2 de 3"_s);
    f->Click("firstButton");
    QCOMPARE(Position(), u"Conta 1 de 3"_s);
}

void TestEditorFind::positionAfterDeleteAndWhileEditing() {
    f->Insert({"ANA", {}, "a", "1"});
    f->Insert({"BETO", {}, "b", "2"});
    f->Insert({"CIDA", {}, "c", "1"});
    QVERIFY(f->Show());
    f->Click("lastButton");
    f->boxes.Expect(QMessageBox::Yes);
    f->Click("deleteButton");
    QCOMPARE(Position(), u"Conta 2 de 2"_s);
    f->Click("firstButton");
    f->boxes.Expect(QMessageBox::Yes);
    f->Click("deleteButton");
    QCOMPARE(Position(), u"Conta 1 de 1"_s);
    // Nothing is counted while adding; a change stays on its account.
    f->Click("addButton");
    QCOMPARE(Position(), QString());
    f->Click("cancelButton");
    QCOMPARE(Position(), u"Conta 1 de 1"_s);
    f->Click("changeButton");
    QCOMPARE(Position(), u"Conta 1 de 1"_s);
    f->Click("cancelButton");
    f->boxes.Expect(QMessageBox::Yes);
    f->Click("deleteButton");
    QCOMPARE(Position(), u"Nenhuma conta"_s);
}

void TestEditorFind::positionOfEmptyTable() {
    QVERIFY(f->Show());
    QCOMPARE(Position(), u"Nenhuma conta"_s);
    // A change on an empty table adds a row: nothing counted.
    f->Click("changeButton");
    QCOMPARE(f->ShownMode(), DataSetState::Insert);
    QCOMPARE(Position(), QString());
    f->Click("cancelButton");
    QCOMPARE(Position(), u"Nenhuma conta"_s);
    // Nothing to find: the bar says so and nothing fails.
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    Type(FindEdit(), u"ana"_s);
    QCOMPARE(FindStatus(), u"Nada encontrado"_s);
}

void TestEditorFind::findsAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("found");
    QTest::newRow("part of a login") << u"paul"_s << 0;
    QTest::newRow("login in other case") << u"Beto"_s << 1;
    QTest::newRow("employee without accents") << u"joao"_s << 2;
    QTest::newRow("employee, middle of the name") << u"conceicao"_s << 2;
    QTest::newRow("employee, cedilla and acute") << u"acai"_s << 3;
    QTest::newRow("employee with its own accents") << u"AÇAÍ"_s << 3;
    QTest::newRow("login with an accent, typed without") << u"jose ap"_s << 4;
    QTest::newRow("accent typed, none stored") << u"dôna"_s << 3;
}

void TestEditorFind::findsAsTyped() {
    QFETCH(QString, text);
    QFETCH(int, found);
    InsertAccounts();
    QVERIFY(f->Show());
    f->Click("lastButton");  // finding starts from the top, not from the current account
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), FindEdit());
    Type(FindEdit(), text);
    QCOMPARE(Shown(), Expected(found));
    QCOMPARE(FindStatus(), QString());
}

void TestEditorFind::findGrowsWithEachKey() {
    InsertAccounts();
    QVERIFY(f->Show());
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    const std::pair<QString, int> steps[] = {{u"j"_s, 2}, {u"o"_s, 2}, {u"s"_s, 4}, {u"é"_s, 4}};
    for (const auto& [key, found] : steps) {
        Type(FindEdit(), key);
        QCOMPARE(Shown(), Expected(found));
    }
    QCOMPARE(FindEdit()->text(), u"josé"_s);
    FindEdit()->clear();
    Type(FindEdit(), u"d"_s);
    QCOMPARE(Shown(), Expected(3));
    Type(FindEdit(), u"a"_s);
    QCOMPARE(Shown(), Expected(4));
    // Erasing finds again from the top.
    QTest::keyClick(FindEdit(), Qt::Key_Backspace);
    QCOMPARE(Shown(), Expected(3));
}

void TestEditorFind::nextMatchWraps() {
    InsertAccounts();
    QVERIFY(f->Show());
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    Type(FindEdit(), u"a"_s);
    QCOMPARE(Shown(), Expected(0));
    // Enter and F3 go on from the current account and wrap after the last.
    const int next[] = {2, 3, 4, 5, 0, 2};
    bool enter = true;
    for (const int index : next) {
        QTest::keyClick(FindEdit(), enter ? Qt::Key_Return : Qt::Key_F3);
        enter = !enter;
        QCOMPARE(Shown(), Expected(index));
    }
    // From an account moved to by hand.
    f->Click("nextButton");
    QCOMPARE(Shown(), Expected(3));
    QTest::keyClick(FindEdit(), Qt::Key_F3);
    QCOMPARE(Shown(), Expected(4));
    // The employee's code written with zeros is the same employee.
    QTest::keyClick(FindEdit(), Qt::Key_A, Qt::ControlModifier);
    Type(FindEdit(), u"silva"_s);
    QCOMPARE(Shown(), Expected(4));
    QTest::keyClick(FindEdit(), Qt::Key_Return);
    QCOMPARE(Shown(), Expected(5));
    QTest::keyClick(FindEdit(), Qt::Key_Return);
    QCOMPARE(Shown(), Expected(4));
    // A single match stays where it is.
    QTest::keyClick(FindEdit(), Qt::Key_A, Qt::ControlModifier);
    Type(FindEdit(), u"beto"_s);
    QCOMPARE(Shown(), Expected(1));
    QTest::keyClick(FindEdit(), Qt::Key_Return);
    QCOMPARE(Shown(), Expected(1));
}

void TestEditorFind::noMatch() {
    InsertAccounts();
    QVERIFY(f->Show());
    f->Click("nextButton");
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    Type(FindEdit(), u"beta"_s);
    QCOMPARE(FindStatus(), u"Nada encontrado"_s);
    QCOMPARE(Shown(), Expected(1));  // "bet" found BETO; "beta" leaves it there
    QTest::keyClick(FindEdit(), Qt::Key_F3);
    QCOMPARE(FindStatus(), u"Nada encontrado"_s);
    QCOMPARE(Shown(), Expected(1));
    QVERIFY(f->boxes.Shown().empty());
    QTest::keyClick(FindEdit(), Qt::Key_Backspace);
    QCOMPARE(FindStatus(), QString());
    QCOMPARE(Shown(), Expected(1));
    // An empty text finds nothing and says nothing.
    FindEdit()->selectAll();
    QTest::keyClick(FindEdit(), Qt::Key_Delete);
    QCOMPARE(FindStatus(), QString());
    QCOMPARE(Shown(), Expected(1));
}

void TestEditorFind::disabledWhileEditing_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("adding") << u"addButton"_s;
    QTest::newRow("changing") << u"changeButton"_s;
}

void TestEditorFind::disabledWhileEditing() {
    QFETCH(QString, mode);
    InsertAccounts();
    QVERIFY(f->Show());
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    Type(FindEdit(), u"beto"_s);
    QCOMPARE(Shown(), Expected(1));
    auto* copy = f->Find<QPushButton>(u"copyButton"_s);
    QVERIFY(!copy->isEnabled());
    f->Click(qPrintable(mode));
    QVERIFY(!FindEdit()->isEnabled());
    QVERIFY(copy->isEnabled());
    QVERIFY(QApplication::focusWidget() != FindEdit());
    // Neither the keys of the find nor typing reach it.
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(QApplication::focusWidget() != FindEdit());
    QTest::keyClick(&Editor(), Qt::Key_L, Qt::AltModifier);
    QVERIFY(QApplication::focusWidget() != FindEdit());
    QTest::keyClick(&Editor(), Qt::Key_F3);
    QCOMPARE(f->ShownMode(), mode == u"addButton"_s ? DataSetState::Insert : DataSetState::Edit);
    f->Click("cancelButton");
    QVERIFY(FindEdit()->isEnabled());
    QVERIFY(!copy->isEnabled());
    QCOMPARE(Shown(), Expected(1));
    QTest::keyClick(FindEdit(), Qt::Key_F3);
    QCOMPARE(Shown(), Expected(1));
}

void TestEditorFind::escGivesFocusBack() {
    InsertAccounts();
    QVERIFY(f->Show());
    auto* pageTabs = f->Find<QTabWidget>(u"modulePages"_s)->tabBar();
    pageTabs->setFocus();
    QCOMPARE(QApplication::focusWidget(), pageTabs);
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), FindEdit());
    Type(FindEdit(), u"dona"_s);
    QTest::keyClick(FindEdit(), Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), pageTabs);
    QCOMPARE(Shown(), Expected(3));
    // With nothing focused before, the window itself takes the keys again.
    QApplication::focusWidget()->clearFocus();
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), FindEdit());
    QTest::keyClick(FindEdit(), Qt::Key_Escape);
    QVERIFY(QApplication::focusWidget() != FindEdit());
    // Ctrl+F again selects the text, so typing replaces it.
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    Type(FindEdit(), u"ana"_s);
    QCOMPARE(FindEdit()->text(), u"ana"_s);
    QCOMPARE(Shown(), Expected(0));
}

void TestEditorFind::keyboardReachesFind() {
    InsertAccounts();
    QVERIFY(f->Show());
    QTest::keyClick(&Editor(), Qt::Key_L, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), FindEdit());
    Type(FindEdit(), u"caixa"_s);
    QCOMPARE(Shown(), Expected(2));
    QTest::keyClick(FindEdit(), Qt::Key_Q, Qt::AltModifier);  // an Alt chord types nothing
    QCOMPARE(FindEdit()->text(), u"caixa"_s);
    // F3 works wherever the focus is in the window.
    QTest::keyClick(FindEdit(), Qt::Key_Escape);
    FindEdit()->setText(u"a"_s);
    QTest::keyClick(&Editor(), Qt::Key_F3);
    QCOMPARE(Shown(), Expected(3));
    // Tab leaves the find box; Shift+Tab comes back to it.
    FindEdit()->setFocus();
    QTest::keyClick(FindEdit(), Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    QVERIFY(next != FindEdit());
    QTest::keyClick(next, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), FindEdit());
}

void TestEditorFind::findSeesSavedAndDeletedAccounts() {
    InsertAccounts();
    QVERIFY(f->Show());
    QTest::keyClick(&Editor(), Qt::Key_F, Qt::ControlModifier);
    Type(FindEdit(), u"caixa"_s);
    QCOMPARE(Shown(), Expected(2));
    f->boxes.Expect(QMessageBox::Yes);
    f->Click("deleteButton");
    // The held rows changed: the deleted account is no longer found, the others are.
    FindEdit()->setFocus();
    FindEdit()->selectAll();
    Type(FindEdit(), u"caixa"_s);
    QCOMPARE(FindStatus(), u"Nada encontrado"_s);
    FindEdit()->selectAll();
    Type(FindEdit(), u"zeca"_s);
    QCOMPARE(f->Accounts().FieldByName("USUARIO").AsString(), std::string("ZECA"));
    QCOMPARE(Position(), u"Conta 5 de 5"_s);
    // Another program's account, read by Atualizar.
    f->Insert({"ZULEIDE", {}, "z", "1"});
    f->Click("reloadButton");
    FindEdit()->selectAll();
    Type(FindEdit(), u"zule"_s);
    QCOMPARE(f->Accounts().FieldByName("USUARIO").AsString(), std::string("ZULEIDE"));
    QCOMPARE(Position(), u"Conta 6 de 6"_s);
}

QTEST_MAIN(TestEditorFind)
#include "test_editor_find.moc"
