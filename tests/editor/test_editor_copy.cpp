// Copying another account's permissions into the account being added or changed, through the
// editor window and its copy window on the private test server, then saving as usual.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/CodePage.h"
#include "desktop/Fonts.h"
#include "editor/CopyPermissionsDialog.h"
#include "editor/EditorWindow.h"
#include "rights/Catalogue.h"
#include "tests/editor/EditorFixture.h"

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::editor::CopyPermissionsDialog;
using orvanel::test::EditorFixture;
using orvanel::test::Stored;
using orvanel::test::Type;

namespace {

// The account copied from: strings shorter and longer than their modules, a lower-case "s",
// an empty column, columns never written, and modules whose access is refused while other
// flags are granted (what the cascade of an addition would otherwise clear).
const std::vector<std::pair<std::string, std::string>> kModelRights = {
    {"CLI", "SSNS"},  {"FOR_", "SNSSSSSS"}, {"FUN", "sSNNS"}, {"DEP", ""},
    {"FIL", "NSS"},   {"REC", "NSNSS"},     {"ORC", "SNNNS"}, {"PRO", "SSSSS"},
    {"CHQ", "NNNNS"}, {"RFS", "SNSNS"},     {"UTI", "NSNSNS"}};

// The plain string Orvanel writes for a module from a stored plain string: n flags, "S" only
// where the stored one grants the position.
std::string Rebuilt(const orvanel::rights::Module& module, const std::string& plain) {
    std::string flags;
    for (int p = 1; p <= module.n; ++p) {
        flags += orvanel::rights::FlagIsSet(plain, p) ? 'S' : 'N';
    }
    return flags;
}

std::string ModelPlain(std::string_view column) {
    for (const auto& [name, plain] : kModelRights) {
        if (name == column) return plain;
    }
    return {};
}

}  // namespace

class TestEditorCopy : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init();
    void cleanup();

    void copyDuringAddition();
    void copyDuringChange();
    void escapeChangesNothing();
    void pickWithDoubleClickAndArrows();
    void listShowsTheHeldAccounts();
    void copyDisabledWhileBrowsing();
    void nothingFoundCopiesNothing();
    void findKeysMoveThroughTheList();
    void copiedAdditionBehavesAsSetByHand();
    void barCountsTheDifferences();

  private:
    EditorWindow& Editor() { return *f->editor; }
    // Opens the copy window with Alt+C and runs act on it while it is open; the window is
    // cancelled afterwards if act left it open. False when no copy window opened.
    bool WithCopyWindow(const std::function<void(CopyPermissionsDialog&)>& act);
    // Types text in the copy window's find box and presses key there.
    static void FindAndPress(CopyPermissionsDialog& dialog, const QString& text, Qt::Key key);
    // The checked and enabled state of every box, by name.
    std::map<QString, std::pair<bool, bool>> BoxStates() const;
    // Every box shows the model account's flag at its position, and is enabled; with the
    // cascade of an addition, a module whose access the model refuses shows its other boxes
    // cleared and greyed instead.
    void ExpectModelFlags(bool cascade = false);
    // Sets every box to the model's flag by clicking it, in position order, as an operator does.
    void SetModelFlagsByHand();
    // The 24 stored strings of one account.
    std::map<std::string, std::string> StoredStrings(const std::string& where);
    void ExpectStoredAsModel(const std::string& where, bool cascade = false);

    std::unique_ptr<EditorFixture> f;
};

void TestEditorCopy::init() {
    f = std::make_unique<EditorFixture>();
    f->Insert({"ALVO", {{"CLI", "SSSSS"}, {"CHQ", "SSSSS"}}, "alvo", "2"});
    f->Insert({"MODELO", kModelRights, "modelo", "1"});
}

void TestEditorCopy::cleanup() {
    if (f) {
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
        QVERIFY(!f->boxes.Unexpected());
    }
    f.reset();
}

bool TestEditorCopy::WithCopyWindow(const std::function<void(CopyPermissionsDialog&)>& act) {
    bool opened = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CopyPermissionsDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll.stop();
        opened = true;
        // The offscreen platform has no window manager to activate the new window.
        dialog->activateWindow();
        if (QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; })) {
            act(*dialog);
        }
        if (dialog->isVisible()) dialog->reject();
    });
    poll.start();
    QTest::keyClick(&Editor(), Qt::Key_C, Qt::AltModifier);
    // Alt+C returns once the modal window is closed; give a late one the time to open.
    if (!opened) QTest::qWait(200);
    poll.stop();
    // As a window manager does, the editor is active again once the copy window is gone.
    Editor().activateWindow();
    return QTest::qWaitFor([this] { return QApplication::activeWindow() == &Editor(); }) && opened;
}

