// Many accounts changed in one transaction on the test's own database, on each schema of the
// fixture: what is stored, that
// another program's change to any account refuses the whole batch and names it, the history's
// records one to one with the changed accounts and marked as one batch, and the guard compared in
// the connection's character set on a utf8mb4 table.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountBatch.h"
#include "accounts/AccountHistory.h"
#include "accounts/ProfileRights.h"
#include "accounts/SetupRecord.h"
#include "data/CodePage.h"
#include "data/DataSet.h"
#include "rights/Catalogue.h"
#include "tests/support/Hex.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::accounts::test {
namespace {

using orvanel::test::Hex;
using orvanel::test::SettingsFor;
using orvanel::test::TestDatabase;

const rights::Keys kKeys{"12/34", "K"};

std::string Value(TestDatabase& db, const std::string& sql) {
    const auto rows = db.Rows(sql);
    if (rows.empty() || rows.front().empty()) return "<no row>";
    return rows.front().front().value_or("NULL");
}

// Plain strings with one flag changed from "no rights": module m, position p granted.
PlainRights Granting(std::size_t m, int p) {
    PlainRights plain = NoRights();
    plain[m][static_cast<std::size_t>(p - 1)] = 'S';
    return plain;
}

class BatchTest : public ::testing::TestWithParam<orvanel::test::Schema> {
  protected:
    // count accounts, each refusing everything; the n-th has login CONTA<n>.
    void Seed(int count, const char* sector = "CAIXA") {
        const auto none = StoredRights(NoRights(), kKeys);
        for (int i = 1; i <= count; ++i) {
            std::string columns = "USUARIO, SENHA, CODFUN, setor, apelido, contrasenha";
            std::string values = "'CONTA" + std::to_string(i) + "', 'x', '" + std::to_string(i) +
                                 "', '" + sector + "', 'APELIDO', 'SENHA'";
            std::size_t m = 0;
            for (const rights::Module& module : rights::Catalogue()) {
                columns += ", " + std::string(module.column);
                values += ", _latin1 X'" + Hex(none[m++]) + "'";
            }
            db.Exec("INSERT INTO setup_i (" + columns + ") VALUES (" + values + ")");
        }
        accounts.SetIndexFieldNames("USUARIO");
        accounts.Open();
    }

    // Every held account to hold `plain`, as read from the held rows.
    std::vector<BatchAccount> AllTo(const PlainRights& plain) {
        std::vector<BatchAccount> batch;
        const auto stored = StoredRights(plain, kKeys);
        for (int recNo = 1; recNo <= accounts.RecordCount(); ++recNo) {
            batch.push_back({accounts.ValueAt(recNo, "Codigo"),
                             [this, recNo](std::string_view column) {
                                 return accounts.HeldValue(recNo, accounts.FieldByName(column));
                             },
                             stored});
        }
        return batch;
    }

    AccountBatch Batch() {
        return AccountBatch(connection, "setup_i", "Codigo", EditorWrittenColumns(),
                            SecretColumns());
    }

    // The stored CLI string of every account, plain, in login order.
    std::vector<std::string> StoredClients() {
        std::vector<std::string> plain;
        for (const auto& row : db.Rows("SELECT CLI FROM setup_i ORDER BY Codigo")) {
            plain.push_back(rights::DecodeColumn(row[0].value_or(""), kKeys));
        }
        return plain;
    }

