// Access profiles through the editor window on the private test server: a profile made from an
// account, applied while adding and changing and stored with the account, the bar's caption and
// its differences, a changed profile re-applied keeping or overwriting exceptions, another
// program's change refusing the whole batch, a profile deleted, and a name taken.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/ProfileRights.h"
#include "accounts/ProfileStore.h"
#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "editor/ProfilesWindow.h"
#include "rights/Catalogue.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/TestConnection.h"

using namespace Qt::StringLiterals;
using orvanel::accounts::PlainRights;
using orvanel::editor::ProfilesWindow;
using orvanel::test::EditorFixture;
using orvanel::test::Hex;
using orvanel::test::Stored;
using orvanel::test::Type;

namespace {

constexpr std::size_t kCai = 17;  // "Caixa"
constexpr std::size_t kUti = 23;  // "Utilitários"

// The cashier the profile is made from: the cash desk without deletion, cancelling sales, and
// clients' inclusion without their access (which the cascade of a profile does not keep).
const std::vector<std::pair<std::string, std::string>> kCashierRights = {
    {"CLI", "NSNNN"}, {"CAI", "SSSNS"}, {"UTI", "NSNNNN"}};

PlainRights Cashier() {
    PlainRights plain = orvanel::accounts::NoRights();
    plain[kCai] = "SSSNS";
    plain[kUti] = "NSNNNN";
    return plain;
}

std::string Flat(const PlainRights& plain) {
    std::string flat;
    for (const std::string& module : plain) flat += module;
    return flat;
}

}  // namespace

class TestEditorProfiles : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init();
    void cleanup();

    void profileFromAnAccountAppliedToANewAccountAndAChange();
    void changedProfileReappliedKeepingOrOverwritingExceptions_data();
    void changedProfileReappliedKeepingOrOverwritingExceptions();
    void anotherProgramsChangeRefusesTheReapplyAndNothingIsStored();
    void deletingAProfileUnlinksItsAccountsAndChangesNone();
    void aNameTakenUnderCaseAndAccentsIsRefused();
    void aProfileTheServerRefusesSaysFirstThatNothingWasStored_data();
    void aProfileTheServerRefusesSaysFirstThatNothingWasStored();
    void theButtonsFollowTheMode();

  private:
    // Runs act on the modal window of type T that trigger opens; the window is closed
    // afterwards if act left it open. False when it never opened.
    template <typename T>
    bool WithModal(const std::function<void()>& trigger, const std::function<void(T&)>& act);
    bool WithProfiles(const std::function<void(ProfilesWindow&)>& act);
    // "Aplicar perfil…" and the menu's entry with that text.
    bool ApplyFromMenu(const QString& entry);
    // Stores a profile and links the accounts to it, as another station would have.
    std::string AddProfile(const std::string& name, const PlainRights& plain,
                           const std::vector<std::string>& logins);
    std::string Key(const std::string& login);
    // The stored strings of an account, plain, in catalogue order.
    PlainRights PlainOf(const std::string& login);
    static void Click(QWidget& window, const char* button);
    QLabel* ProfileLabel() const { return f->Find<QLabel>(u"profileLabel"_s); }

    std::unique_ptr<EditorFixture> f;
};

void TestEditorProfiles::init() {
    f = std::make_unique<EditorFixture>();
    f->Insert({"CAIXA MODELO", kCashierRights, "modelo", "1"});
}

void TestEditorProfiles::cleanup() {
    if (f) {
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
        QVERIFY(!f->boxes.Unexpected());
    }
    f.reset();
}

template <typename T>
bool TestEditorProfiles::WithModal(const std::function<void()>& trigger,
                                   const std::function<void(T&)>& act) {
    bool opened = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (window == nullptr) return;
        poll.stop();
        opened = true;
        window->activateWindow();
        if (QTest::qWaitFor([window] { return QApplication::activeWindow() == window; })) {
            act(*window);
        }
        if (window->isVisible()) window->done(QDialog::Rejected);
    });
    poll.start();
    trigger();
    if (!opened) QTest::qWait(200);
    poll.stop();
    f->editor->activateWindow();
    return QTest::qWaitFor([this] { return QApplication::activeWindow() == f->editor.get(); }) &&
           opened;
}

