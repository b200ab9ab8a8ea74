// A server that stops answering (its process frozen with SIGSTOP) or goes away and comes back:
// the statement ends within the time limit with a message that says what became of the change,
// the edit stays, no other row changes, and once the server is back the same operation works.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "data/DataSet.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/FrozenServer.h"

namespace orvanel::data::test {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kTimeout = 2;
constexpr auto kBound = 10s;  // far above the limit, far below an unbounded wait
const std::string kDir = ORVANEL_SECOND_DB_DIR;

const orvanel::test::ServerFacts& SecondServer() {
    static const auto facts = orvanel::test::ReadServerFacts(kDir + "/server.ini");
    return facts;
}

void RunDbServer(const std::string& command) {
    const std::string line = "bash '" + std::string(ORVANEL_DB_SERVER_SCRIPT) + "' " + command +
                             " '" + kDir + "' >/dev/null";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

using orvanel::test::FrozenServer;

// The server stopped for the scope's life, started again on the same port afterwards.
class StoppedServer {
  public:
    StoppedServer() { RunDbServer("stop"); }
    ~StoppedServer() { RunDbServer("start"); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;
};

class ServerFaultTest : public ::testing::Test {
  protected:
    static ConnectionSettings Limited(const orvanel::test::TestDatabase& db) {
        ConnectionSettings settings = SettingsFor(db, SecondServer());
        settings.timeout = kTimeout;
        return settings;
    }

    void SetUp() override {
        db.Exec(
            "INSERT INTO setup_i (Codigo, USUARIO, SENHA) VALUES (1, 'A', 'old'), (2, 'B', 'old')");
        table.SetIndexFieldNames("USUARIO");
        table.Open();
    }

    // The table as the server holds it, read over a session of its own (the test's own session
    // may not outlive a restart).
    std::string Rows() {
        Connection reader(SettingsFor(db, SecondServer()));
        Query rows(reader, {{"r", FieldKind::Text, 200}},
                   "SELECT GROUP_CONCAT(Codigo, ':', USUARIO, ':', SENHA ORDER BY Codigo) AS r "
                   "FROM setup_i");
        rows.Open();
        return rows.FieldByName("r").AsString();
    }

    // The operation must fail within the bound with a message holding `expected`.
    static void ExpectError(const std::function<void()>& operation, const std::string& expected) {
        const auto start = std::chrono::steady_clock::now();
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    }

    orvanel::test::TestDatabase db{SecondServer(), true};
    Connection connection{Limited(db)};
    Table table{connection, "setup_i", EditorSetupFields()};
};

TEST_F(ServerFaultTest, ReadFromAFrozenServerEndsWithNothingWritten) {
    {
        FrozenServer frozen{kDir};
        ASSERT_TRUE(frozen.Frozen());
        ExpectError([&] { table.Refresh(); },
                    "O servidor n\xE3o respondeu em 2 segundos: nada foi gravado.");
        EXPECT_EQ(table.RecordCount(), 2);
    }
    table.Refresh();
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(ServerFaultTest, SaveToAFrozenServerEndsWithNothingWrittenAndTheNextSaveWorks) {
    table.Edit();
    table.FieldByName("SENHA").SetString("new");
    {
        FrozenServer frozen{kDir};
        ASSERT_TRUE(frozen.Frozen());
        ExpectError([&] { table.Post(); },
                    "O servidor n\xE3o respondeu em 2 segundos: nada foi gravado.");
        EXPECT_EQ(table.State(), DataSetState::Edit);
        EXPECT_EQ(table.FieldByName("SENHA").AsString(), "new");
    }
    EXPECT_EQ(Rows(), "1:A:old,2:B:old");
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(Rows(), "1:A:new,2:B:old");
}

// The update has reached the server and waits there for another client's row lock when the
// server freezes: the client cannot know whether it will be stored.
TEST_F(ServerFaultTest, WriteCaughtInFlightMayOrMayNotBeStoredAndTheNextSaveWorks) {
    table.Edit();
    table.FieldByName("SENHA").SetString("new");
    db.Exec("START TRANSACTION");
    db.Exec("SELECT Codigo FROM setup_i WHERE Codigo = 1 FOR UPDATE");
    const std::string waiting =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE = 'Updating' AND ID = " +
        std::to_string(connection.ServerThreadId());
    std::unique_ptr<FrozenServer> frozen;
    std::thread freezer([&] {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ServerValue(db, waiting) == "1") {
                frozen = std::make_unique<FrozenServer>(kDir);
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
    });
    try {
        table.Post();
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("O servidor n\xE3o respondeu em 2 segundos enquanto a altera\xE7\xE3o "
                            "era gravada: ela pode ou n\xE3o ter sido gravada."),
                  std::string::npos)
            << error.what();
    }
    freezer.join();
    ASSERT_TRUE(frozen && frozen->Frozen());
    frozen.reset();
    db.Exec("ROLLBACK");
    EXPECT_EQ(table.State(), DataSetState::Edit);
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(Rows(), "1:A:new,2:B:old");
}

TEST_F(ServerFaultTest, SaveWhileTheServerIsDownFailsAndWorksOnceItIsBack) {
    table.Edit();
    table.FieldByName("SENHA").SetString("new");
    {
        StoppedServer stopped;
        ExpectError([&] { table.Post(); }, "Can't connect");
        EXPECT_EQ(table.State(), DataSetState::Edit);
    }
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(Rows(), "1:A:new,2:B:old");
    table.Refresh();
    EXPECT_EQ(table.RecordCount(), 2);
}

}  // namespace
}  // namespace orvanel::data::test
