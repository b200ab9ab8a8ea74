// Orvanel on a three-node Galera cluster, one node lost while the others go on: a node cut off
// from the others refuses the first statement of a transaction or a read that waits on it, and
// the same operation goes on on the next node; a frozen node is given up once the cluster has
// dropped it, and the save goes on elsewhere; after a failover to a node in another time zone the
// quick refresh still sees every change.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "accounts/AccountHistory.h"
#include "data/DataSet.h"
#include "data/Query.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/Cluster.h"
#include "tests/support/FrozenServer.h"

namespace orvanel::data::test {
namespace {

using namespace std::chrono_literals;
using orvanel::accounts::AccountHistory;
using orvanel::test::AtEnd;
using orvanel::test::NodeReady;
using orvanel::test::SeeEverything;
using orvanel::test::ServerFacts;
using orvanel::test::TestDatabase;
using orvanel::test::WaitUntil;
using Clock = std::chrono::steady_clock;

ServerFacts Node(int n) { return orvanel::test::ClusterNode(n); }

// The test cluster's evs.suspect_timeout (scripts/galera-cluster): a silent node is dropped
// about this long after it went silent.
constexpr auto kDetection = 3s;

std::string ClusterSize(TestDatabase& session) {
    const auto rows = session.Rows("SHOW STATUS LIKE 'wsrep_cluster_size'");
    return rows.empty() ? "" : rows.front().at(1).value_or("");
}

class FailoverTest : public orvanel::test::WholeClusterFirst, public ::testing::Test {
  protected:
    void SetUp() override {
        for (TestDatabase* session : {&db, &second, &third}) SeeEverything(*session);
        db.Exec(
            "INSERT INTO setup_i (USUARIO, CLI, setor) VALUES ('ANA', 'SSS', 'CAIXA'), "
            "('BETO', 'SSS', 'CAIXA')");
        table.SetIndexFieldNames("USUARIO");
        table.Open();
        ASSERT_EQ(connection.CurrentNode().port, Node(1).port);
    }

    ConnectionSettings Settings() {
        ConnectionSettings settings = SettingsFor(db);
        settings.timeout = 15;
        settings.otherNodes = {{Node(2).host, Node(2).port}, {Node(3).host, Node(3).port}};
        return settings;
    }

    // Cuts node 1 off from the others (it leaves the primary component) until the test ends.
    void CutOffNodeOne() {
        db.Exec("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'");
        rejoin_ = true;
    }

    void TearDown() override {
        if (!rejoin_) return;
        TestDatabase admin(Node(1), db.Name());
        // Taken back before it has left, it could look whole for a moment and leave right after.
        EXPECT_TRUE(WaitUntil([&] { return !NodeReady(admin); }))
            << "node 1 never left the primary component";
        admin.Exec("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'");
        EXPECT_TRUE(orvanel::test::WaitUntilClusterWhole()) << "node 1 did not rejoin";
    }

    void SaveAna(const std::string& cli) {
        table.SetRecNo(table.FindRecNo("USUARIO", "ANA"));
        table.Edit();
        table.FieldByName("CLI").SetString(cli);
        table.Post();
    }

    std::string OnNode(TestDatabase& session, const char* login, const char* column) {
        return ServerValue(session, std::string("SELECT ") + column +
                                        " FROM setup_i WHERE USUARIO = '" + login + "'");
    }

