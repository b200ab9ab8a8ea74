// A server that stops answering while the window works (its process frozen with SIGSTOP):
// Salvar ends within about the time limit with the message, the edit stays, saving again while
// the server is still frozen ends as soon, and once it answers again the save is stored.
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "accounts/AccountHistory.h"
#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/FrozenServer.h"

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::test::EditorFixture;
using orvanel::test::FrozenServer;
using orvanel::test::Type;

namespace {
constexpr unsigned kTimeout = 2;
// Far above the limit (the client library may read up to three times), far below the two
// minutes a connection is given at start-up.
constexpr auto kBound = std::chrono::seconds(12);
}  // namespace

class TestEditorFrozen : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init();
    void cleanup();

    void saveOnAFrozenServerKeepsTheEditAndWorksOnceItAnswers();
    void serverFrozenRightAfterTheSaveIsStoredSaysStoredAndLeavesTheEditMode_data();
    void serverFrozenRightAfterTheSaveIsStoredSaysStoredAndLeavesTheEditMode();
    void readOnlyServerSaysFirstThatNothingWasStored();
    void saveOfUnknownOutcomeThatWasStoredIsTakenAsStoredWhenSavedAgain();

  private:
    // Clicks Salvar, expecting one error box within the bound; returns its text.
    QString SaveAndExpectError();
    std::string StoredPassword() {
        return f->db.Rows("SELECT contrasenha FROM setup_i").at(0).at(0).value_or("(null)");
    }

    std::unique_ptr<EditorFixture> f;
};

void TestEditorFrozen::init() {
    f = std::make_unique<EditorFixture>();
    f->Insert({"BETO", {}, "b", "2"});
    f->dm->connection.SetTimeout(kTimeout);
    f->dm->connection.Close();
    QVERIFY(f->Show());
}

void TestEditorFrozen::cleanup() {
    if (f) {
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
    }
    f.reset();
}

QString TestEditorFrozen::SaveAndExpectError() {
    const std::size_t before = f->boxes.Shown().size();
    f->boxes.Expect(QMessageBox::Ok);
    const auto start = std::chrono::steady_clock::now();
    f->Click("saveButton");
    const auto took = std::chrono::steady_clock::now() - start;
    if (took >= kBound) {
        QTest::qFail("Salvar took too long", __FILE__, __LINE__);
        return {};
    }
    if (f->boxes.Shown().size() != before + 1) {
        QTest::qFail("no error box", __FILE__, __LINE__);
        return {};
    }
    return f->boxes.Shown().back().text;
}

void TestEditorFrozen::saveOnAFrozenServerKeepsTheEditAndWorksOnceItAnswers() {
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    {
        FrozenServer frozen(ORVANEL_SECOND_DB_DIR);
        QVERIFY(frozen.Frozen());
        const QString first = SaveAndExpectError();
        QVERIFY2(first.contains(u"O servidor não respondeu em 2 segundos: nada foi gravado."_s),
                 qPrintable(first));
        QCOMPARE(f->ShownMode(), DataSetState::Edit);
        QCOMPARE(f->EditPanelsEnabled(), std::optional<bool>(true));
        QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), u"NOVA"_s);
        // The session was given up: connecting again to the frozen server is bounded too.
        const QString second = SaveAndExpectError();
        QVERIFY2(second.startsWith(u"A conexão com o servidor não pôde ser aberta de novo: "
                                   u"nada foi lido nem gravado.\n"_s),
                 qPrintable(second));
        QVERIFY2(second.contains(u"\nEndereço lido de "_s), qPrintable(second));
        QCOMPARE(f->ShownMode(), DataSetState::Edit);
    }
    const std::size_t before = f->boxes.Shown().size();
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), before);
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(StoredPassword(), std::string("NOVA"));
    QCOMPARE(f->accounts->Employees().RecordCount(), 3);
}

void TestEditorFrozen::serverFrozenRightAfterTheSaveIsStoredSaysStoredAndLeavesTheEditMode_data() {
    QTest::addColumn<bool>("withHistory");
    QTest::newRow("history off") << false;
    QTest::newRow("history on") << true;
}

