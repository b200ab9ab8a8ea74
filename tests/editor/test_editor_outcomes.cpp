// What the window says when a save is refused, and what it shows after: the message says first
// what became of the change, then the server's text, and Cancelar shows the account as the
// server now holds it, whatever refused the save.
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>

#include "accounts/AccountHistory.h"
#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"

using namespace Qt::StringLiterals;
using orvanel::test::EditorFixture;
using orvanel::test::Type;

class TestEditorOutcomes : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init();
    void cleanup();

    void cancelAfterARefusalShowsTheAccountAsItNowStands_data();
    void cancelAfterARefusalShowsTheAccountAsItNowStands();
    void aTriggersRefusalSaysFirstThatNothingWasStored();

  private:
    void AttachHistory() {
        history = std::make_unique<orvanel::accounts::AccountHistory>(
            f->dm->connection, orvanel::test::kKeys, "GERENTE", "CAIXA-07");
        history->Prepare();
        history->Attach(f->Accounts());
    }
    // Changes BETO's password and clicks Salvar; the one error box's text.
    QString SaveAndExpectError() {
        f->Click("changeButton");
        Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
        const std::size_t before = f->boxes.Shown().size();
        f->boxes.Expect(QMessageBox::Ok);
        f->Click("saveButton");
        if (f->boxes.Shown().size() != before + 1) return u"(no box)"_s;
        return f->boxes.Shown().back().text;
    }
    std::string StoredPassword() {
        return f->db.Rows("SELECT contrasenha FROM setup_i").at(0).at(0).value_or("(null)");
    }

    std::unique_ptr<EditorFixture> f;
    std::unique_ptr<orvanel::accounts::AccountHistory> history;
};

void TestEditorOutcomes::init() {
    f = std::make_unique<EditorFixture>();
    f->Insert({"BETO", {{"CLI", "NNNNN"}}, "b", "2"});
    f->dm->connection.SetTimeout(2);
    f->dm->connection.Close();
    QVERIFY(f->Show());
}

void TestEditorOutcomes::cleanup() {
    if (history) history->Detach();
    history.reset();
    if (f) {
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
    }
    f.reset();
}

void TestEditorOutcomes::cancelAfterARefusalShowsTheAccountAsItNowStands_data() {
    QTest::addColumn<bool>("withHistory");
    QTest::newRow("history off") << false;
    QTest::newRow("history on") << true;
}

// Another station holds the account while it changes it: the save waits for it, then gives up
// with the server's lock wait, nothing stored. The other station's change is committed; Cancelar
// shows it.
void TestEditorOutcomes::cancelAfterARefusalShowsTheAccountAsItNowStands() {
    QFETCH(bool, withHistory);
    if (withHistory) AttachHistory();
    orvanel::test::TestDatabase other(orvanel::test::Server(), f->db.Name());
    other.Exec("BEGIN");
    other.Exec("UPDATE setup_i SET CLI = " + orvanel::test::Hex(orvanel::test::Stored("SSSSS")) +
               " WHERE USUARIO = 'BETO'");
    const QString text = SaveAndExpectError();
    QVERIFY2(text.contains(u"nada foi gravado"_s), qPrintable(text));
    other.Exec("COMMIT");
    QVERIFY(!f->Box("cbxCliAcesso")->isChecked());
    f->Click("cancelButton");
    QVERIFY(f->Box("cbxCliAcesso")->isChecked());
    QCOMPARE(StoredPassword(), std::string("(null)"));
}

// A trigger of the installation refuses the change: the server's English text comes after the
// Portuguese sentence, and the edit stays.
void TestEditorOutcomes::aTriggersRefusalSaysFirstThatNothingWasStored() {
    f->db.Exec(
        "CREATE TRIGGER refused BEFORE UPDATE ON setup_i FOR EACH ROW SIGNAL SQLSTATE "
        "'45000' SET MESSAGE_TEXT = 'Accounts are locked for the inventory'");
    const QString text = SaveAndExpectError();
    QCOMPARE(text, u"Nada foi gravado. Accounts are locked for the inventory."_s);
    QVERIFY(!f->Find<QWidget>(u"saveToolBar"_s)->isHidden());
    QCOMPARE(StoredPassword(), std::string("(null)"));
    f->Click("cancelButton");
}

QTEST_MAIN(TestEditorOutcomes)
#include "test_editor_outcomes.moc"