    TestDatabase db;                          // node 1, Admin.ini's server
    TestDatabase second{Node(2), db.Name()};  // the same database through node 2
    TestDatabase third{Node(3), db.Name()};   // and through node 3
    Connection connection{Settings()};
    Table table{connection, "setup_i", EditorSetupFields()};
    bool rejoin_ = false;
};

// A transaction's first statement on a session whose node is cut off: nothing was sent, so the
// transaction starts on the next node, within the same Begin. With the history, a deletion
// through that session is stored with its record.
TEST_F(FailoverTest, ATransactionOnACutOffNodeStartsOnTheNextNode) {
    AccountHistory history(connection, rights::Keys{"47/25", "K"}, "GERENTE", "CAIXA-1");
    history.Prepare();
    history.Attach(table);
    CutOffNodeOne();
    ASSERT_TRUE(WaitUntil([&] { return !NodeReady(db); }));
    ASSERT_TRUE(connection.Usable());  // not known yet: the next statement finds it

    table.SetRecNo(table.FindRecNo("USUARIO", "BETO"));
    EXPECT_NO_THROW(table.Delete());
    EXPECT_EQ(connection.CurrentNode().port, Node(2).port);
    EXPECT_EQ(ServerValue(third, "SELECT COUNT(*) FROM setup_i WHERE USUARIO = 'BETO'"), "0");
    EXPECT_EQ(ServerValue(third, "SELECT acao FROM historico_contas"), "Exclus\xE3o");
    history.Detach();
}

// A read that waits on its node while the node is cut off from the others (here for a table
// another session holds locked, longer than the node takes to leave the primary component) ends
// on the next node, within the same operation and the time limit that the cluster's detection
// time gives.
TEST_F(FailoverTest, AReadOnANodeCutOffWhileItWaitsEndsOnTheNextNode) {
    second.Exec("UPDATE setup_i SET setor = 'GERENCIA' WHERE USUARIO = 'ANA'");
    Query read(connection, {{"setor", FieldKind::Text, 0}},
               "SELECT setor FROM setup_i WHERE USUARIO = ?");
    read.SetParameters({"ANA"});
    TestDatabase holder(Node(1), db.Name());
    holder.Exec("LOCK TABLES setup_i WRITE");
    ASSERT_EQ(mysql_query(connection.Ready(), "SET SESSION lock_wait_timeout = 30"), 0);
    CutOffNodeOne();
    const auto start = Clock::now();
    try {
        read.Open();
    } catch (const DatabaseError& error) {
        FAIL() << error.what();
    }
    const auto took = Clock::now() - start;
    EXPECT_EQ(read.FieldByName("setor").AsString(), "GERENCIA");
    EXPECT_NE(connection.CurrentNode().port, Node(1).port);
    EXPECT_LT(took, kDetection + 1s + 1500ms);
}

// A frozen node says nothing: once the cluster has dropped it (its detection time), and a
// second more, the save goes on another node, in the same operation. The refresh after it
// finds the change.
TEST_F(FailoverTest, AFrozenNodeIsLeftOnceTheClusterDroppedItAndTheSaveGoesOnElsewhere) {
    const AtEnd resume([] { orvanel::test::OnClusterNode("resume-node", 1); });
    ASSERT_TRUE(orvanel::test::OnClusterNode("pause-node", 1));
    const auto start = Clock::now();
    ASSERT_NO_THROW(SaveAna("NNN"));
    const auto took = Clock::now() - start;
    EXPECT_NE(connection.CurrentNode().port, Node(1).port);
    EXPECT_LE(took, kDetection + 1s + 1500ms);  // the client library's slack and a busy machine
    EXPECT_EQ(OnNode(third, "ANA", "CLI"), "NNN");
    EXPECT_TRUE(WaitUntil([&] { return ClusterSize(second) == "2"; }));
    ASSERT_NO_THROW(table.RefreshQuick(false));
    EXPECT_EQ(table.FieldByName("CLI").AsString(), "NNN");
}

// A node frozen right after the commit of a save: the change is on every other node, and the
// quick refresh that follows reads it on the next one instead of waiting out the time limit.
TEST_F(FailoverTest, ANodeFrozenRightAfterTheCommitTheRefreshReadsTheNextNode) {
    SaveAna("NNN");
    const AtEnd resume([] { orvanel::test::OnClusterNode("resume-node", 1); });
    ASSERT_TRUE(orvanel::test::OnClusterNode("pause-node", 1));
    const auto start = Clock::now();
    ASSERT_NO_THROW(table.RefreshQuick(false));
    EXPECT_LE(Clock::now() - start, kDetection + 1s + 1500ms);
    EXPECT_EQ(table.FieldByName("CLI").AsString(), "NNN");
    EXPECT_EQ(OnNode(second, "ANA", "CLI"), "NNN");
}

// Stamps are read in the time zone of the program's first session, whatever the zone of the
// node a failover lands on: a change made after the failover is seen by the quick refresh.
TEST_F(FailoverTest, AfterAFailoverToANodeInAnotherTimeZoneTheQuickRefreshSeesChanges) {
    second.Exec("SET GLOBAL time_zone = '-05:00'");
    const AtEnd restore([this] { second.Exec("SET GLOBAL time_zone = 'SYSTEM'"); });
    // The session is lost; the next one is on node 2, whose sessions start five hours behind.
    db.Exec("KILL " + std::to_string(connection.ServerThreadId()));
    std::this_thread::sleep_for(1100ms);  // a stamp of a later second than the held newest
    third.Exec("UPDATE setup_i SET CLI = 'NSN' WHERE USUARIO = 'BETO'");
    ASSERT_NO_THROW(table.RefreshQuick(false));
    EXPECT_EQ(connection.CurrentNode().port, Node(2).port);
    EXPECT_EQ(table.ValueAt(table.FindRecNo("USUARIO", "BETO"), "CLI"), "NSN");
    // What the server shows as its time stays the first session's local time.
    const auto local = db.Rows("SELECT DATE_FORMAT(NOW(), '%Y-%m-%d %H')");
    Query now(connection, {{"hour", FieldKind::Text, 0}},
              "SELECT DATE_FORMAT(NOW(), '%Y-%m-%d %H') hour FROM DUAL WHERE 1 = ?");
    now.SetParameters({"1"});
    now.Open();
    EXPECT_EQ(now.FieldByName("hour").AsString(), local.at(0).at(0).value_or(""));
}

}  // namespace
}  // namespace orvanel::data::test
