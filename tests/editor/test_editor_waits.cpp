// The window never waits without end: with another program holding setup_i locked, saving and
// refreshing end within the time limit with a message in Portuguese, the edit stays, and once
// the lock is gone the same button works.
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>

#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::desktop::BoxIcon;
using orvanel::test::EditorFixture;
using orvanel::test::Type;

class TestEditorWaits : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init();
    void cleanup();

    void saveUnderAnotherProgramsLock();
    void refreshUnderAnotherProgramsLock();

  private:
    // Another program's lock on setup_i, released by cleanup() also when a check failed.
    void LockAccounts() {
        f->db.Exec("LOCK TABLES setup_i WRITE");
        locked_ = true;
    }
    void UnlockAccounts() {
        if (locked_) f->db.Exec("UNLOCK TABLES");
        locked_ = false;
    }
    // Clicks the button and expects the lock-wait message in the default error box.
    void ClickAndExpectLockWait(const char* button);

    std::unique_ptr<EditorFixture> f;
    bool locked_ = false;
};

void TestEditorWaits::init() {
    f = std::make_unique<EditorFixture>();
    f->Insert({"BETO", {}, "b", "2"});
    // A short limit keeps the test fast; the connection takes it when it opens again.
    f->dm->connection.SetTimeout(2);
    f->dm->connection.Close();
    QVERIFY(f->Show());
}

void TestEditorWaits::cleanup() {
    UnlockAccounts();
    if (f) {
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
    }
    f.reset();
}

void TestEditorWaits::ClickAndExpectLockWait(const char* button) {
    const std::size_t before = f->boxes.Shown().size();
    f->boxes.Expect(QMessageBox::Ok);
    f->Click(button);
    QCOMPARE(f->boxes.Shown().size(), before + 1);
    const auto& box = f->boxes.Shown().back();
    QCOMPARE(box.title, u"Orvanel"_s);
    QCOMPARE(box.icon, BoxIcon::Stop);
    QCOMPARE(box.text,
             u"Outro usuário está usando este registro ou a tabela, e o servidor "
             u"desistiu de esperar após 1 segundo: nada foi gravado. Tente de novo "
             u"em instantes."_s);
}

void TestEditorWaits::saveUnderAnotherProgramsLock() {
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    LockAccounts();
    ClickAndExpectLockWait("saveButton");
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QCOMPARE(f->EditPanelsEnabled(), std::optional<bool>(true));
    QVERIFY(f->Find(u"saveToolBar"_s)->isVisible());
    QCOMPARE(f->db.Rows("SELECT contrasenha FROM setup_i").at(0).at(0), std::nullopt);
    UnlockAccounts();

    const std::size_t before = f->boxes.Shown().size();
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), before);
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(f->db.Rows("SELECT contrasenha FROM setup_i").at(0).at(0), std::string("NOVA"));
}

void TestEditorWaits::refreshUnderAnotherProgramsLock() {
    LockAccounts();
    f->db.Exec("UPDATE setup_i SET setor = 'CAIXA'");
    ClickAndExpectLockWait("reloadButton");
    UnlockAccounts();
    const std::size_t before = f->boxes.Shown().size();
    f->Click("reloadButton");
    QCOMPARE(f->boxes.Shown().size(), before);
    QCOMPARE(f->Accounts().RecordCount(), 1);
    QCOMPARE(f->Accounts().FieldByName("setor").AsString(), std::string("CAIXA"));
}

QTEST_MAIN(TestEditorWaits)
#include "test_editor_waits.moc"