bool TestEditorProfiles::WithProfiles(const std::function<void(ProfilesWindow&)>& act) {
    return WithModal<ProfilesWindow>(
        [this] { QTest::keyClick(f->editor.get(), Qt::Key_P, Qt::AltModifier); }, act);
}

bool TestEditorProfiles::ApplyFromMenu(const QString& entry) {
    bool chosen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        poll.stop();
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                action->trigger();
                chosen = true;
            }
        }
        menu->close();
    });
    poll.start();
    // A click: on the offscreen platform a menu, once closed, no longer opens from its
    // accelerator (it does under X11).
    QTest::mouseClick(f->Find<QPushButton>(u"applyProfileButton"_s), Qt::LeftButton);
    // The accelerator clicks the button a moment later, and the menu opens then.
    if (!QTest::qWaitFor([&] { return chosen; }, 2000)) return false;
    poll.stop();
    return chosen;
}

void TestEditorProfiles::Click(QWidget& window, const char* button) {
    auto* found = window.findChild<QPushButton*>(QString::fromLatin1(button));
    QVERIFY2(found != nullptr && found->isEnabled(), button);
    QTest::mouseClick(found, Qt::LeftButton);
}

std::string TestEditorProfiles::AddProfile(const std::string& name, const PlainRights& plain,
                                           const std::vector<std::string>& logins) {
    orvanel::data::Connection connection(orvanel::test::SettingsFor(f->db));
    orvanel::accounts::ProfileStore store(connection);
    const auto id = store.Add(name, plain);
    for (const std::string& login : logins) store.Link(Key(login), id);
    return std::to_string(id);
}

std::string TestEditorProfiles::Key(const std::string& login) {
    const auto rows = f->db.Rows("SELECT Codigo FROM setup_i WHERE USUARIO = " + Hex(login));
    return rows.size() == 1 ? rows[0][0].value_or("") : std::string();
}

PlainRights TestEditorProfiles::PlainOf(const std::string& login) {
    std::string columns;
    for (const auto& module : orvanel::rights::Catalogue()) {
        columns += (columns.empty() ? "" : ", ") + std::string(module.column);
    }
    const auto rows =
        f->db.Rows("SELECT " + columns + " FROM setup_i WHERE USUARIO = " + Hex(login));
    PlainRights plain;
    if (rows.size() != 1) return plain;
    for (std::size_t m = 0; m < plain.size(); ++m) {
        plain[m] = orvanel::rights::DecodeColumn(rows[0][m].value_or(""), orvanel::test::kKeys);
    }
    return plain;
}

// ---------------------------------------------------------------------------------------------

