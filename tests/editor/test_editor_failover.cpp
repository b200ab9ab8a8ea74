// The editor window on a three-node cluster, one node frozen while the others go on: a node
// frozen right after the commit of a save leaves the window browsing on the stored account, and a
// save on a frozen node is stored on another one within the cluster's detection time and a second.
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>

#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/Cluster.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using orvanel::data::DataSetState;
using orvanel::test::AtEnd;
using orvanel::test::ClusterNode;
using orvanel::test::EditorFixture;
using orvanel::test::OnClusterNode;
using orvanel::test::SeeEverything;
using orvanel::test::TestDatabase;
using orvanel::test::Type;
using Clock = std::chrono::steady_clock;

namespace {
// The test cluster's evs.suspect_timeout (scripts/galera-cluster), a second more, and slack for
// the client library and a busy machine: far below the time limit of 15 s.
constexpr auto kBound = 3s + 1s + 1500ms;
}  // namespace

class TestEditorFailover : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init();
    void cleanup();

    void nodeFrozenRightAfterTheCommitLeavesTheWindowBrowsingOnTheStoredAccount();
    void saveOnAFrozenNodeIsStoredOnAnotherWithinTheDetectionTime();

  private:
    std::string OnThirdNode(const char* column) {
        const auto rows =
            third->Rows(std::string("SELECT ") + column + " FROM setup_i WHERE USUARIO = 'BETO'");
        return rows.size() == 1 ? rows[0][0].value_or("NULL") : "<no row>";
    }

    std::unique_ptr<EditorFixture> f;
    std::unique_ptr<TestDatabase> third;
};

void TestEditorFailover::init() {
    f = std::make_unique<EditorFixture>();
    f->Insert({"BETO", {}, "b", "2"});
    third = std::make_unique<TestDatabase>(ClusterNode(3), f->db.Name());
    SeeEverything(*third);
    f->settings.otherNodes = {{ClusterNode(2).host, ClusterNode(2).port},
                              {ClusterNode(3).host, ClusterNode(3).port}};
    f->settings.timeout = 15;
    f->dm =
        std::make_unique<orvanel::data::DataModule>(f->settings, f->config.path().toStdString());
    f->dm->OpenDatabase();
    QVERIFY(f->Show());
    QCOMPARE(f->dm->connection.CurrentNode().port, ClusterNode(1).port);
}

void TestEditorFailover::cleanup() {
    if (f) {
        f->dm->connection.SetBusyHook({});
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
    }
    f.reset();
    third.reset();
}

// Node 1 is frozen at the first exchange once the change is on the cluster: whatever the window
// says, it never says nothing was stored, and it browses on the stored account.
void TestEditorFailover::nodeFrozenRightAfterTheCommitLeavesTheWindowBrowsingOnTheStoredAccount() {
    const AtEnd resume([] { OnClusterNode("resume-node", 1); });
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    bool frozen = false;
    f->dm->connection.SetBusyHook([&](bool busy) {
        if (busy && !frozen && OnThirdNode("contrasenha") == "NOVA") {
            frozen = OnClusterNode("pause-node", 1);
        }
    });
    const std::size_t before = f->boxes.Shown().size();
    f->boxes.Expect(QMessageBox::Ok);  // allowed, not required: the refresh may move on quietly
    f->Click("saveButton");
    f->dm->connection.SetBusyHook({});
    QVERIFY(frozen);
    if (f->boxes.Shown().size() > before) {
        const QString text = f->boxes.Shown().back().text;
        QVERIFY2(text.startsWith(u"A conta foi gravada"_s), qPrintable(text));
    } else {
        f->boxes.Clear();
    }
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QVERIFY(f->Find<QWidget>(u"saveToolBar"_s)->isHidden());
    QCOMPARE(OnThirdNode("contrasenha"), std::string("NOVA"));
}

// Node 1 is frozen before Salvar: the save is stored through another node, without a box, within
// the cluster's detection time and a second (an upper bound, not a speed goal).
void TestEditorFailover::saveOnAFrozenNodeIsStoredOnAnotherWithinTheDetectionTime() {
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    const AtEnd resume([] { OnClusterNode("resume-node", 1); });
    QVERIFY(OnClusterNode("pause-node", 1));
    const std::size_t before = f->boxes.Shown().size();
    const auto start = Clock::now();
    f->Click("saveButton");
    const auto took = Clock::now() - start;
    QCOMPARE(f->boxes.Shown().size(), before);
    QVERIFY2(took <= kBound,
             qPrintable(QString::number(
                 std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
    QVERIFY(f->dm->connection.CurrentNode().port != ClusterNode(1).port);
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(OnThirdNode("contrasenha"), std::string("NOVA"));
}

QTEST_MAIN(TestEditorFailover)
#include "test_editor_failover.moc"
