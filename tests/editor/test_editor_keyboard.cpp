// A day's work from the keyboard: keys that move between accounts, where the focus goes when an
// edit starts, a group's accelerator from every page, disabled entries that stay readable,
// Atualizar reading the employees again, and the bar saying what each command did.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <string>

#include "desktop/CodePage.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/EditorTestCase.h"
#include "tests/report/ReportWindowFixture.h"

using namespace Qt::StringLiterals;
using orvanel::test::Stored;
using orvanel::test::Type;

namespace {

// WCAG's relative luminance of a colour.
double Luminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a grab of an entry shows inside its border: the colour of its background (the pixel at
// its inner left edge) and of its text (the pixel farthest from the background).
struct EntryLook {
    QColor background;
    QColor text;
    QColor border;
};

EntryLook LookOf(QWidget* entry) {
    QApplication::processEvents();
    const QImage image = entry->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EntryLook look;
    look.border = image.pixelColor(0, image.height() / 2);
    look.background = image.pixelColor(1, image.height() / 2);
    double farthest = 1.0;
    // The arrow of a combo box is not text: its rightmost 20 pixels are left out.
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = 2; x < image.width() - 20; ++x) {
            const QColor c = image.pixelColor(x, y);
            const double contrast = Contrast(c, look.background);
            if (contrast > farthest) {
                farthest = contrast;
                look.text = c;
            }
        }
    }
    return look;
}

}  // namespace

class TestEditorKeyboard : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase_data() { AddSchemaRows(); }
    void moveKeys_data();
    void moveKeys();
    void moveKeysInertWhileEditing();
    void focusWhereTheWorkIs();
    void groupAcceleratorFromAnyPage();
    void disabledEntriesStayReadable();
    void reloadReadsTheEmployeesAgain();
    void barNamesWhatSaveAndDeleteDid();
    void findEmptiedWhenAnEditEnds();

  private:
    // Four accounts, the window shown and active.
    bool ShowAccounts();
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    QString Position() const { return f->Find<QLabel>(u"positionLabel"_s)->text(); }
    QString Login() const { return f->Find<QLineEdit>(u"loginEdit"_s)->text(); }
    // The bar's message, whole (a long one is shown cut, ending in "…").
    QString Message() const { return f->Find<QLabel>(u"messageLabel"_s)->toolTip(); }
    QString MessageShown() const { return f->Find<QLabel>(u"messageLabel"_s)->text(); }
    bool Editing() const { return f->Find(u"saveToolBar"_s)->isVisible(); }
    // The flags stored in one column of the account where selects, read back in plain text.
    std::string StoredPlain(const std::string& where, const std::string& column);
};

bool TestEditorKeyboard::ShowAccounts() {
    f->Insert({"ANA PAULA", {{"CLI", "SSNSS"}, {"FOR_", "SNSN"}}, "ana", "1"});
    f->Insert({"BETO", {{"CLI", "SNNNN"}}, "beto", "2"});
    f->Insert({"CARLA", {{"UTI", "SSSSSS"}}, "carla", "1"});
    f->Insert({"DAVI", {}, "davi", "2"});
    return f->Show();
}

void TestEditorKeyboard::Press(Qt::Key key, Qt::KeyboardModifiers modifiers) const {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : f->editor.get(), key, modifiers);
}

std::string TestEditorKeyboard::StoredPlain(const std::string& where, const std::string& column) {
    const auto row = f->Row(where);
    const auto value = row.find(column);
    if (value == row.end() || !value->second) return "(no row)";
    return orvanel::rights::ScrambleText(*value->second, orvanel::test::kKeys);
}

void TestEditorKeyboard::moveKeys_data() {
    QTest::addColumn<int>("start");  // the account shown first, moved to with "Próximo"
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Ctrl+PgDn") << 1 << int(Qt::Key_PageDown) << u"nextButton"_s << u"BETO"_s;
    QTest::newRow("Ctrl+PgUp") << 3 << int(Qt::Key_PageUp) << u"priorButton"_s << u"BETO"_s;
    QTest::newRow("Ctrl+Home") << 3 << int(Qt::Key_Home) << u"firstButton"_s << u"ANA PAULA"_s;
    QTest::newRow("Ctrl+End") << 2 << int(Qt::Key_End) << u"lastButton"_s << u"DAVI"_s;
    QTest::newRow("Ctrl+PgDn on the last")
        << 4 << int(Qt::Key_PageDown) << u"nextButton"_s << u"DAVI"_s;
}