void TestEditorProfiles::profileFromAnAccountAppliedToANewAccountAndAChange() {
    QVERIFY(f->Show());
    QCOMPARE(ProfileLabel()->text(), QString());
    QVERIFY(WithProfiles([](ProfilesWindow& window) {
        Click(window, "fromAccountButton");
        auto* name = window.findChild<QLineEdit*>(u"nameEdit"_s);
        QCOMPARE(QApplication::focusWidget(), name);
        Type(name, u"CAIXA"_s);
        Click(window, "saveButton");
        QCOMPARE(window.findChild<QListWidget*>(u"profileList"_s)->count(), 1);
    }));
    // The account's flags with the cascade: the clients' inclusion goes with their access.
    QCOMPARE(f->db.Rows("SELECT nome, permissoes FROM perfis_acesso"),
             (std::vector<std::vector<std::optional<std::string>>>{{"CAIXA", Flat(Cashier())}}));

    // An addition: every box checked, then the profile's flags, and the account linked on save.
    f->Click("addButton");
    f->PickEmployee(u"ANA PAULA"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"ana1"_s);
    QVERIFY(ApplyFromMenu(u"CAIXA"_s));
    QCOMPARE(ProfileLabel()->text(), u"Perfil: CAIXA"_s);
    QVERIFY(!f->Box("cbxCliInc")->isChecked());
    QVERIFY(!f->Box("cbxCliInc")->isEnabled());  // the cascade of an addition
    QVERIFY(f->Box("cbxCaiAlt")->isChecked());
    QVERIFY(!f->Box("cbxCaiExc")->isChecked());
    f->Click("saveButton");
    QCOMPARE(PlainOf("ANA PAULA"), Cashier());
    const std::string ana = Key("ANA PAULA");
    QCOMPARE(f->db.Rows("SELECT conta FROM perfis_acesso_contas"),
             (std::vector<std::vector<std::optional<std::string>>>{{ana}}));
    QCOMPARE(ProfileLabel()->text(), u"Perfil: CAIXA"_s);

    // A change of the account that follows it: an exception, and the bar counts it.
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"ana2"_s);
    QTest::mouseClick(f->Box("cbxCaiExc"), Qt::LeftButton);
    f->Click("saveButton");
    PlainRights excepted = Cashier();
    excepted[kCai] = "SSSSS";
    QCOMPARE(PlainOf("ANA PAULA"), excepted);
    QCOMPARE(ProfileLabel()->text(), u"Perfil: CAIXA (1 diferença)"_s);
    QVERIFY2(ProfileLabel()->toolTip().contains(u"Caixa: Exclusão (concedida nesta conta)"_s),
             qPrintable(ProfileLabel()->toolTip()));

    // A change that applies the profile again takes the exception back.
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"ana3"_s);
    QVERIFY(ApplyFromMenu(u"CAIXA"_s));
    f->Click("saveButton");
    QCOMPARE(PlainOf("ANA PAULA"), Cashier());

    // "Nenhum perfil" unlinks it when saved, and leaves the boxes as they are.
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"ana4"_s);
    QVERIFY(ApplyFromMenu(u"Nenhum perfil"_s));
    f->Click("saveButton");
    QCOMPARE(PlainOf("ANA PAULA"), Cashier());
    QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM perfis_acesso_contas").at(0).at(0),
             std::optional<std::string>("0"));
    QCOMPARE(ProfileLabel()->text(), QString());
}

void TestEditorProfiles::changedProfileReappliedKeepingOrOverwritingExceptions_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("history");
    QTest::newRow("keeping the exceptions") << int(QMessageBox::Yes) << true << false;
    QTest::newRow("overwriting them") << int(QMessageBox::No) << false << false;
    QTest::newRow("with the history on") << int(QMessageBox::Yes) << true << true;
}

void TestEditorProfiles::changedProfileReappliedKeepingOrOverwritingExceptions() {
    QFETCH(int, answer);
    QFETCH(bool, keep);
    QFETCH(bool, history);
    f->settings.keepHistory = history;
    f->Insert({"BETO", {{"CAI", "SSSNS"}, {"UTI", "NSNNNN"}}, "beto", "2"});
    f->Insert({"JOSE", {{"CAI", "SSSSS"}, {"UTI", "NSNNNN"}}, "jose", "7"});  // may delete
    f->Insert({"OUTRO", {{"CAI", "SSSNS"}}, "outro", "3"});                   // follows none
    AddProfile("CAIXA", Cashier(), {"BETO", "JOSE"});
    const PlainRights outro = PlainOf("OUTRO");
    QVERIFY(f->Show());
    f->boxes.Expect(static_cast<QMessageBox::StandardButton>(answer));  // apply?
    f->boxes.Expect(QMessageBox::Ok);                                   // applied
    QVERIFY(WithProfiles([](ProfilesWindow& window) {
        auto* list = window.findChild<QListWidget*>(u"profileList"_s);
        QCOMPARE(list->currentItem()->text(), u"CAIXA"_s);
        // The profile now also grants the cash desk's report... it already did; it refuses
        // cancelling sales and grants backups.
        QTest::mouseClick(window.findChild<QCheckBox*>(u"cbxCancelamento"_s), Qt::LeftButton);
        QTest::mouseClick(window.findChild<QCheckBox*>(u"cbxCopia"_s), Qt::LeftButton);
        Click(window, "saveButton");
    }));
    QCOMPARE(f->boxes.Shown().size(), std::size_t{2});
    const QString question = f->boxes.Shown()[0].text;
    QVERIFY2(question.contains(u"Contas que seguem o perfil CAIXA: 2."_s), qPrintable(question));
    QVERIFY2(question.contains(u"Contas com exceções ao perfil (1): JOSE."_s),
             qPrintable(question));
    PlainRights changed = Cashier();
    changed[kUti] = "NNSNNN";
    QCOMPARE(PlainOf("BETO"), changed);
    PlainRights jose = changed;
    if (keep) jose[kCai] = "SSSSS";
    QCOMPARE(PlainOf("JOSE"), jose);
    QCOMPARE(PlainOf("OUTRO"), outro);
    QCOMPARE(f->db.Rows("SELECT permissoes FROM perfis_acesso").at(0).at(0),
             std::optional<std::string>(Flat(changed)));
    if (!history) return;
    // One record per account changed, both of one batch, by the operator who applied it.
    QCOMPARE(f->db.Rows("SELECT h.login, h.operador, b.descricao FROM historico_contas h JOIN "
                        "historico_lotes_contas l ON l.historico = h.Codigo JOIN historico_lotes "
                        "b ON b.Codigo = l.lote ORDER BY h.login"),
             (std::vector<std::vector<std::optional<std::string>>>{
                 {"BETO", "GERENTE", "Perfil CAIXA aplicado"},
                 {"JOSE", "GERENTE", "Perfil CAIXA aplicado"}}));
    QCOMPARE(f->db.Rows("SELECT COUNT(DISTINCT lote) FROM historico_lotes_contas").at(0).at(0),
             std::optional<std::string>("1"));
}

