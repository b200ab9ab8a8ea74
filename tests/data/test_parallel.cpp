// A table opened over key ranges read at once on sessions of their own holds what one session
// reads: the same rows, bytes and order, found by key; a failing range fails the opening with
// the server's message; the extra sessions end with the opening; a server that refuses them
// still serves the one session; how many ranges follows the cores the process may use.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "data/DataSet.h"
#include "tests/data/DataTestSupport.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace orvanel::data::test {
namespace {

using namespace std::chrono_literals;
using orvanel::test::TestDatabase;
using OptionalText = std::optional<std::string>;

constexpr std::size_t kNeverParallel = std::numeric_limits<std::size_t>::max();

std::string SqlBytes(const OptionalText& value) {
    if (!value) return "NULL";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex = "_latin1 X'";  // the column's own character set on every schema
    for (const unsigned char byte : *value) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex + "'";
}

// A user of the test's own, whose sessions the server counts (information_schema's
// USER_STATISTICS), so that a test sees how many sessions an opening took.
class CountedUser {
  public:
    explicit CountedUser(TestDatabase& db, const std::string& limit = "")
        : db_(db),
          name_("p" + db.Name().substr(db.Name().size() > 20 ? db.Name().size() - 20 : 0)) {
        db_.Exec("SET GLOBAL userstat = 1");
        db_.Exec("DROP USER IF EXISTS '" + name_ + "'@'%'");
        db_.Exec("CREATE USER '" + name_ + "'@'%' IDENTIFIED BY 'senha'" + limit);
        db_.Exec("GRANT ALL ON `" + db_.Name() + "`.* TO '" + name_ + "'@'%'");
    }
    ~CountedUser() {
        try {
            db_.Exec("DROP USER IF EXISTS '" + name_ + "'@'%'");
        } catch (...) {
        }
    }
    ConnectionSettings Settings() const {
        ConnectionSettings settings = SettingsFor(db_);
        settings.user = name_;
        settings.password = "senha";
        return settings;
    }
    // Sessions opened since the user was made, on the server db talks to.
    static long long Opened(TestDatabase& on, const std::string& name) {
        const auto rows = on.Rows(
            "SELECT TOTAL_CONNECTIONS FROM information_schema.USER_STATISTICS WHERE USER = '" +
            name + "'");
        return rows.empty() ? 0 : std::stoll(rows.front().front().value_or("0"));
    }
    long long Opened() const { return Opened(db_, name_); }
    // Sessions open now; those just closed may take the server a moment to end.
    long long OpenNow(long long expected) const {
        long long now = -1;
        for (int i = 0; i < 500; ++i) {
            const auto rows = db_.Rows(
                "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" + name_ + "'");
            now = std::stoll(rows.front().front().value_or("0"));
            if (now == expected) break;
            std::this_thread::sleep_for(10ms);
        }
        return now;
    }
    const std::string& Name() const { return name_; }