// The save is stored (with its record), then the server stops answering while the list is
// read again: the window says the account was stored, never that nothing was, and browses.
void TestEditorFrozen::serverFrozenRightAfterTheSaveIsStoredSaysStoredAndLeavesTheEditMode() {
    QFETCH(bool, withHistory);
    std::unique_ptr<orvanel::accounts::AccountHistory> history;
    if (withHistory) {
        history = std::make_unique<orvanel::accounts::AccountHistory>(
            f->dm->connection, orvanel::test::kKeys, "GERENTE", "CAIXA-07");
        history->Prepare();
        history->Attach(f->Accounts());
    }
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    // Frozen at the first exchange that starts once the change is on the server.
    std::optional<FrozenServer> frozen;
    f->dm->connection.SetBusyHook([&](bool busy) {
        if (busy && !frozen && StoredPassword() == "NOVA") frozen.emplace(ORVANEL_SECOND_DB_DIR);
    });
    const QString text = SaveAndExpectError();
    f->dm->connection.SetBusyHook({});
    QVERIFY(frozen.has_value());
    QVERIFY2(text.startsWith(u"A conta foi gravada, mas a lista de contas não pôde ser lida de "
                             u"novo agora (Atualizar o fará). O servidor não respondeu em 2 "
                             u"segundos."_s),
             qPrintable(text));
    QVERIFY2(!text.contains(u"nada foi gravado"_s, Qt::CaseInsensitive), qPrintable(text));
    QVERIFY(f->Find<QWidget>(u"saveToolBar"_s)->isHidden());
    QVERIFY(!f->Find<QWidget>(u"actionToolBar"_s)->isHidden());
    QVERIFY(!f->Find<QWidget>(u"loginPanel"_s)->isEnabled());
    frozen.reset();
    QCOMPARE(StoredPassword(), std::string("NOVA"));
    if (history) {
        QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM historico_contas").at(0).at(0),
                 std::optional<std::string>("1"));
        history->Detach();
    }
    // Atualizar reads the list again once the server answers.
    const std::size_t before = f->boxes.Shown().size();
    f->Click("reloadButton");
    QCOMPARE(f->boxes.Shown().size(), before);
}

// A server started read-only refuses the save: the box says first that nothing was stored,
// then the server's own text, and the edit stays.
void TestEditorFrozen::readOnlyServerSaysFirstThatNothingWasStored() {
    // Administrators write all the same: the program's user here is made an ordinary one.
    f->db.Exec("REVOKE READ_ONLY ADMIN ON *.* FROM 'root'@'127.0.0.1'");
    f->db.Exec("SET GLOBAL read_only = 1");
    struct Restore {
        orvanel::test::TestDatabase& db;
        ~Restore() {
            db.Exec("SET GLOBAL read_only = 0");
            db.Exec("GRANT READ_ONLY ADMIN ON *.* TO 'root'@'127.0.0.1'");
        }
    } restore{f->db};
    f->dm->connection.Close();  // a session of the ordinary user
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    const QString text = SaveAndExpectError();
    QVERIFY2(text.startsWith(u"Nada foi gravado. "_s), qPrintable(text));
    QVERIFY2(text.contains(u"--read-only"_s), qPrintable(text));
    QVERIFY(!f->Find<QWidget>(u"saveToolBar"_s)->isHidden());
    QCOMPARE(StoredPassword(), std::string("(null)"));
}

// The server stops answering while the commit of a save is on its way: the window says the
// change may or may not be stored. It was: saving the same edit again finds the server holding
// exactly what the window means to write, takes it as stored, says so, and records nothing twice.
void TestEditorFrozen::saveOfUnknownOutcomeThatWasStoredIsTakenAsStoredWhenSavedAgain() {
    orvanel::accounts::AccountHistory history(f->dm->connection, orvanel::test::kKeys, "GERENTE",
                                              "CAIXA-07");
    history.Prepare();
    history.Attach(f->Accounts());
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    // Frozen when the commit starts: the account's row is then locked by the save's update.
    std::optional<FrozenServer> frozen;
    f->dm->connection.SetBusyHook([&](bool busy) {
        if (!busy || frozen) return;
        try {
            f->db.Exec("SELECT Codigo FROM setup_i FOR UPDATE NOWAIT");
        } catch (const std::runtime_error&) {
            frozen.emplace(ORVANEL_SECOND_DB_DIR);
        }
    });
    const QString unknown = SaveAndExpectError();
    f->dm->connection.SetBusyHook({});
    QVERIFY(frozen.has_value());
    QVERIFY2(unknown.contains(u"pode ou não ter sido gravada"_s), qPrintable(unknown));
    QVERIFY(!f->Find<QWidget>(u"saveToolBar"_s)->isHidden());
    frozen.reset();
    // The commit the server had received before it froze is done once it runs again.
    QTRY_COMPARE(StoredPassword(), std::string("NOVA"));

    const std::size_t before = f->boxes.Shown().size();
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), before + 1);
    const auto& told = f->boxes.Shown().back();
    QVERIFY2(told.text.startsWith(u"A conta já estava gravada"_s), qPrintable(told.text));
    QVERIFY(told.icon == orvanel::desktop::BoxIcon::Information);
    QVERIFY(f->Find<QWidget>(u"saveToolBar"_s)->isHidden());
    QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM historico_contas").at(0).at(0),
             std::optional<std::string>("1"));
    history.Detach();
}

QTEST_MAIN(TestEditorFrozen)
#include "test_editor_frozen.moc"
