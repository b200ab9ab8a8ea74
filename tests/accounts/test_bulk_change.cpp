// A change of permissions over many accounts, chosen by a find, a sector or their keys, on both
// schemas of the fixture: what each account stores afterwards, accounts that would not change
// left out, another program's change to one of them refusing the whole change and naming it,
// and one record of the history per changed account, all marked as one batch.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "accounts/AccountBatch.h"
#include "accounts/AccountHistory.h"
#include "accounts/AccountSearch.h"
#include "accounts/BulkChange.h"
#include "accounts/HeldAccounts.h"
#include "accounts/SetupRecord.h"
#include "data/CodePage.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"
#include "tests/support/Hex.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::accounts::test {
namespace {

using orvanel::test::Hex;
using orvanel::test::Schema;
using orvanel::test::TestDatabase;

const rights::Keys kKeys{"12/34", "K"};
constexpr std::size_t kCli = 0;
constexpr std::size_t kChq = 19;

std::string Stored(const std::string& plain) { return rights::ScrambleText(plain, kKeys); }

// Login, sector, and the plain CLI and CHQ strings ("" for an empty column).
struct Seeded {
    const char* login;
    const char* sector;
    const char* cli;
    const char* chq;
};
const Seeded kAccounts[] = {{"ANA", "VENDAS", "SSSSS", "SSSSS"},
                            {"BIA", "VENDAS  ", "SNNNN", "SSSNS"},
                            {"CAIO", "CAIXA", "SSSSS", "SSSSS"},
                            {"DINA", "VENDAS", "NNNNN", ""},
                            {"MARIANA", "GERENCIA", "SSSSS", "SNSSS"}};

enum class Chosen { Sector, Find, Keys };

struct BulkCase {
    const char* name;
    Chosen chosen;
    const char* what;  // the sector, the find's text, or the logins whose keys are taken
    std::vector<FlagRef> grants;
    std::vector<FlagRef> refusals;
    std::map<std::string, std::string> chq;  // login: plain CHQ afterwards, where it changes
    std::map<std::string, std::string> cli;
};

class BulkChangeTest : public ::testing::TestWithParam<Schema> {
  protected:
    void SetUp() override {
        for (const Seeded& seeded : kAccounts) {
            db.Exec("INSERT INTO setup_i (USUARIO, CODFUN, setor, SENHA, CLI, CHQ) VALUES ('" +
                    std::string(seeded.login) + "', '999', '" + seeded.sector + "', 'x', X'" +
                    Hex(Stored(seeded.cli)) + "', X'" + Hex(Stored(seeded.chq)) + "')");
        }
        held.Employees().Open();
        held.Table().Open();
    }

    std::vector<int> Rows(Chosen chosen, const std::string& what) {
        switch (chosen) {
            case Chosen::Sector:
                return RowsInSector(held.Table(), what);
            case Chosen::Find:
                return RowsFound(held.Search(), held.Table().RecordCount(), what);
            case Chosen::Keys:
                break;
        }
        std::vector<std::string> keys;
        for (std::size_t at = 0; at <= what.size();) {
            const std::size_t comma = std::min(what.find(',', at), what.size());
            const int row = held.Table().FindRecNo("USUARIO", what.substr(at, comma - at));
            keys.push_back(held.Table().ValueAt(row, "Codigo"));
            at = comma + 1;
        }
        return RowsOfKeys(held.Table(), keys);
    }

    // Login, CLI and CHQ of every account as stored, hex.
    std::vector<std::vector<std::optional<std::string>>> StoredRows() {
        return db.Rows("SELECT USUARIO, HEX(CLI), HEX(CHQ) FROM setup_i ORDER BY USUARIO");
    }

    AccountBatch Batch() {
        return AccountBatch(connection, "setup_i", "Codigo", EditorWrittenColumns(),
                            SecretColumns());
    }

