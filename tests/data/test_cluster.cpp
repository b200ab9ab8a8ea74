// Orvanel on a two-node Galera cluster: what is written through one node arrives on the other, a
// write that loses a conflict with the other node is sent again, and the quick refresh sees rows
// stamped by other clocks or committed late. Moving to the other node when one fails is tested
// through the window (tests/editor/test_editor_cluster.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "accounts/AccountHistory.h"
#include "data/DataSet.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/Cluster.h"

namespace orvanel::data::test {
namespace {

using namespace std::chrono_literals;
using orvanel::accounts::AccountHistory;
using orvanel::test::SeeEverything;
using orvanel::test::ServerFacts;
using orvanel::test::TestDatabase;

ServerFacts Node(int n) { return orvanel::test::ClusterNode(n); }

class ClusterTest : public orvanel::test::WholeClusterFirst, public ::testing::Test {
  protected:
    void SetUp() override {
        SeeEverything(db);
        SeeEverything(other);
        db.Exec(
            "INSERT INTO setup_i (USUARIO, CLI, setor) VALUES ('ANA', 'SSS', 'CAIXA'), "
            "('BETO', 'SSS', 'CAIXA')");
        table.SetIndexFieldNames("USUARIO");
        table.Open();
    }

    std::string Held(const char* login, const char* field) const {
        const int recNo = table.FindRecNo("USUARIO", login);
        return recNo == 0 ? "<not held>" : table.ValueAt(recNo, field);
    }

    // Changes ANA's CLI through the window's path: edit, post, quick refresh.
    void SaveAna(Table& target, const std::string& cli) {
        target.SetRecNo(target.FindRecNo("USUARIO", "ANA"));
        target.Edit();
        target.FieldByName("CLI").SetString(cli);
        target.Post();
        target.RefreshQuick(false);
    }

    std::string OnOtherNode(const std::string& login, const char* column) {
        return ServerValue(other, std::string("SELECT ") + column +
                                      " FROM setup_i WHERE USUARIO = '" + login + "'");
    }

