// The shared connection: latin1 over TCP, opened on demand, opened again after it was lost, and
// a write lost on the way never sent again behind the caller's back.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "data/DataSet.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/Ports.h"

namespace orvanel::data::test {
namespace {

using namespace std::chrono_literals;

class ConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db.Exec(
            "INSERT INTO setup_i (Codigo, USUARIO, SENHA) VALUES (1, 'A', 'old'), (2, 'B', 'old')");
        db.Exec("INSERT INTO Funcionario (nomefuncionario, ativo) VALUES ('MARIA', 'S')");
        table.SetIndexFieldNames("USUARIO");
    }

    // Who the server thinks is on the other end of this session.
    std::string PeerOf(Connection& c) {
        Query peer(c, {{"HOST", FieldKind::Text, 64}},
                   "SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()");
        peer.Open();
        return peer.FieldByName("HOST").AsString();
    }

    void Kill(unsigned long id) { db.Exec("KILL " + std::to_string(id)); }

    orvanel::test::TestDatabase db;
    Connection connection{SettingsFor(db)};
    Table table{connection, "setup_i", EditorSetupFields()};
};

TEST_F(ConnectionTest, OpeningADataSetConnectsFirstWithLatin1) {
    EXPECT_FALSE(connection.Connected());
    Query session(
        connection,
        {{"client", FieldKind::Text}, {"conn", FieldKind::Text}, {"results", FieldKind::Text}},
        "SELECT @@character_set_client AS client, @@character_set_connection AS conn, "
        "@@character_set_results AS results");
    session.Open();
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(session.FieldByName("client").AsString(), "latin1");
    EXPECT_EQ(session.FieldByName("conn").AsString(), "latin1");
    EXPECT_EQ(session.FieldByName("results").AsString(), "latin1");
}

TEST_F(ConnectionTest, EmptyServerAndLocalhostGoOverTcpTo127001) {
    for (const char* server : {"", "localhost"}) {
        ConnectionSettings settings = SettingsFor(db);
        settings.server = server;
        Connection local(settings);
        EXPECT_EQ(PeerOf(local).rfind("127.0.0.1:", 0), 0U) << "server '" << server << "'";
    }
}

TEST_F(ConnectionTest, WrongPasswordIsTheServersError) {
    ConnectionSettings settings = SettingsFor(db);
    settings.password = "not-the-password";
    Connection refused(settings);
    try {
        refused.Open();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.Code(), 1045U);  // ER_ACCESS_DENIED_ERROR
        EXPECT_EQ(std::string(error.what()).find("not-the-password"), std::string::npos);
    }
    EXPECT_FALSE(refused.Connected());
}

using orvanel::test::ClosedPort;

TEST_F(ConnectionTest, WhenAdminIniServerIsDownTheOtherNodesAreTriedInOrder) {
    ConnectionSettings settings = SettingsFor(db);
    const ServerAddress server{settings.server, settings.port};
    settings.port = ClosedPort();
    settings.otherNodes = {{"127.0.0.1", ClosedPort()}, server};
    Connection failingOver(settings);
    failingOver.Open();
    EXPECT_EQ(failingOver.CurrentNode(), server);
    EXPECT_EQ(PeerOf(failingOver).rfind("127.0.0.1:", 0), 0U);
}

TEST_F(ConnectionTest, WhenNoNodeCanBeUsedTheMessageNamesEachOne) {
    ConnectionSettings settings = SettingsFor(db);
    settings.port = ClosedPort();
    settings.otherNodes = {{"127.0.0.1", ClosedPort()}};
    Connection nowhere(settings);
    try {
        nowhere.Open();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        const std::string message = error.what();
        for (const unsigned port : {settings.port, settings.otherNodes[0].port}) {
            EXPECT_NE(message.find("127.0.0.1:" + std::to_string(port) + ": "), std::string::npos)
                << message;
        }
        EXPECT_EQ(message.find(settings.password), std::string::npos);
    }
    EXPECT_FALSE(nowhere.Connected());
}

struct AfterKill {
    const char* name;
    std::function<void(Table&, Query&)> run;
};

class ReconnectTest : public ConnectionTest, public ::testing::WithParamInterface<AfterKill> {};

TEST_P(ReconnectTest, NextOperationOpensTheConnectionAgain) {
    Query employees(connection, {{"nomefuncionario", FieldKind::Text, 50}},
                    "SELECT nomefuncionario FROM Funcionario");
    table.Open();
    const unsigned long killed = connection.ServerThreadId();
    Kill(killed);
    GetParam().run(table, employees);
    EXPECT_NE(connection.ServerThreadId(), killed);
    EXPECT_TRUE(connection.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ReconnectTest,
    ::testing::Values(AfterKill{"OpenAnotherDataSet",
                                [](Table&, Query& qry) {
                                    qry.Open();
                                    EXPECT_EQ(qry.FieldByName("nomefuncionario").AsString(),
                                              "MARIA");
                                }},
                      AfterKill{"Refresh",
                                [](Table& tbl, Query&) {
                                    tbl.Refresh();
                                    EXPECT_EQ(tbl.RecordCount(), 2);
                                }},
                      AfterKill{"Post",
                                [](Table& tbl, Query&) {
                                    tbl.Edit();
                                    tbl.FieldByName("SENHA").SetString("new");
                                    EXPECT_TRUE(tbl.Post());
                                }},
                      AfterKill{"QuickRefresh",
                                [](Table& tbl, Query&) { tbl.RefreshQuick(false); }},
                      AfterKill{"Delete",
                                [](Table& tbl, Query&) {
                                    tbl.Delete();
                                    EXPECT_EQ(tbl.RecordCount(), 1);
                                }},
                      AfterKill{"ReopenAfterClose",
                                [](Table& tbl, Query&) {
                                    tbl.Close();
                                    tbl.Open();
                                    EXPECT_EQ(tbl.RecordCount(), 2);
                                }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ConnectionTest, WriteLostOnTheWayIsReportedAndNotSentAgain) {
    table.Open();
    table.Edit();
    table.FieldByName("SENHA").SetString("new");
    const unsigned long session = connection.ServerThreadId();

    // Another program holds the row, so the update waits; the server then kills the waiting
    // session: whether the change was stored cannot be known from the client.
    db.Exec("START TRANSACTION");
    db.Exec("SELECT Codigo FROM setup_i WHERE Codigo = 1 FOR UPDATE");
    bool killed = false;
    std::thread killer([&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        const std::string waiting =
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE = 'Updating' "
            "AND ID = " +
            std::to_string(session);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ServerValue(db, waiting) == "1") {
                Kill(session);
                killed = true;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    try {
        table.Post();
        killer.join();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        killer.join();
        EXPECT_NE(
            std::string(error.what()).find("a altera\xE7\xE3o pode ou n\xE3o ter sido gravada"),
            std::string::npos)
            << error.what();
    }
    ASSERT_TRUE(killed);
    db.Exec("ROLLBACK");
    EXPECT_EQ(table.State(), DataSetState::Edit);
    EXPECT_EQ(ServerValue(db, "SELECT SENHA FROM setup_i WHERE Codigo = 1"), "old");

    // Posting again is the caller's decision; it goes over a new session.
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(ServerValue(db, "SELECT SENHA FROM setup_i WHERE Codigo = 1"), "new");
    EXPECT_NE(connection.ServerThreadId(), session);
}

}  // namespace
}  // namespace orvanel::data::test