    TestDatabase db{GetParam()};
    data::Connection connection{orvanel::test::SettingsFor(db)};
    HeldAccounts held{connection};
};

class BulkChangeTable : public BulkChangeTest {
  protected:
    static const std::vector<BulkCase>& Cases();
};

const std::vector<BulkCase>& BulkChangeTable::Cases() {
    static const std::vector<BulkCase> cases = {
        {"SectorRefusedChequesDeletion",
         Chosen::Sector,
         "VENDAS",
         {},
         {{kChq, 4}},
         {{"ANA", "SSSNS"}},
         {}},
        // BIA already has it refused, and DINA's empty string refuses everything: both are left
        // out.
        // Refusing the access refuses the module; DINA is left out again.
        {"SectorRefusedChequesAccess",
         Chosen::Sector,
         "VENDAS",
         {},
         {{kChq, 1}},
         {{"ANA", "NNNNN"}, {"BIA", "NNNNN"}},
         {}},
        // "ia" is in BIA and MARIANA; MARIANA holds it already.
        {"FoundGrantedClientsDeletion",
         Chosen::Find,
         "ia",
         {{kCli, 5}},
         {},
         {},
         {{"BIA", "SNNNS"}}},
        {"PickedGrantsAndRefusals",
         Chosen::Keys,
         "CAIO,MARIANA",
         {{kChq, 2}},
         {{kCli, 2}, {kChq, 5}},
         {{"CAIO", "SSSSN"}, {"MARIANA", "SSSSN"}},
         {{"CAIO", "SNSSS"}, {"MARIANA", "SNSSS"}}},
    };
    return cases;
}

TEST_P(BulkChangeTable, StoresWhatEachChosenAccountIsToHold) {
    for (const BulkCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        RightsChange change;
        change.grants.insert(c.grants.begin(), c.grants.end());
        change.refusals.insert(c.refusals.begin(), c.refusals.end());
        auto expected = StoredRows();
        const auto rows = Rows(c.chosen, c.what);
        const BulkPlan plan = PlanBulkChange(held.Table(), rows, change, kKeys);
        std::map<std::string, std::size_t> changed;
        for (const auto& [login, plain] : c.chq) ++changed[login];
        for (const auto& [login, plain] : c.cli) ++changed[login];
        ASSERT_EQ(plan.lines.size(), changed.size());
        EXPECT_EQ(plan.unchanged, rows.size() - changed.size());
        for (const BulkLine& line : plan.lines) {
            EXPECT_EQ(changed.count(line.login), 1u) << line.login;
            EXPECT_FALSE(line.changes.empty());
        }
        const BatchResult result = Batch().Apply(plan.batch);
        EXPECT_EQ(result.changed, changed.size());
        for (auto& row : expected) {
            const std::string login = *row[0];
            if (c.cli.count(login)) row[1] = Hex(Stored(c.cli.at(login)));
            if (c.chq.count(login)) row[2] = Hex(Stored(c.chq.at(login)));
        }
        EXPECT_EQ(StoredRows(), expected);
        held.Table().Refresh();
    }
}

INSTANTIATE_TEST_SUITE_P(Schemas, BulkChangeTable, ::testing::ValuesIn(orvanel::test::Schemas()),
                         orvanel::test::SchemaName());

TEST_P(BulkChangeTest, AnotherProgramsChangeRefusesTheWholeChangeNamingTheAccount) {
    AccountHistory history(connection, kKeys, "GERENTE", "CAIXA-01");
    history.Prepare();
    RightsChange change;
    change.refusals.insert({kChq, 1});
    const BulkPlan plan =
        PlanBulkChange(held.Table(), RowsInSector(held.Table(), "VENDAS"), change, kKeys);
    ASSERT_EQ(plan.batch.size(), 2u);
    db.Exec("UPDATE setup_i SET apelido = 'OUTRO' WHERE USUARIO = 'BIA'");
    const auto before = StoredRows();
    AccountBatch batch = Batch();
    batch.SetHistory(&history, data::CodePageMessage("Alteração em lote"));
    try {
        batch.Apply(plan.batch);
        FAIL() << "the change was stored";
    } catch (const BatchRefusedError& error) {
        EXPECT_EQ(error.Logins(), std::vector<std::string>{"BIA"});
        EXPECT_NE(std::string(error.what()).find("Nada foi gravado"), std::string::npos);
    }
    EXPECT_EQ(StoredRows(), before);
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM historico_contas"),
              (std::vector<std::vector<std::optional<std::string>>>{{"0"}}));
}

TEST_P(BulkChangeTest, TheHistoryHoldsOneRecordPerChangedAccountInOneBatch) {
    AccountHistory history(connection, kKeys, "GERENTE", "CAIXA-01");
    history.Prepare();
    RightsChange change;
    change.refusals.insert({kChq, 1});
    const auto rows = RowsInSector(held.Table(), "VENDAS");
    const BulkPlan plan = PlanBulkChange(held.Table(), rows, change, kKeys);
    AccountBatch batch = Batch();
    batch.SetHistory(&history, data::CodePageMessage("Alteração em lote"));
    const BatchResult result = batch.Apply(plan.batch);
    ASSERT_EQ(result.changed, 2u);
    EXPECT_EQ(db.Rows("SELECT h.login, h.acao, COUNT(DISTINCT l.lote), COUNT(i.ordem) "
                      "FROM historico_contas h JOIN historico_lotes_contas l ON l.historico = "
                      "h.Codigo JOIN historico_contas_itens i ON i.historico = h.Codigo "
                      "GROUP BY h.Codigo ORDER BY h.login"),
              (std::vector<std::vector<std::optional<std::string>>>{
                  {"ANA", "Altera\xE7\xE3o", "1", "5"}, {"BIA", "Altera\xE7\xE3o", "1", "4"}}));
    EXPECT_EQ(
        db.Rows("SELECT COUNT(*), MIN(descricao) FROM historico_lotes"),
        (std::vector<std::vector<std::optional<std::string>>>{{"1", "Altera\xE7\xE3o em lote"}}));
    EXPECT_EQ(db.Rows("SELECT COUNT(DISTINCT lote), COUNT(*) FROM historico_lotes_contas"),
              (std::vector<std::vector<std::optional<std::string>>>{{"1", "2"}}));
}

INSTANTIATE_TEST_SUITE_P(Schemas, BulkChangeTest, ::testing::ValuesIn(orvanel::test::Schemas()),
                         orvanel::test::SchemaName());

}  // namespace
}  // namespace orvanel::accounts::test
