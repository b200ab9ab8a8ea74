// One login, one account, also when two programs store the same login at the same moment: on
// the private test server the second waits for the first and then finds its account. The same
// on a Galera cluster is in tests/data/test_cluster.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "accounts/AccountHistory.h"
#include "data/CodePage.h"
#include "tests/data/DataTestSupport.h"

namespace orvanel::accounts::test {

using namespace orvanel::data;
using namespace orvanel::data::test;
namespace {

using namespace std::chrono_literals;

// Two stations on one server; the first holds its change until the second waits for it.
class SameMomentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db.Exec("INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('BETO', '2'), ('CAIO', '3')");
        first.table.Refresh();
        second.table.Refresh();
        // The claims table is made before: the moment is the claim's, not the making's.
        first.claim.Prepare();
        second.claim.Prepare();
    }

    // Runs both changes; gives the first's and the second's outcome.
    std::pair<std::string, std::string> AtTheSameMoment(const std::function<bool(Station&)>& one,
                                                        const std::function<bool(Station&)>& two) {
        std::promise<void> holding;
        HoldChanges(first, watcher, second.connection.ServerThreadId(),
                    [&holding] { holding.set_value(); });
        std::string firstOutcome = "not run";
        std::thread station([&] { firstOutcome = Outcome([&] { return one(first); }); });
        std::string secondOutcome = "not run";
        if (holding.get_future().wait_for(30s) == std::future_status::ready) {
            secondOutcome = Outcome([&] { return two(second); });
        }
        station.join();
        first.table.SetWriteWrapper({});
        return {firstOutcome, secondOutcome};
    }

    std::string Count(const std::string& login) {
        return ServerValue(db,
                           "SELECT COUNT(*) FROM setup_i WHERE BINARY USUARIO = '" + login + "'");
    }

    orvanel::test::TestDatabase db;
    orvanel::test::TestDatabase watcher{orvanel::test::Server(), db.Name()};
    Station first{SettingsFor(db)};
    Station second{SettingsFor(db)};
};

struct SameMomentCase {
    const char* name;
    std::function<bool(Station&)> one;
    std::function<bool(Station&)> two;
};

class SameLoginAtTheSameMoment : public SameMomentTest,
                                 public ::testing::WithParamInterface<SameMomentCase> {};

TEST_P(SameLoginAtTheSameMoment, OneIsStoredTheOtherFindsItTaken) {
    const auto [one, two] = AtTheSameMoment(GetParam().one, GetParam().two);
    EXPECT_EQ(one, "stored");
    EXPECT_EQ(two, "taken");
    EXPECT_EQ(Count("DORA"), "1");
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM logins_contas WHERE login = 'DORA'"), "1");
    // The refused change is still pending, for the operator to correct or cancel.
    EXPECT_NE(second.table.State(), DataSetState::Browse);
}

INSTANTIATE_TEST_SUITE_P(
    Logins, SameLoginAtTheSameMoment,
    ::testing::Values(SameMomentCase{"TwoAdditions", [](Station& s) { return s.Add("DORA"); },
                                     [](Station& s) { return s.Add("DORA"); }},
                      SameMomentCase{"AChangeOfLoginThenAnAddition",
                                     [](Station& s) { return s.Rename("BETO", "DORA"); },
                                     [](Station& s) { return s.Add("DORA"); }},
                      SameMomentCase{"AnAdditionThenAChangeOfLogin",
                                     [](Station& s) { return s.Add("DORA"); },
                                     [](Station& s) { return s.Rename("CAIO", "DORA"); }},
                      SameMomentCase{"TwoChangesOfLogin",
                                     [](Station& s) { return s.Rename("BETO", "DORA"); },
                                     [](Station& s) { return s.Rename("CAIO", "DORA"); }}),
    [](const auto& test) { return std::string(test.param.name); });

// Within the history's transaction: the refused addition leaves no record either.
TEST_F(SameMomentTest, WithTheHistoryTheRefusedAdditionLeavesNoRecord) {
    AccountHistory history(second.connection, {"12/34", "K"}, "GERENTE", "CAIXA-02");
    history.Prepare();
    history.Attach(second.table);
    const auto [one, two] = AtTheSameMoment([](Station& s) { return s.Add("DORA"); },
                                            [](Station& s) { return s.Add("DORA"); });
    EXPECT_EQ(one, "stored");
    EXPECT_EQ(two, "taken");
    EXPECT_EQ(Count("DORA"), "1");
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM historico_contas"), "0");
}

// Different logins do not wait for each other, and the same letters in another case are
// another login.
TEST_F(SameMomentTest, OtherLoginsAreStoredTogether) {
    const auto [one, two] = AtTheSameMoment([](Station& s) { return s.Add("DORA"); },
                                            [](Station& s) { return s.Add("Dora"); });
    EXPECT_EQ(one, "stored");
    EXPECT_EQ(two, "stored");
    EXPECT_EQ(Count("DORA"), "1");
    EXPECT_EQ(Count("Dora"), "1");
}