void TestEditorProfiles::anotherProgramsChangeRefusesTheReapplyAndNothingIsStored() {
    f->Insert({"BETO", {{"CAI", "SSSNS"}, {"UTI", "NSNNNN"}}, "beto", "2"});
    f->Insert({"JOSE", {{"CAI", "SSSNS"}, {"UTI", "NSNNNN"}}, "jose", "7"});
    AddProfile("CAIXA", Cashier(), {"BETO", "JOSE"});
    QVERIFY(f->Show());
    // Read by the window, then changed by another program.
    f->db.Exec("UPDATE setup_i SET setor = 'ESTOQUE' WHERE USUARIO = 'JOSE'");
    const auto before = f->db.Rows("SELECT * FROM setup_i ORDER BY Codigo");
    f->boxes.Expect(QMessageBox::Yes);  // apply?
    f->boxes.Expect(QMessageBox::Ok);   // refused
    QVERIFY(WithProfiles([](ProfilesWindow& window) {
        QTest::mouseClick(window.findChild<QCheckBox*>(u"cbxCopia"_s), Qt::LeftButton);
        Click(window, "saveButton");
    }));
    QCOMPARE(f->boxes.Shown().size(), std::size_t{2});
    const auto& refusal = f->boxes.Shown()[1];
    QCOMPARE(refusal.title, u"Orvanel"_s);
    QVERIFY2(refusal.text.startsWith(u"O perfil foi gravado. Nada foi gravado nas contas"_s),
             qPrintable(refusal.text));
    QVERIFY2(refusal.text.contains(u"JOSE"_s), qPrintable(refusal.text));
    QVERIFY2(!refusal.text.contains(u"BETO"_s), qPrintable(refusal.text));
    QCOMPARE(f->db.Rows("SELECT * FROM setup_i ORDER BY Codigo"), before);
}

void TestEditorProfiles::deletingAProfileUnlinksItsAccountsAndChangesNone() {
    f->Insert({"BETO", {{"CAI", "SSSNS"}}, "beto", "2"});
    AddProfile("CAIXA", Cashier(), {"BETO", "CAIXA MODELO"});
    QVERIFY(f->Show());
    QCOMPARE(ProfileLabel()->text(), u"Perfil: CAIXA (1 diferença)"_s);  // BETO, shown first
    const auto before = f->db.Rows("SELECT * FROM setup_i ORDER BY Codigo");
    f->boxes.Expect(QMessageBox::Yes);
    QVERIFY(WithProfiles([](ProfilesWindow& window) { Click(window, "deleteButton"); }));
    QVERIFY2(
        f->boxes.Shown().at(0).text.contains(u"As contas que o seguem (2) deixam de segui-lo"_s),
        qPrintable(f->boxes.Shown().at(0).text));
    QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM perfis_acesso_contas").at(0).at(0),
             std::optional<std::string>("0"));
    QCOMPARE(f->db.Rows("SELECT * FROM setup_i ORDER BY Codigo"), before);
    QCOMPARE(ProfileLabel()->text(), QString());
}

