// A server that stops answering while the window works (its process frozen with SIGSTOP):
// Salvar ends within about the time limit with the message, the edit stays, saving again while
// the server is still frozen ends as soon, and once it answers again the save is stored.
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>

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

QTEST_MAIN(TestEditorFrozen)
#include "test_editor_frozen.moc"