TEST_F(SameMomentTest, ALoginAlreadyStoredIsRefusedAndOnlyANewLoginIsClaimed) {
    EXPECT_EQ(Outcome([&] { return first.Add("BETO"); }), "taken");
    first.table.Cancel();
    EXPECT_EQ(Outcome([&] { return first.Rename("CAIO", "BETO"); }), "taken");
    first.table.Cancel();
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "2");
    // A refused claim is undone with its change; a change that keeps its login, or a deletion,
    // claims nothing.
    first.table.SetRecNo(first.table.FindRecNo("USUARIO", "CAIO"));
    first.table.Edit();
    first.table.FieldByName("setor").SetString("CAIXA");
    ASSERT_TRUE(first.table.Post());
    first.table.Delete();
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM logins_contas"), "0");
    ASSERT_EQ(Outcome([&] { return first.Add("DORA"); }), "stored");
    ASSERT_EQ(Outcome([&] { return first.Rename("DORA", "ELISA"); }), "stored");
    ASSERT_EQ(Outcome([&] { return first.Add("DORA"); }), "stored");
    EXPECT_EQ(ServerValue(db,
                          "SELECT GROUP_CONCAT(login, ':', gravacoes ORDER BY login) FROM "
                          "logins_contas"),
              "DORA:2,ELISA:1");
    EXPECT_EQ(ServerValue(db, "SELECT GROUP_CONCAT(USUARIO ORDER BY USUARIO) FROM setup_i"),
              "BETO,DORA,ELISA");
}

TEST(LoginClaims, AUserWhoMayNotCreateTheTableIsToldSoAndOnlyNewLoginsWait) {
    orvanel::test::TestDatabase db;
    db.Exec("INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('BETO', '2')");
    LimitedUser limited(db);
    Station station(limited.Settings());
    try {
        station.Add("DORA");
        FAIL() << "stored without the claims table";
    } catch (const DatabaseError& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with(CodePageMessage("Nada foi gravado: "))) << message;
        EXPECT_NE(message.find("logins_contas"), std::string::npos) << message;
        EXPECT_NE(message.find(CodePageMessage("não pôde criá-la")), std::string::npos);
        EXPECT_NE(message.find("CREATE"), std::string::npos) << message;  // the server's words
    }
    station.table.Cancel();
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "1");
    // A change that keeps its login is stored all the same.
    station.table.Edit();
    station.table.FieldByName("setor").SetString("CAIXA");
    ASSERT_TRUE(station.table.Post());
    EXPECT_EQ(ServerValue(db, "SELECT setor FROM setup_i"), "CAIXA");
    // Once an administrator's program made the table, the same user adds accounts.
    Station administrator(SettingsFor(db));
    administrator.claim.Prepare();
    ASSERT_TRUE(station.Add("DORA"));
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i WHERE USUARIO = 'DORA'"), "1");
    EXPECT_EQ(ServerValue(db,
                          "SELECT CONCAT(ENGINE, ' ', TABLE_NAME) FROM information_schema.TABLES "
                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'logins_contas'"),
              "InnoDB logins_contas");
}

// On every schema the server finds logins without regard to case or accents, in its own
// character set; only the same bytes, as the session reads them, are the same login.
class LoginsOnEverySchema : public ::testing::TestWithParam<orvanel::test::Schema> {};

TEST_P(LoginsOnEverySchema, OnlyTheSameBytesAreTheSameLogin) {
    orvanel::test::TestDatabase db(GetParam());
    db.Exec("INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('JOS\xC9', '1')");
    Station station(SettingsFor(db));
    EXPECT_EQ(Outcome([&] { return station.Add("JOS\xC9"); }), "taken");
    station.table.Cancel();
    EXPECT_EQ(Outcome([&] { return station.Add("JOSE"); }), "stored");
    EXPECT_EQ(Outcome([&] { return station.Add("jos\xE9"); }), "stored");
    EXPECT_EQ(Outcome([&] { return station.Rename("JOSE", "JOS\xC9"); }), "taken");
    station.table.Cancel();
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "3");
    EXPECT_EQ(ServerValue(db, "SELECT GROUP_CONCAT(HEX(login) ORDER BY login) FROM logins_contas"),
              "4A4F5345,6A6F73E9");
}

INSTANTIATE_TEST_SUITE_P(Schemas, LoginsOnEverySchema,
                         ::testing::ValuesIn(orvanel::test::Schemas()),
                         orvanel::test::SchemaName());

}  // namespace
}  // namespace orvanel::accounts::test