    TestDatabase db;                         // node 1, the test server
    TestDatabase other{Node(2), db.Name()};  // the same database through node 2
    Connection connection{SettingsFor(db)};
    Table table{connection, "setup_i", EditorSetupFields()};
};

TEST_F(ClusterTest, AdditionsChangesAndDeletionsArriveOnTheOtherNodeByteForByte) {
    const std::string login = "JOS\xC9 \xC7\xE3o";  // latin1, trailing text kept
    const std::string password = std::string("\x01\x7F\x80\x81\x9F\xA0\xFF", 7) + " ";
    table.Append();
    table.FieldByName("USUARIO").SetString(login);
    table.FieldByName("SENHA").SetString(password);
    table.Post();
    table.RefreshQuick(false);
    const std::string added = table.FieldByName("Codigo").AsString();
    table.SetRecNo(table.FindRecNo("USUARIO", "BETO"));
    table.Edit();
    table.FieldByName("setor").SetString("GER\xCANCIA");
    table.Post();
    table.SetRecNo(table.FindRecNo("USUARIO", "ANA"));
    table.Delete();

    const char* all = "SELECT * FROM setup_i ORDER BY Codigo";
    const auto here = db.Rows(all);
    EXPECT_EQ(other.Rows(all), here);
    ASSERT_EQ(here.size(), 2U);
    EXPECT_EQ(OnOtherNode("BETO", "setor"), "GER\xCANCIA");
    EXPECT_EQ(ServerValue(other,
                          "SELECT HEX(CONCAT(USUARIO, '|', SENHA)) FROM setup_i WHERE "
                          "Codigo = " +
                              added),
              "4A4F53C920C7E36F7C017F80819FA0FF20");
    EXPECT_EQ(ServerValue(other, "SELECT COUNT(*) FROM setup_i WHERE USUARIO = 'ANA'"), "0");
}

TEST_F(ClusterTest, SessionsOnTheClusterWaitForEveryCommittedWriteBeforeReading) {
    Query syncWait(connection, {{"wait", FieldKind::Integer}}, "SELECT @@wsrep_sync_wait AS wait");
    syncWait.Open();
    EXPECT_EQ(syncWait.FieldByName("wait").AsString(), "1");
    // A row committed through the other node is there for the very next read here.
    for (int i = 0; i < 20; ++i) {
        other.Exec("UPDATE setup_i SET setor = 'V" + std::to_string(i) +
                   "' WHERE USUARIO = 'BETO'");
        table.Refresh();
        ASSERT_EQ(Held("BETO", "setor"), "V" + std::to_string(i));
    }
}

// Our post waits behind a local transaction that holds ANA's row; the other node then changes
// the same row, and applying that change aborts both the holder and our waiting statement
// (error 1213), as a certification conflict does.
// Sessions a user opened on a node, as the node counts them (USER_STATISTICS).
long long SessionsOpened(TestDatabase& node, const std::string& user) {
    const auto rows = node.Rows(
        "SELECT TOTAL_CONNECTIONS FROM information_schema.USER_STATISTICS WHERE USER = '" + user +
        "'");
    return rows.empty() ? 0 : std::stoll(rows.front().front().value_or("0"));
}

// The session moved to the second node when the first dropped it: the ranges of an opening
// read from there too, not from the first node named.
TEST_F(ClusterTest, AnOpeningOverKeyRangesReadsFromTheNodeTheSessionUses) {
    const std::string user = "p" + db.Name().substr(db.Name().size() - 20);
    db.Exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'senha'");
    struct Drop {
        TestDatabase& db;
        std::string user;
        ~Drop() {
            try {
                db.Exec("DROP USER IF EXISTS '" + user + "'@'%'");
            } catch (...) {
            }
        }
    } drop{db, user};
    db.Exec("GRANT ALL ON `" + db.Name() + "`.* TO '" + user + "'@'%'");
    db.Exec("SET GLOBAL userstat = 1");
    other.Exec("SET GLOBAL userstat = 1");
    ConnectionSettings settings = SettingsFor(db);
    settings.user = user;
    settings.password = "senha";
    const ServerFacts second = Node(2);
    settings.otherNodes = {{second.host, second.port}};
    Connection session{settings};
    session.Open();
    db.Exec("KILL " + std::to_string(session.ServerThreadId()));
    Table ranged{session, "setup_i", EditorSetupFields()};
    ranged.SetIndexFieldNames("USUARIO");
    ranged.SetParallelReading(0, 3);
    const long long onFirst = SessionsOpened(db, user);
    const long long onSecond = SessionsOpened(other, user);
    ranged.Open();
    EXPECT_EQ(session.CurrentNode(), (ServerAddress{second.host, second.port}));
    EXPECT_EQ(SessionsOpened(other, user) - onSecond, 4);  // the session again, one per range
    EXPECT_EQ(SessionsOpened(db, user) - onFirst, 0);
    EXPECT_EQ(HeldLogins(ranged), (std::vector<std::string>{"ANA", "BETO"}));
}

class ConflictTest : public ClusterTest {
  protected:
    static ConnectionSettings Once(ConnectionSettings settings) {
        settings.conflictRetries = 0;
        return settings;
    }
    // A connection that sends a write that lost a conflict only once, and its table.
    void OpenOnce() {
        onceTable.SetIndexFieldNames("USUARIO");
        onceTable.Open();
    }
    Connection once{Once(SettingsFor(db))};
    Table onceTable{once, "setup_i", EditorSetupFields()};

    // Posts `target`'s pending change into that conflict; gives the error, empty when stored.
    std::string PostIntoAConflict(Connection& through, Table& target) {
        TestDatabase holder(Node(1), db.Name());
        TestDatabase watcher(Node(1), db.Name());
        SeeEverything(holder);
        holder.Exec("BEGIN");
        holder.Exec("UPDATE setup_i SET apelido = 'SEGURA' WHERE USUARIO = 'ANA'");
        const auto session = std::to_string(through.ServerThreadId());
        bool sawWait = false;
        std::thread otherNode([&] {
            // Waiting for the row's lock itself: a statement merely running could still take the
            // row after the other node's change is applied, and meet no conflict. While the test
            // holds the cluster, the post is the only statement that can wait for a row lock.
            const std::string waiting =
                "SELECT COUNT(*) FROM information_schema.PROCESSLIST p JOIN "
                "information_schema.GLOBAL_STATUS s ON s.VARIABLE_NAME = "
                "'INNODB_ROW_LOCK_CURRENT_WAITS' WHERE p.STATE = 'Updating' AND "
                "CAST(s.VARIABLE_VALUE AS UNSIGNED) > 0 AND p.ID = " +
                session;
            for (int i = 0; i < 3000 && !sawWait; ++i) {
                sawWait = ServerValue(watcher, waiting) == "1";
                if (!sawWait) std::this_thread::sleep_for(10ms);
            }
            if (sawWait) {
                other.Exec("UPDATE setup_i SET setor = 'OUTRO' WHERE USUARIO = 'ANA'");
            } else {
                holder.Exec("ROLLBACK");  // let the post go on; the test fails below
            }
        });
        std::string error;
        try {
            target.Post();
        } catch (const DatabaseError& e) {
            error = e.what();
        }
        otherNode.join();
        EXPECT_TRUE(sawWait) << "the post never waited for the row";
        return error;
    }