void TestEditorCopy::FindAndPress(CopyPermissionsDialog& dialog, const QString& text, Qt::Key key) {
    auto* find = dialog.findChild<QLineEdit*>(u"findEdit"_s);
    QVERIFY(find != nullptr);
    QCOMPARE(QApplication::focusWidget(), find);
    Type(find, text);
    QTest::keyClick(find, key);
}

std::map<QString, std::pair<bool, bool>> TestEditorCopy::BoxStates() const {
    std::map<QString, std::pair<bool, bool>> states;
    for (const QCheckBox* box : f->editor->findChildren<QCheckBox*>()) {
        states[box->objectName()] = {box->isChecked(), box->isEnabled()};
    }
    return states;
}

void TestEditorCopy::ExpectModelFlags(bool cascade) {
    for (const auto& module : orvanel::rights::Catalogue()) {
        const std::string plain = ModelPlain(module.column);
        const bool refused =
            cascade && module.hasAccessBox && !orvanel::rights::FlagIsSet(plain, 1);
        for (int p = 1; p <= module.n; ++p) {
            const QCheckBox* box = f->Box(module.flags[static_cast<std::size_t>(p - 1)].box);
            const bool dependent = p > 1 && refused;
            QVERIFY2(box->isChecked() == (!dependent && orvanel::rights::FlagIsSet(plain, p)),
                     qPrintable(box->objectName()));
            QVERIFY2(box->isEnabled() == !dependent, qPrintable(box->objectName()));
        }
    }
}

void TestEditorCopy::SetModelFlagsByHand() {
    for (const auto& module : orvanel::rights::Catalogue()) {
        const std::string plain = ModelPlain(module.column);
        for (int p = 1; p <= module.n; ++p) {
            QCheckBox* box = f->Box(module.flags[static_cast<std::size_t>(p - 1)].box);
            if (box->isChecked() != orvanel::rights::FlagIsSet(plain, p)) {
                QTest::mouseClick(box, Qt::LeftButton);
            }
        }
    }
}

std::map<std::string, std::string> TestEditorCopy::StoredStrings(const std::string& where) {
    std::string columns;
    for (const auto& module : orvanel::rights::Catalogue()) {
        columns += (columns.empty() ? "" : ", ") + std::string(module.column);
    }
    const auto rows = f->db.Rows("SELECT " + columns + " FROM setup_i WHERE " + where);
    std::map<std::string, std::string> strings;
    if (rows.size() != 1) return strings;
    std::size_t i = 0;
    for (const auto& module : orvanel::rights::Catalogue()) {
        strings[std::string(module.column)] = rows[0][i++].value_or("(null)");
    }
    return strings;
}

void TestEditorCopy::ExpectStoredAsModel(const std::string& where, bool cascade) {
    const auto strings = StoredStrings(where);
    QCOMPARE(strings.size(), orvanel::rights::Catalogue().size());
    for (const auto& module : orvanel::rights::Catalogue()) {
        std::string plain = ModelPlain(module.column);
        if (cascade && module.hasAccessBox && !orvanel::rights::FlagIsSet(plain, 1)) plain = "";
        const std::string expected = Stored(Rebuilt(module, plain));
        QVERIFY2(strings.at(std::string(module.column)) == expected,
                 std::string(module.column).c_str());
    }
}

// ---------------------------------------------------------------------------------------------