void TestEditorProfiles::aNameTakenUnderCaseAndAccentsIsRefused() {
    AddProfile("GER\xCANCIA", Cashier(), {});
    QVERIFY(f->Show());
    f->boxes.Expect(QMessageBox::Ok);
    QVERIFY(WithProfiles([](ProfilesWindow& window) {
        Click(window, "newButton");
        Type(window.findChild<QLineEdit*>(u"nameEdit"_s), u"gerencia"_s);
        Click(window, "saveButton");
        // The new profile is still on screen, to be named again.
        QCOMPARE(window.findChild<QLineEdit*>(u"nameEdit"_s)->text(), u"gerencia"_s);
        window.findChild<QLineEdit*>(u"nameEdit"_s)->clear();
        Type(window.findChild<QLineEdit*>(u"nameEdit"_s), u"GERÊNCIA 2"_s);
        Click(window, "saveButton");
    }));
    QVERIFY2(f->boxes.Shown().at(0).text.startsWith(u"Já existe um perfil chamado GERÊNCIA"_s),
             qPrintable(f->boxes.Shown().at(0).text));
    QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM perfis_acesso").at(0).at(0),
             std::optional<std::string>("2"));
}

void TestEditorProfiles::aProfileTheServerRefusesSaysFirstThatNothingWasStored_data() {
    QTest::addColumn<QString>("refused");
    QTest::newRow("a new profile") << u"INSERT"_s;
    QTest::newRow("a change") << u"UPDATE"_s;
    QTest::newRow("a deletion") << u"DELETE"_s;
}

// A trigger of the installation refuses the write: the box says first that nothing was stored,
// then the server's text, and the profiles are as they were.
void TestEditorProfiles::aProfileTheServerRefusesSaysFirstThatNothingWasStored() {
    QFETCH(QString, refused);
    AddProfile("CAIXA", Cashier(), {});
    QVERIFY(f->Show());
    f->db.Exec("CREATE TRIGGER refused BEFORE " + refused.toStdString() +
               " ON perfis_acesso FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado pelo teste'");
    const std::string profiles = "SELECT nome, permissoes FROM perfis_acesso";
    const auto before = f->db.Rows(profiles);
    if (refused == u"DELETE"_s) f->boxes.Expect(QMessageBox::Yes);
    f->boxes.Expect(QMessageBox::Ok);
    QVERIFY(WithProfiles([&](ProfilesWindow& window) {
        if (refused == u"DELETE"_s) {
            Click(window, "deleteButton");
            return;
        }
        if (refused == u"INSERT"_s) {
            Click(window, "newButton");
            Type(window.findChild<QLineEdit*>(u"nameEdit"_s), u"GERÊNCIA"_s);
        } else {
            QTest::mouseClick(window.findChild<QCheckBox*>(u"cbxCopia"_s), Qt::LeftButton);
        }
        Click(window, "saveButton");
    }));
    QVERIFY(!f->boxes.Shown().empty());
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.startsWith(u"Nada foi gravado. recusado pelo teste"_s), qPrintable(text));
    QCOMPARE(f->db.Rows(profiles), before);
}

void TestEditorProfiles::theButtonsFollowTheMode() {
    QVERIFY(f->Show());
    auto* profiles = f->Find<QPushButton>(u"profilesButton"_s);
    auto* apply = f->Find<QPushButton>(u"applyProfileButton"_s);
    // One at a time, in one place: both answer Alt+P.
    QVERIFY(profiles->isVisible() && profiles->isEnabled());
    QVERIFY(!apply->isVisible());
    f->Click("addButton");
    QVERIFY(!profiles->isVisible());
    QVERIFY(apply->isVisible() && apply->isEnabled());
    f->Click("cancelButton");
    QVERIFY(profiles->isVisible() && profiles->isEnabled());
    QVERIFY(!apply->isVisible());
}

QTEST_MAIN(TestEditorProfiles)
#include "test_editor_profiles.moc"
