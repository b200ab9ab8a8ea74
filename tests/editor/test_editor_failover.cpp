// The editor window on a three-node cluster, one node lost while the others go on: a node frozen
// right after the commit of a save leaves the window browsing on the stored account, and a save
// after a node was killed, frozen or cut off is stored on another one within the cluster's
// detection time and a second.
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
using orvanel::test::NodeReady;
using orvanel::test::OnClusterNode;
using orvanel::test::SeeEverything;
using orvanel::test::TestDatabase;
using orvanel::test::Type;
using orvanel::test::WaitUntil;
using orvanel::test::WaitUntilClusterWhole;
using Clock = std::chrono::steady_clock;

namespace {
// The test cluster's evs.suspect_timeout (scripts/galera-cluster), a second more, and slack for
// the client library and a busy machine: far below the time limit of 15 s.
constexpr auto kBound = 3s + 1s + 1500ms;

QString Milliseconds(Clock::duration took) {
    return QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
           u" ms"_s;
}
}  // namespace

class TestEditorFailover : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init();
    void cleanup();

    void nodeFrozenRightAfterTheCommitLeavesTheWindowBrowsingOnTheStoredAccount();
    void saveAfterANodeIsLostIsStoredOnAnotherWithinTheDetectionTime_data();
    void saveAfterANodeIsLostIsStoredOnAnotherWithinTheDetectionTime();
    void saveOnANodeJustCutOffIsToldUnknownAndTheNextIsStoredElsewhere();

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

void TestEditorFailover::saveAfterANodeIsLostIsStoredOnAnotherWithinTheDetectionTime_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("killed") << u"killed"_s;
    QTest::newRow("frozen") << u"frozen"_s;
}

// Node 1 is killed (its connections reset) or frozen (silent) right before Salvar: the save is
// stored through another node, without a box, within the cluster's detection time and a second
// (an upper bound, not a speed goal).
void TestEditorFailover::saveAfterANodeIsLostIsStoredOnAnotherWithinTheDetectionTime() {
    QFETCH(QString, fault);
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    const bool killed = fault == u"killed"_s;
    const AtEnd restore([killed] { OnClusterNode(killed ? "start-node" : "resume-node", 1); });
    QVERIFY(OnClusterNode(killed ? "kill-node" : "pause-node", 1));
    const std::size_t before = f->boxes.Shown().size();
    const auto start = Clock::now();
    f->Click("saveButton");
    const auto took = Clock::now() - start;
    QCOMPARE(f->boxes.Shown().size(), before);
    QVERIFY2(took <= kBound, qPrintable(Milliseconds(took)));
    QVERIFY(f->dm->connection.CurrentNode().port != ClusterNode(1).port);
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(OnThirdNode("contrasenha"), std::string("NOVA"));
}

// Node 1 is cut off from the others right before Salvar, before it knows: it takes the change
// and cannot hand it on. When the time limit (the detection time and a second) ends, or the node
// finds itself cut off, whether the others got the change is not known, and the window says so
// and keeps the edit. Nothing was stored, and
// the next Salvar stores the change through another node at once.
void TestEditorFailover::saveOnANodeJustCutOffIsToldUnknownAndTheNextIsStoredElsewhere() {
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    const std::string database = f->db.Name();
    const AtEnd rejoin([&] {
        TestDatabase admin(ClusterNode(1), database);
        // Taken back before it has left, it could look whole for a moment and leave after.
        WaitUntil([&] { return !NodeReady(admin); });
        admin.Exec("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'");
        WaitUntilClusterWhole();
    });
    f->db.Exec("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'");
    const auto start = Clock::now();
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    const auto first = Clock::now() - start;
    QVERIFY2(first <= kBound, qPrintable(Milliseconds(first)));
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    const QString text = f->boxes.Shown().back().text;
    // The limit ends first, or the node finds itself outside the primary component first.
    QVERIFY2(text.startsWith(u"O servidor não respondeu em 4 segundos enquanto a alteração era "
                             u"gravada: ela pode ou não ter sido gravada."_s) ||
                 text.startsWith(u"O servidor é um nó de cluster fora do componente primário: a "
                                 u"alteração pode ou não ter sido gravada. Erro do servidor: "_s),
             qPrintable(text));
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QCOMPARE(OnThirdNode("contrasenha"), std::string("NULL"));

    f->Click("saveButton");
    const auto took = Clock::now() - start;
    QVERIFY2(took <= kBound, qPrintable(Milliseconds(took)));
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    QVERIFY(f->dm->connection.CurrentNode().port != ClusterNode(1).port);
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(OnThirdNode("contrasenha"), std::string("NOVA"));
}

QTEST_MAIN(TestEditorFailover)
#include "test_editor_failover.moc"