void TestEditorCopy::copyDuringAddition() {
    QVERIFY(f->Show());
    f->Click("addButton");
    f->PickEmployee(u"JOSÉ APARECIDO DA SILVA"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova1"_s);
    Type(f->Find<QComboBox>(u"sectorCombo"_s)->lineEdit(), u"VENDAS"_s);
    // The cascade has greyed the clients' boxes; the model grants their access, so the copy
    // enables them again, and greys those of the modules whose access it refuses.
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    QVERIFY(!f->Box("cbxCliInc")->isEnabled());
    QVERIFY(WithCopyWindow(
        [](CopyPermissionsDialog& dialog) { FindAndPress(dialog, u"model"_s, Qt::Key_Return); }));
    ExpectModelFlags(true);
    if (QTest::currentTestFailed()) return;
    // The login panel is as the operator left it.
    QCOMPARE(f->ShownMode(), DataSetState::Insert);
    QCOMPARE(f->Find<QComboBox>(u"employeeCombo"_s)->currentText(), u"JOSÉ APARECIDO DA SILVA"_s);
    QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), u"NOVA1"_s);
    QCOMPARE(f->Find<QComboBox>(u"sectorCombo"_s)->currentText(), u"VENDAS"_s);

    f->Click("saveButton");
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    ExpectStoredAsModel("CODFUN = '7'", true);
    const auto row = f->db.Rows("SELECT CODFUN, SENHA, setor FROM setup_i WHERE CODFUN = '7'");
    QCOMPARE(row.size(), std::size_t{1});
    QCOMPARE(row[0][0], std::optional<std::string>("7"));
    QCOMPARE(row[0][1], std::optional<std::string>(Stored("NOVA1")));
    QCOMPARE(row[0][2], std::optional<std::string>("VENDAS"));
    // The source account is untouched.
    const auto model = StoredStrings("USUARIO = 'MODELO'");
    QCOMPARE(model.at("FOR_"), Stored("SNSSSSSS"));
    QCOMPARE(f->AccountCount(), 3);
}

void TestEditorCopy::copyDuringChange() {
    QVERIFY(f->Show());
    QCOMPARE(f->Accounts().FieldByName("USUARIO").AsString(), std::string("ALVO"));
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"troca"_s);
    QVERIFY(WithCopyWindow([](CopyPermissionsDialog& dialog) {
        // The account being changed is selected at first; the find moves to the model.
        QCOMPARE(dialog.ChosenRecNo(), 1);
        FindAndPress(dialog, u"modelo"_s, Qt::Key_Enter);
    }));
    ExpectModelFlags();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), u"TROCA"_s);
    f->Click("saveButton");
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    // The completion gives the changed account its employee's name as login, as every save.
    ExpectStoredAsModel("CODFUN = '2'");
    const auto row = f->db.Rows("SELECT USUARIO, SENHA FROM setup_i WHERE CODFUN = '2'");
    QCOMPARE(row.size(), std::size_t{1});
    QCOMPARE(row[0][0], std::optional<std::string>("BETO"));
    QCOMPARE(row[0][1], std::optional<std::string>(Stored("TROCA")));
    QCOMPARE(f->AccountCount(), 2);
}

void TestEditorCopy::escapeChangesNothing() {
    QVERIFY(f->Show());
    f->Click("addButton");
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);  // greys the clients' boxes
    QTest::mouseClick(f->Box("cbxForRel"), Qt::LeftButton);
    const auto before = BoxStates();
    QVERIFY(WithCopyWindow([](CopyPermissionsDialog& dialog) {
        FindAndPress(dialog, u"modelo"_s, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }));
    QCOMPARE(BoxStates(), before);
    // Cancelar in the copy window changes nothing either.
    QVERIFY(WithCopyWindow([](CopyPermissionsDialog& dialog) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>(u"buttons"_s);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }));
    QCOMPARE(BoxStates(), before);
    QCOMPARE(f->ShownMode(), DataSetState::Insert);
}