// Each key moves as its button does, and its button's tool tip names it.
void TestEditorKeyboard::moveKeys() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(QString, shown);
    QVERIFY(ShowAccounts());
    const auto goToStart = [&] {
        f->Click("firstButton");
        for (int i = 1; i < start; ++i) f->Click("nextButton");
        QCOMPARE(Position(), u"Conta %1 de 4"_s.arg(start));
    };
    goToStart();
    Press(Qt::Key(key), Qt::ControlModifier);
    QTRY_COMPARE(Login(), shown);
    const QString byKey = Position();
    goToStart();
    f->Click(button.toLatin1().constData());
    QCOMPARE(Login(), shown);
    QCOMPARE(Position(), byKey);
    // From the find box too.
    goToStart();
    QTest::keyClick(f->editor.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"findEdit"_s);
    Press(Qt::Key(key), Qt::ControlModifier);
    QTRY_COMPARE(Login(), shown);
    QCOMPARE(Position(), byKey);
    const QString keyName = QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key)))
                                .toString(QKeySequence::PortableText)
                                .replace(u"PgDown"_s, u"PgDn"_s);
    QVERIFY2(f->Find<QToolButton>(button)->toolTip().endsWith(u" ("_s + keyName + u")"_s),
             qPrintable(f->Find<QToolButton>(button)->toolTip()));
}

