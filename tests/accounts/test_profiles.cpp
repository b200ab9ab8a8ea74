// The profiles and their links on the test's own database: stored and read back, names unique
// under case and accents, a change guarded against another operator's, a deletion that unlinks
// and changes no account, the tables made on the first save only, and a user who may not make
// them told so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/ProfileStore.h"
#include "data/CodePage.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::accounts::test {
namespace {

using orvanel::test::SettingsFor;
using orvanel::test::TestDatabase;

PlainRights Cashier() {
    PlainRights plain = NoRights();
    plain[17] = "SSSNS";   // Caixa
    plain[23] = "NSNNNN";  // Utilitários
    return plain;
}

std::string Value(TestDatabase& db, const std::string& sql) {
    const auto rows = db.Rows(sql);
    if (rows.empty() || rows.front().empty()) return "<no row>";
    return rows.front().front().value_or("NULL");
}

std::string ProfileTables(TestDatabase& db) {
    return Value(db,
                 "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                 "DATABASE() AND TABLE_NAME LIKE 'perfis_acesso%'");
}

class ProfilesTest : public ::testing::Test {
  protected:
    TestDatabase db;
    data::Connection connection{SettingsFor(db)};
    ProfileStore store{connection};
};

TEST_F(ProfilesTest, ReadingMakesNoTablesAndTheFirstSaveMakesBoth) {
    EXPECT_TRUE(store.List().empty());
    EXPECT_TRUE(store.Links().empty());
    EXPECT_EQ(ProfileTables(db), "0");
    store.Add("CAIXA", Cashier());
    EXPECT_EQ(ProfileTables(db), "2");
    EXPECT_EQ(Value(db,
                    "SELECT GROUP_CONCAT(ENGINE) FROM information_schema.TABLES WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME LIKE 'perfis_acesso%'"),
              "InnoDB,InnoDB");
}

TEST_F(ProfilesTest, StoredAndReadBackByAnotherConnection) {
    const auto id = store.Add("  Ger\xEAncia ", Cashier());
    store.Add("CAIXA", NoRights());
    data::Connection again(SettingsFor(db));
    const auto profiles = ProfileStore(again).List();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, "CAIXA");
    EXPECT_EQ(profiles[0].rights, NoRights());
    EXPECT_EQ(profiles[1].id, id);
    EXPECT_EQ(profiles[1].name, "Ger\xEAncia");  // trimmed
    EXPECT_EQ(profiles[1].rights, Cashier());
}

TEST_F(ProfilesTest, NamesAreUniqueWithoutRegardToCaseOrAccents) {
    store.Add("GER\xCANCIA", NoRights());
    const auto cashier = store.Add("CAIXA", NoRights());
    struct Case {
        const char* name;
        bool taken;
    };
    const Case cases[] = {{"gerencia", true},
                          {"Ger\xEAncia", true},
                          {" GERENCIA ", true},
                          {"GER\xCANCIA 2", false},
                          {"GERENTE", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.taken) {
            EXPECT_THROW(store.Add(c.name, NoRights()), ProfileNameError);
            // Nor by renaming another profile to it.
            const Profile before{cashier, "CAIXA", NoRights()};
            EXPECT_THROW(store.Change(before, c.name, NoRights()), ProfileNameError);
        } else {
            EXPECT_NO_THROW(store.Add(c.name, NoRights()));
        }
    }
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM perfis_acesso"), "4");
    EXPECT_TRUE(store.SameName("gerencia", "GER\xCANCIA"));
}

TEST_F(ProfilesTest, NamesEmptyOrTooLongAreRefused) {
    EXPECT_THROW(store.Add("   ", NoRights()), ProfileNameError);
    EXPECT_THROW(store.Add(std::string(31, 'A'), NoRights()), ProfileNameError);
    EXPECT_NO_THROW(store.Add(std::string(30, 'A'), NoRights()));
}

TEST_F(ProfilesTest, AChangeOfAnotherOperatorMeanwhileIsNeverOverwritten) {
    const auto id = store.Add("CAIXA", Cashier());
    const Profile read = store.List().front();
    data::Connection otherConnection(SettingsFor(db));
    ProfileStore other(otherConnection);
    other.Change(read, "CAIXA", NoRights());
    EXPECT_THROW(store.Change(read, "CAIXA NOVO", Cashier()), ProfileChangedError);
    EXPECT_EQ(store.List().front(), (Profile{id, "CAIXA", NoRights()}));
    // Renamed, as read again, it stores.
    store.Change(store.List().front(), "CAIXA NOVO", Cashier());
    EXPECT_EQ(store.List().front(), (Profile{id, "CAIXA NOVO", Cashier()}));
}

TEST_F(ProfilesTest, LinksFollowOneProfileAtATimeAndDeletingAProfileUnlinksItsAccountsOnly) {
    db.Exec("INSERT INTO setup_i (Codigo, USUARIO, CLI) VALUES (7, 'ANA', 'x'), (9, 'BETO', 'y')");
    const auto cashier = store.Add("CAIXA", Cashier());
    const auto manager = store.Add("GERENTE", NoRights());
    store.Link("7", cashier);
    store.Link("9", cashier);
    store.Link("9", manager);
    const auto links = [&] {
        return db.Rows("SELECT conta, perfil FROM perfis_acesso_contas ORDER BY conta");
    };
    EXPECT_EQ(links(), (std::vector<std::vector<std::optional<std::string>>>{
                           {"7", std::to_string(cashier)}, {"9", std::to_string(manager)}}));
    const auto accounts = db.Rows("SELECT * FROM setup_i ORDER BY Codigo");
    store.Remove(cashier);
    EXPECT_EQ(
        links(),
        (std::vector<std::vector<std::optional<std::string>>>{{"9", std::to_string(manager)}}));
    EXPECT_EQ(db.Rows("SELECT * FROM setup_i ORDER BY Codigo"), accounts);
    store.Unlink("9");
    EXPECT_TRUE(store.Links().empty());
    // A profile another operator deleted cannot be followed.
    EXPECT_THROW(store.Link("7", cashier), ProfileChangedError);
}

TEST(ProfileTables, AUserWhoMayNotCreateThemIsToldSoAndTheRestWorks) {
    TestDatabase db;
    orvanel::data::test::LimitedUser limited(db);
    data::Connection connection(limited.Settings());
    ProfileStore store(connection);
    EXPECT_TRUE(store.List().empty());
    try {
        store.Add("CAIXA", Cashier());
        FAIL() << "the tables were made";
    } catch (const data::DatabaseError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind(data::CodePageMessage("O perfil não foi gravado"), 0), 0u)
            << message;
        EXPECT_NE(message.find("perfis_acesso"), std::string::npos) << message;
        EXPECT_NE(message.find("CREATE"), std::string::npos) << message;  // the server's words
    }
    EXPECT_EQ(ProfileTables(db), "0");
    // Made by someone who may, they serve the limited user as any other.
    data::Connection owner(SettingsFor(db));
    ProfileStore(owner).Add("GERENTE", NoRights());
    EXPECT_NO_THROW(store.Add("CAIXA", Cashier()));
    EXPECT_EQ(store.List().size(), 2u);
}

}  // namespace
}  // namespace orvanel::accounts::test