void TestEditorCopy::pickWithDoubleClickAndArrows() {
    QVERIFY(f->Show());
    f->Click("changeButton");
    QVERIFY(WithCopyWindow([](CopyPermissionsDialog& dialog) {
        auto* list = dialog.findChild<QTreeView*>(u"accountList"_s);
        const QRect second = list->visualRect(list->model()->index(1, 0));
        // A double click as the mouse makes it: a click, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }));
    ExpectModelFlags();
    if (QTest::currentTestFailed()) return;
    f->Click("cancelButton");
    // Arrows in the find box move through the list; a text found nowhere says so.
    f->Click("changeButton");
    QVERIFY(WithCopyWindow([](CopyPermissionsDialog& dialog) {
        auto* find = dialog.findChild<QLineEdit*>(u"findEdit"_s);
        // An Alt chord types nothing here either.
        QTest::keyClick(find, Qt::Key_Q, Qt::AltModifier);
        QCOMPARE(find->text(), QString());
        Type(find, u"zz"_s);
        QCOMPARE(dialog.findChild<QLabel*>(u"findStatusLabel"_s)->text(), u"Nada encontrado"_s);
        QCOMPARE(dialog.ChosenRecNo(), 0);
        QTest::keyClick(find, Qt::Key_Down);
        QCOMPARE(dialog.ChosenRecNo(), 1);
        QTest::keyClick(find, Qt::Key_Down);
        QCOMPARE(dialog.ChosenRecNo(), 2);
        QTest::keyClick(find, Qt::Key_Return);
    }));
    ExpectModelFlags();
}

void TestEditorCopy::listShowsTheHeldAccounts() {
    f->Insert({"SEM FUNCION\xC1RIO", {}, "x", "99"});
    QVERIFY(f->Show());
    f->Click("addButton");
    QVERIFY(WithCopyWindow([](CopyPermissionsDialog& dialog) {
        const QAbstractItemModel* model = dialog.findChild<QTreeView*>(u"accountList"_s)->model();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), u"Login"_s);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), u"Funcionário"_s);
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), u"Setor"_s);
        const QStringList expected[] = {{u"ALVO"_s, u"BETO"_s, QString()},
                                        {u"MODELO"_s, u"ANA PAULA"_s, QString()},
                                        {u"SEM FUNCIONÁRIO"_s, QString(), QString()}};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                QCOMPARE(model->index(row, column).data().toString(), expected[row][column]);
            }
        }
        // Nothing is current while adding: the first account is selected.
        QCOMPARE(dialog.ChosenRecNo(), 1);
        // The window speaks Portuguese.
        auto* buttons = dialog.findChild<QDialogButtonBox*>(u"buttons"_s);
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), u"Copiar"_s);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), u"Cancelar"_s);
        QCOMPARE(dialog.windowTitle(), u"Copiar permissões de outra conta"_s);
    }));
}

void TestEditorCopy::copyDisabledWhileBrowsing() {
    QVERIFY(f->Show());
    auto* copy = f->Find<QPushButton>(u"copyButton"_s);
    QVERIFY(!copy->isEnabled());
    QVERIFY(!WithCopyWindow([](CopyPermissionsDialog&) {}));
    f->Click("changeButton");
    QVERIFY(copy->isEnabled());
    f->Click("cancelButton");
    QVERIFY(!copy->isEnabled());
    QVERIFY(!WithCopyWindow([](CopyPermissionsDialog&) {}));
}

// A typo after a found account: nothing stays picked, "Copiar" is disabled, and neither Enter
// nor F3 copies another person's permissions.
void TestEditorCopy::nothingFoundCopiesNothing() {
    f->Insert({"ZULMIRA", {{"CLI", "NNNNN"}, {"UTI", "SSSSSS"}}, "z", "99"});
    QVERIFY(f->Show());
    QTest::keyClick(&Editor(), Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(f->Find(u"saveToolBar"_s)->isVisible());
    const auto before = BoxStates();
    QVERIFY(WithCopyWindow([](CopyPermissionsDialog& dialog) {
        auto* find = dialog.findChild<QLineEdit*>(u"findEdit"_s);
        auto* copy =
            dialog.findChild<QDialogButtonBox*>(u"buttons"_s)->button(QDialogButtonBox::Ok);
        Type(find, u"zul"_s);
        QCOMPARE(dialog.ChosenRecNo(), 3);
        QVERIFY(copy->isEnabled());
        Type(find, u"xq"_s);
        QCOMPARE(dialog.findChild<QLabel*>(u"findStatusLabel"_s)->text(), u"Nada encontrado"_s);
        QCOMPARE(dialog.ChosenRecNo(), 0);
        QVERIFY(!copy->isEnabled());
        QVERIFY(dialog.findChild<QTreeView*>(u"accountList"_s)
                    ->selectionModel()
                    ->selectedRows()
                    .isEmpty());
        QTest::keyClick(find, Qt::Key_Return);
        QTest::keyClick(find, Qt::Key_F3);
        QTest::keyClick(find, Qt::Key_Enter);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.ChosenRecNo(), 0);
    }));
    QCOMPARE(BoxStates(), before);
    QVERIFY(f->Find(u"saveToolBar"_s)->isVisible());
}