// While an account is added or changed the keys move nothing: they are the entries' own.
void TestEditorKeyboard::moveKeysInertWhileEditing() {
    QVERIFY(ShowAccounts());
    f->Click("nextButton");
    QTest::keyClick(f->editor.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(Editing());
    auto* password = f->Find<QLineEdit>(u"passwordEdit"_s);
    QCOMPARE(QApplication::focusWidget(), password);
    Type(password, u"nova"_s);
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
        Press(key, Qt::ControlModifier);
        QTest::qWait(150);  // a button's accelerator clicks 100 ms later
        QCOMPARE(Login(), u"BETO"_s);
        QVERIFY(Editing());
    }
    QCOMPARE(password->text(), u"NOVA"_s);
    QTest::keyClick(f->editor.get(), Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(!Editing());
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    QTRY_COMPARE(Login(), u"CARLA"_s);
}

void TestEditorKeyboard::focusWhereTheWorkIs() {
    QVERIFY(ShowAccounts());
    QTest::keyClick(f->editor.get(), Qt::Key_I, Qt::AltModifier);
    auto* employee = f->Find<QComboBox>(u"employeeCombo"_s);
    QTRY_COMPARE(QApplication::focusWidget(), employee);
    // The arrow keys pick an employee at once.
    Press(Qt::Key_Down);
    QVERIFY(!employee->currentText().isEmpty());
    QTest::keyClick(f->editor.get(), Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(!Editing());
    QTest::keyClick(f->editor.get(), Qt::Key_A, Qt::AltModifier);
    auto* password = f->Find<QLineEdit>(u"passwordEdit"_s);
    QTRY_COMPARE(QApplication::focusWidget(), password);
    Type(password, u"x"_s);
    QCOMPARE(password->text(), u"X"_s);
}

void TestEditorKeyboard::groupAcceleratorFromAnyPage() {
    QVERIFY(ShowAccounts());
    auto* mainPages = f->Find<QTabWidget>(u"mainPages"_s);
    auto* modulePages = f->Find<QTabWidget>(u"modulePages"_s);
    QCheckBox* access = f->Box("cbxForAcesso");
    // Browsing, the page is shown; the disabled panel takes no focus.
    modulePages->setCurrentIndex(2);
    QTest::keyClick(f->editor.get(), Qt::Key_O, Qt::AltModifier);
    QCOMPARE(modulePages->currentWidget()->objectName(), u"modulesSheet1"_s);
    QVERIFY(!access->hasFocus());
    QTest::keyClick(f->editor.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(Editing());
    struct From {
        int main;
        int modules;
    };
    // Page 3, "Senhas de Liberação" over page 4, and page 1 itself, twice (where the group's own
    // accelerator and the window's both match).
    for (const From from : {From{0, 2}, From{1, 3}, From{0, 0}, From{0, 0}}) {
        mainPages->setCurrentIndex(from.main);
        modulePages->setCurrentIndex(from.modules);
        f->Find(u"passwordEdit"_s)->setFocus();
        Press(Qt::Key_O, Qt::AltModifier);
        QCOMPARE(mainPages->currentWidget()->objectName(), u"modulesPage"_s);
        QCOMPARE(modulePages->currentWidget()->objectName(), u"modulesSheet1"_s);
        QTRY_COMPARE(QApplication::focusWidget(), access);
    }
    // The box it went to is the one Space then toggles.
    const bool before = access->isChecked();
    Press(Qt::Key_Space);
    QCOMPARE(access->isChecked(), !before);
}

// A disabled entry shows its text at a contrast of at least 4.5:1 and still looks disabled.
void TestEditorKeyboard::disabledEntriesStayReadable() {
    f->Insert({"ANA PAULA", {}, "ana", "1"});
    f->db.Exec("UPDATE setup_i SET setor = 'OPERACIONAL'");
    QVERIFY(f->Show());
    auto* login = f->Find<QLineEdit>(u"loginEdit"_s);
    auto* sector = f->Find<QComboBox>(u"sectorCombo"_s);
    auto* find = f->Find<QLineEdit>(u"findEdit"_s);
    QTest::keyClick(f->editor.get(), Qt::Key_F, Qt::ControlModifier);
    Type(find, u"ana"_s);
    // Browsing, the panel is disabled and its entries are drawn as enabled.
    const EntryLook loginBrowsing = LookOf(login);
    const EntryLook sectorBrowsing = LookOf(sector);
    const EntryLook findBrowsing = LookOf(find);
    QVERIFY2(Contrast(sectorBrowsing.text, sectorBrowsing.background) >= 4.5,
             qPrintable(sectorBrowsing.text.name()));
    // Altera disables the login box for the rest of the run.
    QTest::keyClick(f->editor.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(Editing());
    QVERIFY(!login->isEnabled());
    // A combo box disabled on its own draws the same way.
    sector->setEnabled(false);
    // The find box is disabled while an account is being changed.
    QVERIFY(!find->isEnabled());
    for (QWidget* entry : std::initializer_list<QWidget*>{login, sector, find}) {
        const EntryLook disabled = LookOf(entry);
        const EntryLook& enabled = entry == login    ? loginBrowsing
                                   : entry == sector ? sectorBrowsing
                                                     : findBrowsing;
        const QString name = entry->objectName();
        const double contrast = Contrast(disabled.text, disabled.background);
        QVERIFY2(contrast >= 4.5, qPrintable(name + u": "_s + QString::number(contrast)));
        // Grey, not the black of an enabled entry, on a grey border.
        QVERIFY2(Contrast(disabled.text, enabled.text) > 1.5,
                 qPrintable(name + u": "_s + disabled.text.name()));
        QVERIFY2(disabled.border != enabled.border, qPrintable(name));
    }
    sector->setEnabled(true);
    QTest::keyClick(f->editor.get(), Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(!Editing());
    // Cancelled, the login box stays disabled and readable.
    QVERIFY(!login->isEnabled());
    const EntryLook after = LookOf(login);
    QVERIFY(Contrast(after.text, after.background) >= 4.5);
}

// Another program adds, renames and deactivates employees: Atualizar shows them at once and
// keeps the account on screen; the report names the employees as they are now.
void TestEditorKeyboard::reloadReadsTheEmployeesAgain() {
    QVERIFY(ShowAccounts());
    f->Click("nextButton");
    f->Click("nextButton");
    QCOMPARE(Login(), u"CARLA"_s);
    f->db.Exec(
        "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo) "
        "VALUES (20, 'ZULMIRA COSTA', 'S')");
    f->db.Exec(
        "UPDATE Funcionario SET nomefuncionario = 'ANA PAULA SOUZA' WHERE "
        "codigofuncionario = 1");
    f->db.Exec("UPDATE Funcionario SET ativo = 'N' WHERE codigofuncionario = 2");
    QTest::keyClick(f->editor.get(), Qt::Key_T, Qt::AltModifier);
    auto* employee = f->Find<QComboBox>(u"employeeCombo"_s);
    QTRY_VERIFY(employee->findText(u"ZULMIRA COSTA"_s) >= 0);
    QCOMPARE(Login(), u"CARLA"_s);
    QCOMPARE(Position(), u"Conta 3 de 4"_s);
    QVERIFY(employee->findText(u"ANA PAULA SOUZA"_s) >= 0);
    QCOMPARE(employee->findText(u"ANA PAULA"_s), -1);
    QCOMPARE(employee->findText(u"BETO"_s), -1);
    // An addition picks among them.
    QTest::keyClick(f->editor.get(), Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(Editing());
    QVERIFY(employee->findText(u"ZULMIRA COSTA"_s) >= 0);
    QTest::keyClick(f->editor.get(), Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(!Editing());

    orvanel::report::ReportWindow* report = orvanel::test::OpenReport(*f);
    QVERIFY(report != nullptr);
    auto* accounts = report->findChild<QTreeView*>(u"accountView"_s);
    QVERIFY(accounts != nullptr);
    QAbstractItemModel* model = accounts->model();
    QStringList employees;
    for (int row = 0; row < model->rowCount(); ++row) {
        employees << model->index(row, 1).data().toString();
    }
    QVERIFY2(employees.count(u"ANA PAULA SOUZA"_s) == 2, qPrintable(employees.join(u'|')));
    QVERIFY2(!employees.contains(u"ANA PAULA"_s), qPrintable(employees.join(u'|')));
    report->close();
}

void TestEditorKeyboard::barNamesWhatSaveAndDeleteDid() {
    QVERIFY(ShowAccounts());
    auto* find = f->Find<QLineEdit>(u"findEdit"_s);
    auto* message = f->Find<QLabel>(u"messageLabel"_s);
    QVERIFY(message->isHidden());
    // A change of three flags: Clientes' Exclusão refused (its last position), Fornecedores'
    // Acesso refused (the others keep theirs while changing) and Filiais' Acesso granted.
    QTest::keyClick(f->editor.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(Editing());
    Type(QApplication::focusWidget(), u"nova"_s);
    for (const char* box : {"cbxCliexc", "cbxForAcesso", "cbxFilAcesso"}) {
        QTest::mouseClick(f->Box(box), Qt::LeftButton);
    }
    QTest::keyClick(f->editor.get(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!Editing());
    QTRY_COMPARE(Message(), u"Conta ANA PAULA gravada (3 permissões alteradas)"_s);
    QTRY_COMPARE(MessageShown(), Message());
    QCOMPARE(StoredPlain("USUARIO = 'ANA PAULA'", "CLI"), std::string("SSNSN"));
    QCOMPARE(StoredPlain("USUARIO = 'ANA PAULA'", "FOR_"), std::string("NNSN"));
    QCOMPARE(StoredPlain("USUARIO = 'ANA PAULA'", "FIL"), std::string("SNN"));
    // The message stands where the find was, until the next command.
    QVERIFY(message->isVisible());
    QVERIFY(find->isHidden());
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    QTRY_COMPARE(Login(), u"BETO"_s);
    QVERIFY(message->isHidden());
    QVERIFY(find->isVisible());

    // A change that changes no flag says so.
    QTest::keyClick(f->editor.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(Editing());
    Type(QApplication::focusWidget(), u"b"_s);
    QTest::keyClick(f->editor.get(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(Message(), u"Conta BETO gravada (nenhuma permissão alterada)"_s);
    // The find's accelerators clear the message and give the find box the focus.
    QTest::keyClick(f->editor.get(), Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), find);
    QVERIFY(message->isHidden());

    // A deletion, answered Yes, names the account deleted.
    f->boxes.Expect(QMessageBox::Yes);
    QTest::keyClick(f->editor.get(), Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(Message(), u"Conta BETO excluída"_s);
    QCOMPARE(f->AccountCount(), 3);
    QVERIFY(f->Row("USUARIO = 'BETO'").empty());
    // Answered No, nothing is deleted and the bar says nothing.
    f->boxes.Expect(QMessageBox::No);
    QTest::keyClick(f->editor.get(), Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(f->boxes.Pending(), 0);
    QTRY_VERIFY(message->isHidden());
    QCOMPARE(f->AccountCount(), 3);
}

void TestEditorKeyboard::findEmptiedWhenAnEditEnds() {
    QVERIFY(ShowAccounts());
    auto* find = f->Find<QLineEdit>(u"findEdit"_s);
    QTest::keyClick(f->editor.get(), Qt::Key_F, Qt::ControlModifier);
    Type(find, u"car"_s);
    QTRY_COMPARE(Login(), u"CARLA"_s);
    // Cancelled.
    QTest::keyClick(f->editor.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(Editing());
    QTest::keyClick(f->editor.get(), Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(!Editing());
    QCOMPARE(find->text(), QString());
    QCOMPARE(Login(), u"CARLA"_s);
    // Saved.
    QTest::keyClick(f->editor.get(), Qt::Key_F, Qt::ControlModifier);
    Type(find, u"dav"_s);
    QTRY_COMPARE(Login(), u"DAVI"_s);
    QTest::keyClick(f->editor.get(), Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(Editing());
    f->PickEmployee(u"JOSÉ APARECIDO DA SILVA"_s);
    Type(f->Find(u"passwordEdit"_s), u"jose"_s);
    QTest::keyClick(f->editor.get(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!Editing());
    QCOMPARE(find->text(), QString());
    QTRY_COMPARE(Message(), u"Conta JOSÉ APARECIDO gravada (103 permissões concedidas)"_s);
    // Too long for its place, it is shown cut.
    QTRY_VERIFY(MessageShown().endsWith(u'…'));
    QVERIFY(Message().startsWith(MessageShown().chopped(1)));
    QCOMPARE(StoredPlain("CODFUN = '7'", "UTI"), std::string("SSSSSS"));
    // The new account is the one shown; deleted, the bar names it as it was stored.
    f->boxes.Expect(QMessageBox::Yes);
    QTest::keyClick(f->editor.get(), Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(Message(), u"Conta JOSÉ APARECIDO excluída"_s);
    QVERIFY(f->Row("CODFUN = '7'").empty());
    QCOMPARE(f->AccountCount(), 4);
}

QTEST_MAIN(TestEditorKeyboard)
#include "test_editor_keyboard.moc"