    void EditAna(Table& target, const char* cli) {
        target.SetRecNo(target.FindRecNo("USUARIO", "ANA"));
        target.Edit();
        target.FieldByName("CLI").SetString(cli);
    }
};

TEST_F(ConflictTest, AWriteThatLostAConflictIsSentAgainAndStored) {
    EditAna(table, "NNN");
    EXPECT_EQ(PostIntoAConflict(connection, table), "");
    EXPECT_EQ(table.State(), DataSetState::Browse);
    // Both changes are kept: the other node's sector and our flags.
    EXPECT_EQ(OnOtherNode("ANA", "CLI"), "NNN");
    EXPECT_EQ(OnOtherNode("ANA", "setor"), "OUTRO");
    EXPECT_EQ(ServerValue(db, "SELECT CONCAT(CLI, setor) FROM setup_i WHERE USUARIO = 'ANA'"),
              "NNNOUTRO");
}

TEST_F(ConflictTest, AfterTheLastAttemptTheMessageSaysNothingWasStoredAndTheEditStays) {
    OpenOnce();
    EditAna(onceTable, "NNN");

    const std::string error = PostIntoAConflict(once, onceTable);
    EXPECT_NE(error.find("nada foi gravado"), std::string::npos) << error;
    EXPECT_NE(error.find("1 tentativa"), std::string::npos) << error;
    EXPECT_EQ(onceTable.State(), DataSetState::Edit);
    EXPECT_EQ(onceTable.FieldByName("CLI").AsString(), "NNN");
    EXPECT_EQ(OnOtherNode("ANA", "CLI"), "SSS");
    EXPECT_EQ(OnOtherNode("ANA", "setor"), "OUTRO");

    EXPECT_TRUE(onceTable.Post());  // saving again, without a conflict, stores it
    EXPECT_EQ(OnOtherNode("ANA", "CLI"), "NNN");
    EXPECT_EQ(OnOtherNode("ANA", "setor"), "OUTRO");
}

// With the history the conflict undoes the change and its record together; the whole
// transaction is sent again, as a statement alone is without the history, and recorded once.
TEST_F(ConflictTest, WithTheHistoryAConflictIsSentAgainWholeAndRecordedOnce) {
    AccountHistory history(connection, rights::Keys{"47/25", "K"}, "GERENTE", "CAIXA-1");
    history.Prepare();
    history.Attach(table);
    EditAna(table, "NNN");

    EXPECT_EQ(PostIntoAConflict(connection, table), "");
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(OnOtherNode("ANA", "CLI"), "NNN");
    EXPECT_EQ(OnOtherNode("ANA", "setor"), "OUTRO");
    EXPECT_EQ(ServerValue(other, "SELECT COUNT(*) FROM historico_contas"), "1");
    history.Detach();
}

TEST_F(ConflictTest, WithTheHistoryAfterTheLastAttemptNothingIsStoredNorRecordedAndSaysSo) {
    OpenOnce();
    AccountHistory history(once, rights::Keys{"47/25", "K"}, "GERENTE", "CAIXA-1");
    history.Prepare();
    history.Attach(onceTable);
    EditAna(onceTable, "NNN");

    const std::string error = PostIntoAConflict(once, onceTable);
    EXPECT_NE(error.find("nada foi gravado, nem a altera\xE7\xE3o nem o seu hist\xF3rico"),
              std::string::npos)
        << error;
    EXPECT_EQ(onceTable.State(), DataSetState::Edit);
    EXPECT_EQ(OnOtherNode("ANA", "CLI"), "SSS");
    EXPECT_EQ(ServerValue(other, "SELECT COUNT(*) FROM historico_contas"), "0");

    EXPECT_TRUE(onceTable.Post());
    EXPECT_EQ(OnOtherNode("ANA", "CLI"), "NNN");
    EXPECT_EQ(ServerValue(other, "SELECT COUNT(*) FROM historico_contas"), "1");
    history.Detach();
}

// A row changed through the other node whose session clock is off by `offset` seconds is read
// by the next quick refresh, and so is a row changed after it with the right clock.
TEST_F(ClusterTest, QuickRefreshSeesRowsStampedByClocksBehindAndAhead) {
    int round = 0;
    for (const int offset : {-2, 2, 3600}) {
        SCOPED_TRACE("clock off by " + std::to_string(offset) + " s");
        const std::string first = "A" + std::to_string(++round);
        other.Exec("SET timestamp = UNIX_TIMESTAMP() + (" + std::to_string(offset) + ")");
        other.Exec("UPDATE setup_i SET setor = '" + first + "' WHERE USUARIO = 'BETO'");
        other.Exec("SET timestamp = DEFAULT");
        SaveAna(table, first);
        EXPECT_EQ(Held("BETO", "setor"), first);

        const std::string second = "B" + std::to_string(round);
        other.Exec("UPDATE setup_i SET setor = '" + second + "' WHERE USUARIO = 'BETO'");
        SaveAna(table, second);
        EXPECT_EQ(Held("BETO", "setor"), second);
        EXPECT_EQ(Held("ANA", "CLI"), second);
    }
}

TEST_F(ClusterTest, QuickRefreshSeesATransactionThatCommitsAfterTheSave) {
    // Its change is stamped when the statement runs, a second before our save.
    // By its key, so that the open transaction holds BETO's row only.
    const std::string beto = Held("BETO", "Codigo");
    other.Exec("BEGIN");
    other.Exec("SET timestamp = UNIX_TIMESTAMP() - 1");
    other.Exec("UPDATE setup_i SET setor = 'TARDE' WHERE Codigo = " + beto);
    SaveAna(table, "NNN");
    EXPECT_EQ(Held("BETO", "setor"), "CAIXA");  // not committed yet
    other.Exec("COMMIT");
    other.Exec("SET timestamp = DEFAULT");
    SaveAna(table, "NSN");
    EXPECT_EQ(Held("BETO", "setor"), "TARDE");
}

// Two stations, one on each node, store the same login at the same moment: the holder's change
// is stored but not yet committed when the other's is stored and committed through the other
// node. No lock spans the nodes; the claims of the one login conflict, and the holder, whose
// commit loses, finds the other's account.
struct ClusterLoginCase {
    const char* name;
    int holderNode;
    std::function<bool(Station&)> held;
    std::function<bool(Station&)> other;
};

class SameLoginThroughBothNodes : public ClusterTest,
                                  public ::testing::WithParamInterface<ClusterLoginCase> {};

TEST_P(SameLoginThroughBothNodes, IsStoredOnceAndTheLoserFindsItTaken) {
    const ClusterLoginCase& c = GetParam();
    Station onNode1(SettingsFor(db));
    Station onNode2(SettingsFor(db, Node(2)));
    onNode1.claim.Prepare();
    onNode2.claim.Prepare();
    Station& holder = c.holderNode == 1 ? onNode1 : onNode2;
    Station& winner = c.holderNode == 1 ? onNode2 : onNode1;
    std::string winnerOutcome = "not run";
    holder.table.SetWriteWrapper([&](const RowChange&, const Table::StoreChange& store) {
        holder.connection.Begin();
        try {
            store();
            winnerOutcome = Outcome([&] { return c.other(winner); });
            holder.connection.Commit();
        } catch (...) {
            holder.connection.Rollback();
            throw;
        }
    });
    const std::string holderOutcome = Outcome([&] { return c.held(holder); });
    holder.table.SetWriteWrapper({});
    EXPECT_EQ(winnerOutcome, "stored");
    EXPECT_EQ(holderOutcome, "taken");
    const char* count = "SELECT COUNT(*) FROM setup_i WHERE BINARY USUARIO = 'DORA'";
    EXPECT_EQ(ServerValue(db, count), "1");
    EXPECT_EQ(ServerValue(other, count), "1");
    EXPECT_EQ(ServerValue(other, "SELECT COUNT(*) FROM logins_contas"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Logins, SameLoginThroughBothNodes,
    ::testing::Values(ClusterLoginCase{"TwoAdditionsNode1Holds", 1,
                                       [](Station& s) { return s.Add("DORA"); },
                                       [](Station& s) { return s.Add("DORA"); }},
                      ClusterLoginCase{"TwoAdditionsNode2Holds", 2,
                                       [](Station& s) { return s.Add("DORA"); },
                                       [](Station& s) { return s.Add("DORA"); }},
                      ClusterLoginCase{"AChangeOfLoginAgainstAnAddition", 1,
                                       [](Station& s) { return s.Rename("ANA", "DORA"); },
                                       [](Station& s) { return s.Add("DORA"); }}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvanel::data::test
