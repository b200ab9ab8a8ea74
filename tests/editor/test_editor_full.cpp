// The window on a server whose tablespace is full (a server of its own with a small fixed system
// tablespace and no file per table): a new account's save is refused by the server, the box says
// first that nothing was stored, then the server's own text, and the edit stays.
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <string>

#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::test::EditorFixture;
using orvanel::test::Type;

namespace {
// Adds accounts until not even a short one fits: halves the batch at each refusal.
int FillAccounts(orvanel::test::TestDatabase& db) {
    int added = 0;
    for (int batch = 4096; batch >= 1;) {
        try {
            db.Exec("INSERT INTO setup_i (USUARIO, setor) SELECT CONCAT('F', seq + " +
                    std::to_string(added) + "), 'X' FROM seq_1_to_" + std::to_string(batch));
            added += batch;
        } catch (const std::runtime_error&) {
            batch /= 2;
        }
    }
    return added;
}
}  // namespace

class TestEditorFull : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void newAccountOnAFullTableSaysFirstThatNothingWasStored();

  private:
    std::unique_ptr<EditorFixture> f;
};

void TestEditorFull::newAccountOnAFullTableSaysFirstThatNothingWasStored() {
    f = std::make_unique<EditorFixture>();
    f->Insert({"BETO", {}, "b", "2"});
    const int filled = FillAccounts(f->db);
    QVERIFY(filled > 0);
    // The seam is the server's: a short account no longer fits.
    try {
        f->db.Exec("INSERT INTO setup_i (USUARIO, setor) VALUES ('ZZ', 'X')");
        QFAIL("the table took another account");
    } catch (const std::runtime_error& e) {
        QVERIFY2(std::string(e.what()).find("is full") != std::string::npos, e.what());
    }
    const std::string count = "SELECT COUNT(*) FROM setup_i";
    const auto before = f->db.Rows(count).at(0).at(0);
    QVERIFY(f->Show());

    f->Click("addButton");
    f->PickEmployee(u"JOSÉ APARECIDO DA SILVA"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"abc1"_s);
    const std::size_t shown = f->boxes.Shown().size();
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), shown + 1);
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.startsWith(u"Nada foi gravado. "_s), qPrintable(text));
    QVERIFY2(text.contains(u"The table 'setup_i' is full"_s), qPrintable(text));
    QCOMPARE(f->ShownMode(), DataSetState::Insert);
    QVERIFY(!f->Find<QWidget>(u"saveToolBar"_s)->isHidden());
    QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), u"ABC1"_s);
    QCOMPARE(f->db.Rows(count).at(0).at(0), before);
    QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM setup_i WHERE CODFUN = '7'").at(0).at(0),
             std::optional<std::string>("0"));

    f->Click("cancelButton");
    f->editor.reset();
    QCOMPARE(f->boxes.Pending(), 0);
    f.reset();
}

QTEST_MAIN(TestEditorFull)
#include "test_editor_full.moc"