// F3 goes on to the next account holding the text, from the last back to the first; the arrow
// and page keys in the find box move through the list.
void TestEditorCopy::findKeysMoveThroughTheList() {
    f->Insert({"ZULMIRA", {}, "z", "99"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    QVERIFY(WithCopyWindow([](CopyPermissionsDialog& dialog) {
        auto* find = dialog.findChild<QLineEdit*>(u"findEdit"_s);
        Type(find, u"o"_s);  // ALVO and MODELO, not ZULMIRA
        QCOMPARE(dialog.ChosenRecNo(), 1);
        QTest::keyClick(find, Qt::Key_F3);
        QCOMPARE(dialog.ChosenRecNo(), 2);
        QTest::keyClick(find, Qt::Key_F3);
        QCOMPARE(dialog.ChosenRecNo(), 1);
        QCOMPARE(dialog.findChild<QLabel*>(u"findStatusLabel"_s)->text(), QString());
        QTest::keyClick(find, Qt::Key_PageDown);
        QCOMPARE(dialog.ChosenRecNo(), 3);
        QTest::keyClick(find, Qt::Key_Up);
        QCOMPARE(dialog.ChosenRecNo(), 2);
        QTest::keyClick(find, Qt::Key_PageUp);
        QCOMPARE(dialog.ChosenRecNo(), 1);
        QCOMPARE(find->text(), u"o"_s);
        QCOMPARE(QApplication::focusWidget(), find);
    }));
}

// Copied into an addition, the boxes are what the operator would get setting the model's flags
// one by one: the same checks, the same greyed boxes, and a greyed box takes no click.
void TestEditorCopy::copiedAdditionBehavesAsSetByHand() {
    QVERIFY(f->Show());
    f->Click("addButton");
    SetModelFlagsByHand();
    const auto byHand = BoxStates();
    f->Click("cancelButton");
    f->Click("addButton");
    QVERIFY(WithCopyWindow(
        [](CopyPermissionsDialog& dialog) { FindAndPress(dialog, u"modelo"_s, Qt::Key_Return); }));
    QCOMPARE(BoxStates(), byHand);
    // Filé: its access refused in the model, its inclusion box takes no click.
    QVERIFY(!f->Box("cbxFilInc")->isEnabled());
    QTest::mouseClick(f->Box("cbxFilInc"), Qt::LeftButton);
    QVERIFY(!f->Box("cbxFilInc")->isChecked());
    QTest::mouseClick(f->Box("cbxFilAcesso"), Qt::LeftButton);
    QVERIFY(f->Box("cbxFilInc")->isEnabled());
    QVERIFY(f->Box("cbxFilInc")->isChecked());
}

// The bar names the account copied and counts the boxes the copy changed; the save then counts
// the flags changed against the account as it was stored.
void TestEditorCopy::barCountsTheDifferences() {
    QVERIFY(f->Show());
    auto* message = f->Find<QLabel>(u"messageLabel"_s);
    QTest::keyClick(&Editor(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(f->Find(u"saveToolBar"_s)->isVisible());
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"troca"_s);
    QVERIFY(WithCopyWindow(
        [](CopyPermissionsDialog& dialog) { FindAndPress(dialog, u"modelo"_s, Qt::Key_Return); }));
    // ALVO grants Clientes and Cheques whole: 2 + 4 boxes differ there, and 23 elsewhere hold
    // the model's grants (Fornecedores 3, Funcionários 2, Filiais 2, Receita 3, Orçamento 2,
    // Produto 5, Revelação 3, Utilitários 3).
    QCOMPARE(message->toolTip(), u"Permissões de MODELO copiadas: 29 diferenças"_s);
    QTRY_COMPARE(message->text(), message->toolTip());
    QTest::keyClick(&Editor(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(message->toolTip(), u"Conta BETO gravada (29 permissões alteradas)"_s);
    ExpectStoredAsModel("CODFUN = '2'");
    // A copy of the account being changed changes nothing.
    QTest::keyClick(&Editor(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(message->isHidden());
    QVERIFY(WithCopyWindow(
        [](CopyPermissionsDialog& dialog) { FindAndPress(dialog, u"beto"_s, Qt::Key_Return); }));
    QCOMPARE(message->toolTip(), u"Permissões de BETO copiadas: nenhuma diferença"_s);
    QTest::keyClick(&Editor(), Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(message->isHidden());
}

QTEST_MAIN(TestEditorCopy)
#include "test_editor_copy.moc"
