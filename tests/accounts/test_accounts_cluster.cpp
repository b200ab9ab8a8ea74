// Profiles and a batch of accounts on a two-node Galera cluster: what is stored through one node
// is there, whole, on the other.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/AccountBatch.h"
#include "accounts/BulkChange.h"
#include "accounts/ProfileStore.h"
#include "accounts/SetupRecord.h"
#include "data/DataSet.h"
#include "tests/support/Cluster.h"
#include "tests/support/Hex.h"
#include "tests/support/TestConnection.h"

namespace orvanel::accounts::test {
namespace {

using orvanel::test::SeeEverything;
using orvanel::test::TestDatabase;

const rights::Keys kKeys{"12/34", "K"};

using orvanel::test::Hex;

class AccountsClusterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SeeEverything(db);
        SeeEverything(other);
    }

    TestDatabase db;                                               // node 1
    TestDatabase other{orvanel::test::ClusterNode(2), db.Name()};  // node 2
    data::Connection first{orvanel::test::SettingsFor(db)};
    data::Connection second{orvanel::test::SettingsFor(db, orvanel::test::ClusterNode(2))};
};

TEST_F(AccountsClusterTest, AProfileAndItsLinkStoredOnOneNodeAreSeenOnTheOther) {
    PlainRights cashier = NoRights();
    cashier[17] = "SSSNS";
    ProfileStore onFirst(first);
    const auto id = onFirst.Add("CAIXA", cashier);
    onFirst.Link("12", id);
    ProfileStore onSecond(second);
    std::vector<Profile> profiles;
    ASSERT_TRUE(orvanel::test::WaitUntil([&] {
        profiles = onSecond.List();
        return !profiles.empty();
    }));
    EXPECT_EQ(profiles.front(), (Profile{id, "CAIXA", cashier}));
    const auto links = onSecond.Links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links.front().account, "12");
    EXPECT_EQ(links.front().profile, id);
    // And the name is as taken there as here.
    EXPECT_THROW(onSecond.Add("caixa", NoRights()), ProfileNameError);
}

TEST_F(AccountsClusterTest, ABatchStoredOnOneNodeArrivesWholeOnTheOther) {
    for (int i = 1; i <= 40; ++i) {
        db.Exec("INSERT INTO setup_i (USUARIO, CLI) VALUES ('C" + std::to_string(i) + "', '')");
    }
    data::Table accounts(first, "setup_i", EditorSetupFields());
    accounts.Open();
    PlainRights plain = NoRights();
    plain[0] = "SNNNS";
    const auto stored = StoredRights(plain, kKeys);
    std::vector<BatchAccount> batch;
    for (int recNo = 1; recNo <= accounts.RecordCount(); ++recNo) {
        batch.push_back({accounts.ValueAt(recNo, "Codigo"),
                         [&accounts, recNo](std::string_view column) {
                             return accounts.HeldValue(recNo, accounts.FieldByName(column));
                         },
                         stored});
    }
    AccountBatch(first, "setup_i", "Codigo", EditorWrittenColumns(), SecretColumns()).Apply(batch);
    std::string count;
    ASSERT_TRUE(orvanel::test::WaitUntil([&] {
        count = other.Rows("SELECT COUNT(*) FROM setup_i WHERE HEX(CLI) = '" + Hex(stored[0]) + "'")
                    .front()
                    .front()
                    .value_or("");
        return count == "40";
    })) << count;
}

// A sector's cheque deletion refused through one node: every account of the sector holds it
// refused on the other, and no other account changed.
TEST_F(AccountsClusterTest, ABulkChangeOnOneNodeArrivesWholeOnTheOther) {
    PlainRights plain = NoRights();
    plain[19] = "SSSSS";
    const auto granted = StoredRights(plain, kKeys);
    for (int i = 1; i <= 30; ++i) {
        db.Exec("INSERT INTO setup_i (USUARIO, setor, CHQ) VALUES ('V" + std::to_string(i) +
                "', '" + (i % 3 == 0 ? "CAIXA" : "VENDAS") + "', X'" + Hex(granted[19]) + "')");
    }
    data::Table accounts(first, "setup_i", EditorSetupFields());
    accounts.Open();
    RightsChange change;
    change.refusals.insert({19, 4});
    const BulkPlan plan = PlanBulkChange(accounts, RowsInSector(accounts, "VENDAS"), change, kKeys);
    ASSERT_EQ(plan.batch.size(), 20u);
    AccountBatch(first, "setup_i", "Codigo", EditorWrittenColumns(), SecretColumns())
        .Apply(plan.batch);
    plain[19] = "SSSNS";
    const std::string refused = Hex(StoredRights(plain, kKeys)[19]);
    std::string counts;
    ASSERT_TRUE(orvanel::test::WaitUntil([&] {
        const auto rows = other.Rows(
            "SELECT setor, HEX(CHQ), COUNT(*) FROM setup_i GROUP BY setor, HEX(CHQ) ORDER BY "
            "setor");
        counts.clear();
        for (const auto& row : rows) {
            counts += row[0].value_or("") + (row[1] == refused ? ":refused:" : ":granted:") +
                      row[2].value_or("") + " ";
        }
        return counts == "CAIXA:granted:10 VENDAS:refused:20 ";
    })) << counts;
}

}  // namespace
}  // namespace orvanel::accounts::test