  private:
    TestDatabase& db_;
    std::string name_;
};

// Every value of every held row, in order.
std::vector<std::vector<OptionalText>> Held(const Table& table) {
    std::vector<std::vector<OptionalText>> rows;
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
        std::vector<OptionalText> row;
        for (std::size_t f = 0; f < table.FieldCount(); ++f) {
            const auto value = table.HeldValue(recNo, table.FieldAt(f));
            row.push_back(value ? OptionalText(std::string(*value)) : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Ordered by login, read over that many ranges at once, or on its own session alone.
void OrderAndSplit(Table& table, std::size_t streams, std::size_t minimumKeys = 0) {
    table.SetIndexFieldNames("USUARIO");
    table.SetParallelReading(streams > 1 ? minimumKeys : kNeverParallel, streams);
}

// A table on a session of its own (setup_i as the editor reads it, unless told otherwise),
// ordered and split as OrderAndSplit says; not open yet.
struct SplitTable {
    SplitTable(const ConnectionSettings& settings, std::size_t streams,
               const std::string& name = "setup_i",
               std::vector<FieldDef> fields = EditorSetupFields())
        : connection{settings}, table{connection, name, std::move(fields)} {
        OrderAndSplit(table, streams);
    }
    Connection connection;
    Table table;
};

// What one session alone reads of setup_i, in order.
std::vector<std::vector<OptionalText>> ReadByOneSession(TestDatabase& db) {
    SplitTable one{SettingsFor(db), 1};
    one.table.Open();
    return Held(one.table);
}

// Logins that collate alike in every way the order tells apart: case, accents, blanks, nulls,
// empty texts, equal logins whose keys break the tie; keys with gaps, from below zero to one
// beyond the rest.
void FillAlikeLogins(TestDatabase& db, int count) {
    const std::vector<OptionalText> names = {
        "ana",      "Ana",     "\xC1UREA", "BRUNO",      "bruno",
        "JOS\xC9",  "JOSE",    "",         std::nullopt, "MARIA APARECIDA",
        "\xC9lcio", "ELCIO 1", "ELCIO 10", "\xC7ICERO",  "z\xFF\xFE",
        "A  "};
    std::mt19937 random(29);
    std::string sql = "INSERT INTO setup_i (Codigo, USUARIO, SENHA, CLI) VALUES ";
    long long key = -50;
    for (int i = 0; i < count; ++i) {
        key += 1 + static_cast<long long>(random() % 7);
        const auto& name = names[random() % names.size()];
        sql += (i > 0 ? ",(" : "(") + std::to_string(key) + "," + SqlBytes(name) + "," +
               SqlBytes(std::string(1, static_cast<char>(random() % 255 + 1))) + ",'SS')";
    }
    sql += ",(15000,'ANA','x','N')";
    db.Exec(sql);
}

// USUARIO as the schema makes it, or as raw bytes.
struct LoginColumn {
    const char* name;
    const char* type;  // empty: the schema's own
};

class ParallelOpenTest
    : public ::testing::TestWithParam<std::tuple<orvanel::test::Schema, LoginColumn>> {
  protected:
    void SetUp() override {
        const LoginColumn& login = std::get<1>(GetParam());
        if (login.type[0] != '\0') {
            db.Exec(std::string("ALTER TABLE setup_i MODIFY USUARIO ") + login.type);
        }
    }
    TestDatabase db{std::get<0>(GetParam())};
};

TEST_P(ParallelOpenTest, RangesReadAtOnceHoldTheRowsBytesAndOrderOfOneSession) {
    FillAlikeLogins(db, 3000);
    SplitTable oneSession{SettingsFor(db), 1};
    Table& one = oneSession.table;
    one.Open();
    ASSERT_EQ(one.RecordCount(), 3001);
    for (const std::size_t streams : {2, 4, 7}) {
        SplitTable split{SettingsFor(db), streams};
        Table& table = split.table;
        table.Open();
        ASSERT_EQ(Held(table), Held(one)) << streams << " streams";
        // Found by key, and the newest stamp known: a change another program made is read
        // again in its place.
        db.Exec("UPDATE setup_i SET USUARIO = 'AAAA', CLI = 'NN' WHERE Codigo = 15000");
        table.RefreshQuick(false);
        EXPECT_EQ(table.RecordCount(), 3001);
        EXPECT_EQ(table.ValueAt(table.FindRecNo("USUARIO", "AAAA"), "Codigo"), "15000");
        one.RefreshQuick(false);
        EXPECT_EQ(Held(table), Held(one)) << streams << " streams";
        db.Exec("UPDATE setup_i SET USUARIO = 'ANA', CLI = 'N' WHERE Codigo = 15000");
        one.RefreshQuick(false);
    }
}

// Columns wider than the suite's: a nickname of 40,000 bytes takes the rows' long offsets by its
// values, a login of 30,000 by its sort key alone (past 65,535 bytes). Two such logins alike
// in their first 30,000 bytes lie in the first and the last range, so that the merge compares
// them whole.
TEST_P(ParallelOpenTest, RowsTooWideForShortOffsetsHoldEveryByteInOrder) {
    const bool binary = std::get<1>(GetParam()).type[0] != '\0';
    db.Exec(std::string("ALTER TABLE setup_i MODIFY apelido MEDIUMTEXT NULL, MODIFY USUARIO ") +
            (binary ? "MEDIUMBLOB" : "MEDIUMTEXT") + " NULL");
    FillAlikeLogins(db, 600);
    // Accents and case alternate, so that the sort key takes about three bytes a letter.
    const std::string_view nicknameLetters = "\xC7Oo\xE3";
    const std::string_view loginLetters = "\xC1\x61\xE7\x42\xE9\x63";
    std::string nickname, login;
    for (std::size_t i = 0; i < 40000; ++i) nickname += nicknameLetters[i % nicknameLetters.size()];
    for (std::size_t i = 0; i < 30000; ++i) login += loginLetters[i % loginLetters.size()];
    const auto keys = db.Rows("SELECT MIN(Codigo), MAX(Codigo) FROM setup_i");
    const std::string first = *keys[0][0], last = *keys[0][1];
    const std::string middle =
        *db.Rows("SELECT Codigo FROM setup_i ORDER BY Codigo LIMIT 1 OFFSET 300")[0][0];
    db.Exec("UPDATE setup_i SET USUARIO = " + SqlBytes(login + "b") + " WHERE Codigo = " + first);
    db.Exec("UPDATE setup_i SET USUARIO = " + SqlBytes(login + "A") + " WHERE Codigo = " + last);
    db.Exec("UPDATE setup_i SET apelido = " + SqlBytes(nickname) + " WHERE Codigo = " + middle);
    const auto byOneSession = ReadByOneSession(db);
    SplitTable split{SettingsFor(db), 4};
    Table& table = split.table;
    table.Open();
    ASSERT_EQ(Held(table), byOneSession);
    const int a = table.FindRecNo("Codigo", last), b = table.FindRecNo("Codigo", first);
    ASSERT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(table.ValueAt(a, "USUARIO"), login + "A");
    EXPECT_EQ(table.ValueAt(b, "USUARIO"), login + "b");
    EXPECT_EQ(table.ValueAt(table.FindRecNo("Codigo", middle), "apelido"), nickname);
    // Read again by the quick refresh, the wide rows keep their bytes and places.
    db.Exec("UPDATE setup_i SET apelido = " + SqlBytes(nickname + "!") +
            ", CLI = 'N' WHERE Codigo = " + middle);
    table.RefreshQuick(false);
    EXPECT_EQ(table.ValueAt(table.FindRecNo("Codigo", middle), "apelido"), nickname + "!");
    EXPECT_EQ(Held(table), ReadByOneSession(db));
}

INSTANTIATE_TEST_SUITE_P(
    Schemas, ParallelOpenTest,
    ::testing::Combine(::testing::ValuesIn(orvanel::test::Schemas()),
                       ::testing::Values(LoginColumn{"login", ""},
                                         LoginColumn{"binary_login", "VARBINARY(15)"})),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

class ParallelSessionsTest : public ::testing::Test {
  protected:
    TestDatabase db;
};

TEST_F(ParallelSessionsTest, RefreshingWholeAlsoReadsInRangesAndKeepsTheCurrentRow) {
    FillAlikeLogins(db, 500);
    SplitTable split{SettingsFor(db), 3};
    Table& table = split.table;
    table.Open();
    table.SetRecNo(table.FindRecNo("USUARIO", "JOSE"));
    const std::string key = table.FieldByName("Codigo").AsString();
    db.Exec("INSERT INTO setup_i (USUARIO) VALUES ('AAA')");
    db.Exec("DELETE FROM setup_i WHERE Codigo = 15000");
    table.Refresh();
    EXPECT_EQ(table.FieldByName("Codigo").AsString(), key);
    EXPECT_GT(table.FindRecNo("USUARIO", "AAA"), 0);
    EXPECT_EQ(table.FindRecNo("Codigo", "15000"), 0);
    EXPECT_EQ(Held(table), ReadByOneSession(db));
}

TEST_F(ParallelSessionsTest, TheExtraSessionsEndWithTheOpeningAndTheNumberFollowsTheSetting) {
    FillAlikeLogins(db, 200);
    const CountedUser user(db);
    SplitTable split{user.Settings(), 3};
    Table& table = split.table;
    table.Open();
    EXPECT_EQ(user.Opened(), 4);  // the table's own session and one per range
    EXPECT_EQ(user.OpenNow(1), 1);
    EXPECT_EQ(table.RecordCount(), 201);
    table.Close();
    table.SetParallelReading(kNeverParallel, 3);  // too few keys to be worth it
    table.Open();
    EXPECT_EQ(user.Opened(), 4);
    table.Close();
    table.SetIndexFieldNames("");  // the server's order cannot be read in ranges
    table.SetParallelReading(0, 3);
    table.Open();
    EXPECT_EQ(user.Opened(), 4);
    EXPECT_EQ(table.RecordCount(), 201);
}

// A view over setup_i that fails for the rows of its middle keys only: one range's stream fails
// while the others read on.
TEST_F(ParallelSessionsTest, ARangeThatFailsFailsTheOpeningWithTheServersMessage) {
    FillAlikeLogins(db, 3000);
    db.Exec(
        "CREATE VIEW setup_falha AS SELECT Codigo, USUARIO, "
        "IF(Codigo BETWEEN 4000 AND 4100, (SELECT 1 UNION SELECT 2), 0) AS falha FROM setup_i");
    const std::vector<FieldDef> fields = {{"Codigo", FieldKind::Integer},
                                          {"USUARIO", FieldKind::Text, 15},
                                          {"falha", FieldKind::Integer}};
    std::string single;
    {
        SplitTable one{SettingsFor(db), 1, "setup_falha", fields};
        try {
            one.table.Open();
            FAIL() << "the view should fail";
        } catch (const DatabaseError& error) {
            single = error.what();
        }
    }
    ASSERT_NE(single.find("Subquery returns more than 1 row"), std::string::npos) << single;
    const CountedUser user(db);
    SplitTable split{user.Settings(), 4, "setup_falha", fields};
    Table& table = split.table;
    try {
        table.Open();
        FAIL() << "the opening should fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()), single);
    }
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(user.Opened(), 5);
    EXPECT_EQ(user.OpenNow(1), 1);
    // The session goes on: the table itself opens on it, over ranges again.
    Table setup{split.connection, "setup_i", EditorSetupFields()};
    OrderAndSplit(setup, 4);
    setup.Open();
    EXPECT_EQ(setup.RecordCount(), 3001);
    EXPECT_EQ(user.Opened(), 9);
}

TEST_F(ParallelSessionsTest, AServerThatRefusesMoreSessionsStillServesTheOneInOrder) {
    FillAlikeLogins(db, 300);
    const CountedUser user(db, " WITH MAX_USER_CONNECTIONS 2");
    SplitTable split{user.Settings(), 4};
    split.table.Open();
    EXPECT_EQ(Held(split.table), ReadByOneSession(db));
    EXPECT_EQ(user.OpenNow(1), 1);
}

#if defined(__linux__)
// The process's cores as an opening sees them: two or fewer, one stream, since the server
// shares them; more, one range per two cores, at most eight.
TEST_F(ParallelSessionsTest, TheNumberOfRangesFollowsTheCoresTheProcessMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int cores = CPU_COUNT(&all);
    FillAlikeLogins(db, 200);
    const CountedUser user(db);
    Connection connection{user.Settings()};
    Table table{connection, "setup_i", EditorSetupFields()};
    table.SetIndexFieldNames("USUARIO");
    table.SetParallelReading(0);
    const auto opened = [&](int useCores) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < useCores; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        EXPECT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const long long before = user.Opened();
        table.Open();
        table.Close();
        sched_setaffinity(0, sizeof all, &all);
        return user.Opened() - before;
    };
    EXPECT_EQ(opened(1), 1);  // the table's own session, the first time
    EXPECT_EQ(opened(2), 0);
    if (cores >= 6) {
        EXPECT_EQ(opened(6), 3);
    }
    if (cores >= 8) {
        EXPECT_EQ(opened(8), 4);
    }
    if (cores >= 14) {
        EXPECT_EQ(opened(14), 7);
    }
    if (cores >= 18) {
        EXPECT_EQ(opened(cores), 8);
    }
}
#endif

}  // namespace
}  // namespace orvanel::data::test