    TestDatabase db{GetParam()};
    data::Connection connection{SettingsFor(db)};
    data::Table accounts{connection, "setup_i", EditorSetupFields()};
};

TEST_P(BatchTest, StoresTheNewStringsOfEveryAccountAndLeavesTheRestOfTheRow) {
    Seed(5);
    db.Exec("UPDATE setup_i SET NumCaixaLogado = 'CX9'");
    const auto before = db.Rows(
        "SELECT SENHA, CODFUN, setor, apelido, contrasenha, "
        "NumCaixaLogado FROM setup_i ORDER BY Codigo");
    AccountBatch batch = Batch();
    const BatchResult result = batch.Apply(AllTo(Granting(0, 5)));
    EXPECT_EQ(result.changed, 5u);
    EXPECT_EQ(result.unchanged, 0u);
    EXPECT_EQ(result.batch, 0u);  // no history
    EXPECT_EQ(StoredClients(), std::vector<std::string>(5, "NNNNS"));
    const auto expected = StoredRights(Granting(0, 5), kKeys);
    std::size_t m = 0;
    for (const rights::Module& module : rights::Catalogue()) {
        EXPECT_EQ(
            Value(db, "SELECT COUNT(*) FROM setup_i WHERE CAST(" + std::string(module.column) +
                          " AS BINARY) = X'" + Hex(expected[m++]) + "'"),
            "5")
            << module.column;
    }
    EXPECT_EQ(db.Rows("SELECT SENHA, CODFUN, setor, apelido, contrasenha, NumCaixaLogado FROM "
                      "setup_i ORDER BY Codigo"),
              before);
    EXPECT_EQ(Value(db,
                    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                    "DATABASE() AND TABLE_NAME LIKE 'historico%'"),
              "0");
}

TEST_P(BatchTest, AccountsThatAlreadyHoldTheStringsAreLeftAloneWithoutAStatement) {
    Seed(4);
    AccountBatch batch = Batch();
    const BatchResult first = batch.Apply(AllTo(NoRights()));
    EXPECT_EQ(first.changed, 0u);
    EXPECT_EQ(first.unchanged, 4u);
    // The check of the engine, the transaction's begin and commit: no update.
    EXPECT_EQ(first.statements, 3u);
}

// Another program changes one account while the batch is being sent: nothing of the batch is
// stored, whichever column it changed, and the account is named.
TEST_P(BatchTest, AnotherProgramsChangeInTheMiddleRefusesTheWholeBatch) {
    struct Case {
        const char* what;
        const char* peer;  // by the key, so that it waits for no lock of the batch
    };
    const Case cases[] = {
        {"a permission string", "UPDATE setup_i SET CLI = 'zz' WHERE Codigo = "},
        {"the sector", "UPDATE setup_i SET setor = 'VENDAS' WHERE Codigo = "},
        {"the password", "UPDATE setup_i SET SENHA = 'y' WHERE Codigo = "},
        {"the row deleted", "DELETE FROM setup_i WHERE Codigo = "},
    };
    Seed(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        accounts.Refresh();
        const auto before = db.Rows("SELECT * FROM setup_i ORDER BY Codigo");
        const std::string key = Value(db, "SELECT Codigo FROM setup_i WHERE USUARIO = 'CONTA90'");
        TestDatabase peer(orvanel::test::Server(), db.Name());
        AccountBatch batch = Batch();
        bool changedByPeer = false;
        try {
            batch.Apply(AllTo(Granting(5, 2)), [&](std::size_t done, std::size_t) {
                if (done >= 50 && !changedByPeer) {
                    peer.Exec(c.peer + key);
                    changedByPeer = true;
                }
                return true;
            });
            ADD_FAILURE() << "the batch was stored";
        } catch (const BatchRefusedError& error) {
            EXPECT_EQ(error.Logins(), std::vector<std::string>{"CONTA90"});
            EXPECT_NE(std::string(error.what()).find("CONTA90"), std::string::npos);
            EXPECT_EQ(std::string(error.what()).rfind("Nada foi gravado", 0), 0u) << error.what();
        }
        EXPECT_TRUE(changedByPeer);
        // Only the peer's change is there.
        auto after = db.Rows("SELECT * FROM setup_i ORDER BY Codigo");
        EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM setup_i WHERE CAST(REC AS BINARY) = X'" +
                                Hex(StoredRights(Granting(5, 2), kKeys)[5]) + "'"),
                  "0");
        EXPECT_LE(after.size(), before.size());
        // Back to the seed for the next case.
        db.Exec("DELETE FROM setup_i");
        accounts.Close();
        Seed(100);
    }
}

TEST_P(BatchTest, StoppedBeforeTheCommitStoresNothing) {
    Seed(120);
    AccountBatch batch = Batch();
    const BatchResult result = batch.Apply(
        AllTo(Granting(0, 1)), [](std::size_t done, std::size_t) { return done < 100; });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.changed, 0u);
    EXPECT_EQ(StoredClients(), std::vector<std::string>(120, "NNNNN"));
}

TEST_P(BatchTest, ATableWithoutTransactionsIsRefusedBeforeAnythingIsSent) {
    db.Exec("ALTER TABLE setup_i ENGINE = MyISAM");
    Seed(3);
    AccountBatch batch = Batch();
    try {
        batch.Apply(AllTo(Granting(0, 1)));
        FAIL() << "stored without a transaction";
    } catch (const data::DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Nada foi gravado"), std::string::npos);
    }
    EXPECT_EQ(StoredClients(), std::vector<std::string>(3, "NNNNN"));
}

class BatchHistoryTest : public BatchTest {
  protected:
    AccountHistory history{connection, kKeys, "GERENTE", "CAIXA-01"};
};

