// Every wait for the server has an end: another client's table lock or row lock ends the
// statement with the server's lock-wait error, reported in Portuguese; nothing is written, the
// edit stays, and once the lock is gone the same operation works.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "data/DataSet.h"
#include "tests/data/DataTestSupport.h"

namespace orvanel::data::test {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kTimeout = 2;
// Far below the server's own lock waits (a day for a table, 50 s for a row), far above the
// limit: a wait that was not bounded cannot end inside it.
constexpr auto kBound = 10s;
constexpr unsigned kLockWaitTimeout = 1205;

// Another client's lock, released when the test ends, also when it fails.
class Lock {
  public:
    Lock(orvanel::test::TestDatabase& db, const std::string& take, std::string release)
        : db_(db), release_(std::move(release)) {
        db_.Exec(take);
    }
    ~Lock() {
        try {
            db_.Exec(release_);
        } catch (...) {
        }
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    orvanel::test::TestDatabase& db_;
    std::string release_;
};

class TimeoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db.Exec(
            "INSERT INTO setup_i (Codigo, USUARIO, SENHA) VALUES (1, 'A', 'old'), (2, 'B', 'old')");
        table.SetIndexFieldNames("USUARIO");
        table.Open();
    }

    static ConnectionSettings Limited(const orvanel::test::TestDatabase& db) {
        ConnectionSettings settings = SettingsFor(db);
        settings.timeout = kTimeout;
        return settings;
    }

    // Runs the operation, which must fail with the lock-wait message within the bound.
    void ExpectLockWaitError(const std::function<void()>& operation) {
        const auto start = std::chrono::steady_clock::now();
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.Code(), kLockWaitTimeout) << error.what();
            const std::string text = error.what();
            EXPECT_NE(text.find("Outro usu\xE1rio est\xE1 usando"), std::string::npos) << text;
            EXPECT_NE(text.find("ap\xF3s 1 segundo: nada foi gravado"), std::string::npos) << text;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    }

    void Change(const std::string& password) {
        table.Edit();
        table.FieldByName("SENHA").SetString(password);
    }

    std::string StoredPassword() {
        return ServerValue(db, "SELECT SENHA FROM setup_i WHERE Codigo = 1");
    }

    orvanel::test::TestDatabase db;
    Connection connection{Limited(db)};
    Table table{connection, "setup_i", EditorSetupFields()};
};

TEST_F(TimeoutTest, SessionLockWaitsEndASecondBeforeTheLimit) {
    Query session(connection, {{"tables", FieldKind::Integer}, {"rows", FieldKind::Integer}},
                  "SELECT @@SESSION.lock_wait_timeout AS tables, "
                  "@@SESSION.innodb_lock_wait_timeout AS `rows`");
    session.Open();
    EXPECT_EQ(session.FieldByName("tables").AsString(), "1");
    EXPECT_EQ(session.FieldByName("rows").AsString(), "1");

    // Without a limit the server's own waits stay.
    ConnectionSettings unlimited = SettingsFor(db);
    unlimited.timeout = 0;
    Connection other(unlimited);
    Query defaults(other, {{"tables", FieldKind::Integer}},
                   "SELECT @@SESSION.lock_wait_timeout AS tables");
    defaults.Open();
    EXPECT_EQ(defaults.FieldByName("tables").AsString(), "86400");
}

TEST_F(TimeoutTest, RefreshUnderAnotherClientsTableLockEndsAndWorksAfterwards) {
    {
        Lock lock(db, "LOCK TABLES setup_i WRITE", "UNLOCK TABLES");
        db.Exec("UPDATE setup_i SET SENHA = 'locked' WHERE Codigo = 2");
        ExpectLockWaitError([&] { table.Refresh(); });
        EXPECT_EQ(table.RecordCount(), 2);
    }
    table.Refresh();
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.ValueAt(2, "SENHA"), "locked");
}

struct LockCase {
    const char* name;
    const char* take;
    const char* release;
};

class LockedWriteTest : public TimeoutTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedWriteTest, PostEndsWithNothingWrittenAndTheEditKept) {
    Change("new");
    {
        if (std::string(GetParam().take).rfind("SELECT", 0) == 0) db.Exec("START TRANSACTION");
        Lock lock(db, GetParam().take, GetParam().release);
        ExpectLockWaitError([&] { table.Post(); });
        EXPECT_EQ(table.State(), DataSetState::Edit);
        EXPECT_EQ(table.FieldByName("SENHA").AsString(), "new");
    }
    EXPECT_EQ(StoredPassword(), "old");
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(StoredPassword(), "new");
    EXPECT_EQ(table.State(), DataSetState::Browse);
}

TEST_P(LockedWriteTest, DeleteEndsWithNothingDeleted) {
    {
        if (std::string(GetParam().take).rfind("SELECT", 0) == 0) db.Exec("START TRANSACTION");
        Lock lock(db, GetParam().take, GetParam().release);
        ExpectLockWaitError([&] { table.Delete(); });
    }
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "2");
    table.Delete();
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Locks, LockedWriteTest,
    ::testing::Values(LockCase{"TableLock", "LOCK TABLES setup_i WRITE", "UNLOCK TABLES"},
                      LockCase{"RowLock", "SELECT Codigo FROM setup_i WHERE Codigo = 1 FOR UPDATE",
                               "ROLLBACK"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Busy, then not busy, as often as there were exchanges: a wait inside a wait (connecting
// during a statement) is not told twice, and a failed exchange still ends its wait.
void ExpectAlternating(const std::vector<bool>& calls) {
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(calls.size() % 2, 0U);
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], i % 2 == 0) << i;
}

TEST_F(TimeoutTest, BusyHookBracketsEveryExchangeOnceAlsoWhenItFails) {
    std::vector<bool> calls;
    connection.SetBusyHook([&](bool busy) { calls.push_back(busy); });
    connection.Close();
    table.Refresh();
    ExpectAlternating(calls);

    calls.clear();
    {
        Lock lock(db, "LOCK TABLES setup_i WRITE", "UNLOCK TABLES");
        EXPECT_THROW(table.Refresh(), DatabaseError);
    }
    ExpectAlternating(calls);
}

}  // namespace
}  // namespace orvanel::data::test