TEST_P(BatchHistoryTest, OneRecordPerChangedAccountAllMarkedAsOneBatch) {
    Seed(6);
    // Two accounts already hold what the batch gives: they are not recorded.
    const auto granted = StoredRights(Granting(0, 5), kKeys);
    db.Exec("UPDATE setup_i SET CLI = X'" + Hex(granted[0]) +
            "' WHERE USUARIO IN ('CONTA2', 'CONTA5')");
    accounts.Refresh();
    AccountBatch batch = Batch();
    batch.SetHistory(&history, "Perfil CAIXA aplicado");
    const BatchResult result = batch.Apply(AllTo(Granting(0, 5)));
    EXPECT_EQ(result.changed, 4u);
    EXPECT_NE(result.batch, 0u);
    EXPECT_EQ(db.Rows("SELECT h.login, h.acao, h.operador, h.maquina, l.lote, b.descricao "
                      "FROM historico_contas h JOIN historico_lotes_contas l ON l.historico = "
                      "h.Codigo JOIN historico_lotes b ON b.Codigo = l.lote ORDER BY h.login"),
              (std::vector<std::vector<std::optional<std::string>>>{
                  {"CONTA1", data::CodePageMessage("Alteração"), "GERENTE", "CAIXA-01",
                   std::to_string(result.batch), "Perfil CAIXA aplicado"},
                  {"CONTA3", data::CodePageMessage("Alteração"), "GERENTE", "CAIXA-01",
                   std::to_string(result.batch), "Perfil CAIXA aplicado"},
                  {"CONTA4", data::CodePageMessage("Alteração"), "GERENTE", "CAIXA-01",
                   std::to_string(result.batch), "Perfil CAIXA aplicado"},
                  {"CONTA6", data::CodePageMessage("Alteração"), "GERENTE", "CAIXA-01",
                   std::to_string(result.batch), "Perfil CAIXA aplicado"}}));
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM historico_contas"), "4");
    // Each record names the one flag that changed, and the account's key.
    EXPECT_EQ(db.Rows("SELECT DISTINCT i.coluna, i.posicao, i.antes, i.depois FROM "
                      "historico_contas_itens i"),
              (std::vector<std::vector<std::optional<std::string>>>{{"CLI", "5", "N", "S"}}));
    EXPECT_EQ(Value(db,
                    "SELECT COUNT(*) FROM historico_contas h JOIN setup_i s ON s.Codigo = "
                    "h.conta AND s.USUARIO = h.login"),
              "4");
}

TEST_P(BatchHistoryTest, ARefusedBatchLeavesNoRecord) {
    Seed(60);
    AccountBatch batch = Batch();
    batch.SetHistory(&history, "Perfil CAIXA aplicado");
    TestDatabase peer(orvanel::test::Server(), db.Name());
    EXPECT_THROW(
        batch.Apply(AllTo(Granting(0, 1)),
                    [&](std::size_t done, std::size_t) {
                        if (done == 50) {
                            peer.Exec("UPDATE setup_i SET CLI = 'q' WHERE Codigo IN (59, 60)");
                        }
                        return true;
                    }),
        BatchRefusedError);
    for (const char* table : {"historico_contas", "historico_contas_itens", "historico_lotes",
                              "historico_lotes_contas"}) {
        EXPECT_EQ(Value(db, std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    }
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM setup_i WHERE CLI = 'q'"), "2");
}

// On a table whose texts are utf8mb4 an accented nickname or sector reads back through the
// connection's latin1; the guard must compare it there, or no such account could be changed.
TEST_P(BatchTest, AccentedTextsOfAUtf8TableDoNotStopTheBatch) {
    db.Exec("ALTER TABLE setup_i CONVERT TO CHARACTER SET utf8mb4");
    db.Exec(
        "ALTER TABLE setup_i MODIFY SENHA VARBINARY(15), MODIFY CLI VARBINARY(8), "
        "MODIFY CODFUN CHAR(3)");
    Seed(2, "GER\xCANCIA");
    db.Exec("UPDATE setup_i SET apelido = 'JOS\xC9'");
    accounts.Refresh();
    AccountBatch batch = Batch();
    EXPECT_EQ(batch.Apply(AllTo(Granting(0, 5))).changed, 2u);
    EXPECT_EQ(StoredClients(), std::vector<std::string>(2, "NNNNS"));
    // A change of one byte by another program is still caught there.
    accounts.Refresh();
    db.Exec("UPDATE setup_i SET apelido = 'JOSE' WHERE USUARIO = 'CONTA2'");
    EXPECT_THROW(batch.Apply(AllTo(Granting(0, 1))), BatchRefusedError);
}

// Every case on each shape of the suite's tables: latin1 texts, and utf8mb4 texts with binary
// permission strings and SENHA, CODFUN CHAR(3), another column order and an unknown column.
INSTANTIATE_TEST_SUITE_P(Schemas, BatchTest, ::testing::ValuesIn(orvanel::test::Schemas()),
                         orvanel::test::SchemaName());
INSTANTIATE_TEST_SUITE_P(Schemas, BatchHistoryTest, ::testing::ValuesIn(orvanel::test::Schemas()),
                         orvanel::test::SchemaName());

}  // namespace
}  // namespace orvanel::accounts::test
