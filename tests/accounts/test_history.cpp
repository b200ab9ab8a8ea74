// The history of account changes on the test's own database: what an addition, a change and a
// deletion record, that a change and its record are stored together or not at all, on a
// transactional setup_i and on one that is not, and the tables made when missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accounts/AccountHistory.h"
#include "data/CodePage.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"
#include "tests/data/DataTestSupport.h"

namespace orvanel::accounts::test {

using namespace orvanel::data;
using namespace orvanel::data::test;
namespace {

using Items = std::vector<HistoryItem>;
using Kind = RowChange::Kind;

const rights::Keys kKeys{"12/34", "K"};
constexpr const char* kOperator = "GERENTE JO\xC3O";  // latin1, as the launch argument arrives
constexpr const char* kMachine = "CAIXA-01";
constexpr const char* kPassword = "SEGREDO1";
constexpr const char* kNewPassword = "OUTRA2";

std::string Stored(const std::string& plain) { return rights::ScrambleText(plain, kKeys); }

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

HistoryItem Account(const char* column, const char* caption, std::optional<std::string> before,
                    std::optional<std::string> after) {
    return {column, 0, "Conta", CodePageMessage(caption), std::move(before), std::move(after)};
}

HistoryItem Flag(const char* column, int position, const char* module, const char* permission,
                 std::optional<std::string> before, std::optional<std::string> after) {
    return {column,
            position,
            CodePageMessage(module),
            CodePageMessage(permission),
            std::move(before),
            std::move(after)};
}

// The items of the addition below, as recorded.
Items AdditionItems() {
    return {Account("USUARIO", "Login", std::nullopt, "MARIA SOUZA"),
            Account("CODFUN", "Funcionário", std::nullopt, "7"),
            Account("apelido", "Apelido", std::nullopt, "MARIA"),
            Account("setor", "Setor", std::nullopt, "VENDAS"),
            Account("SENHA", "Senha", std::nullopt, "senha definida"),
            Flag("CLI", 1, "Clientes", "Acesso", std::nullopt, "S"),
            Flag("CLI", 5, "Clientes", "Exclusão", std::nullopt, "S"),
            Flag("ORC", 3, "Orçamento", "Exclusão", std::nullopt, "S"),
            Flag("UTI", 2, "Utilitários", "Cancelamento de Vendas", std::nullopt, "S")};
}

class HistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        history.Prepare();
        history.Attach(accounts);
        accounts.SetIndexFieldNames("USUARIO");
        accounts.Open();
    }

    void Set(std::string_view field, const std::string& value) {
        accounts.FieldByName(field).SetString(value);
    }

    // A cashier who may see and delete clients, delete quotes and cancel sales.
    void AddAccount() {
        accounts.Append();
        Set("USUARIO", "MARIA SOUZA");
        Set("CODFUN", "7");
        Set("apelido", "MARIA");
        Set("setor", "VENDAS");
        Set("SENHA", Stored(kPassword));
        Set("contrasenha", kPassword);
        for (const auto& module : rights::Catalogue()) Set(module.column, Stored("NNNNNN"));
        Set("CLI", Stored("SNNNS"));
        Set("ORC", Stored("NNSNN"));
        Set("UTI", Stored("NSNNNN"));
        ASSERT_TRUE(accounts.Post());
    }

    // Access to clients refused, quotes' deletion refused, permissions granted, the supplier's
    // report granted, a new password and another sector.
    void ChangeAccount() {
        accounts.Edit();
        Set("CLI", Stored("NNNNS"));
        Set("FOR_", Stored("NNNS"));
        Set("ORC", Stored("NNNNN"));
        Set("UTI", Stored("SSNNNN"));
        Set("SENHA", Stored(kNewPassword));
        Set("contrasenha", kNewPassword);
        Set("setor", "GERENCIAL");
        ASSERT_TRUE(accounts.Post());
    }

    std::string Key() const { return accounts.FieldByName("Codigo").AsString(); }

    // The recorded changes, oldest first: when (as seconds from the server's now), operator,
    // machine, account, login and action.
    std::vector<std::vector<std::optional<std::string>>> Changes() {
        return db.Rows(
            "SELECT TIMESTAMPDIFF(SECOND, quando, NOW()) <= 5, operador, maquina, conta, login, "
            "acao FROM historico_contas ORDER BY Codigo");
    }
    Items ItemsOf(int change) {
        Items items;
        for (const auto& row :
             db.Rows("SELECT i.coluna, i.posicao, i.modulo, i.permissao, i.antes, i.depois "
                     "FROM historico_contas_itens i JOIN (SELECT Codigo FROM historico_contas "
                     "ORDER BY Codigo LIMIT 1 OFFSET " +
                     std::to_string(change - 1) + ") c ON c.Codigo = i.historico ORDER BY ordem")) {
            items.push_back({*row[0], std::stoi(*row[1]), *row[2], *row[3], row[4], row[5]});
        }
        return items;
    }
    std::string Count(const char* table) {
        return ServerValue(db, std::string("SELECT COUNT(*) FROM ") + table);
    }
    void ExpectNoHistory() {
        EXPECT_EQ(Count("historico_contas"), "0");
        EXPECT_EQ(Count("historico_contas_itens"), "0");
    }
    std::vector<std::optional<std::string>> Change(const std::string& action,
                                                   const std::string& account,
                                                   const std::string& login) {
        return {"1", kOperator, kMachine, account, login, CodePageMessage(action)};
    }

    orvanel::test::TestDatabase db;
    Connection connection{SettingsFor(db)};
    Table accounts{connection, "setup_i", EditorSetupFields()};
    AccountHistory history{connection, kKeys, kOperator, kMachine};
};

TEST_F(HistoryTest, AdditionRecordsWhoWhenAndWhatItGrants) {
    AddAccount();
    const auto changes = Changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], Change("Inclusão", Key(), "MARIA SOUZA"));
    EXPECT_EQ(ItemsOf(1), AdditionItems());
}

TEST_F(HistoryTest, ChangeRecordsEachFlagThatChangedThePasswordOnlyAsChangedAndTheSector) {
    AddAccount();
    ChangeAccount();
    const auto changes = Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], Change("Alteração", Key(), "MARIA SOUZA"));
    EXPECT_EQ(ItemsOf(2), (Items{Account("setor", "Setor", "VENDAS", "GERENCIAL"),
                                 Account("SENHA", "Senha", std::nullopt, "senha alterada"),
                                 Flag("CLI", 1, "Clientes", "Acesso", "S", "N"),
                                 Flag("FOR_", 4, "Fornecedores", "Relatório", "N", "S"),
                                 Flag("ORC", 3, "Orçamento", "Exclusão", "S", "N"),
                                 Flag("UTI", 1, "Utilitários", "Permissões", "N", "S")}));
}

TEST_F(HistoryTest, DeletionRecordsWhatTheAccountHeld) {
    AddAccount();
    const std::string key = Key();
    accounts.Delete();
    const auto changes = Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], Change("Exclusão", key, "MARIA SOUZA"));
    EXPECT_EQ(ItemsOf(2),
              (Items{Account("USUARIO", "Login", "MARIA SOUZA", std::nullopt),
                     Account("CODFUN", "Funcionário", "7", std::nullopt),
                     Account("apelido", "Apelido", "MARIA", std::nullopt),
                     Account("setor", "Setor", "VENDAS", std::nullopt),
                     Flag("CLI", 1, "Clientes", "Acesso", "S", std::nullopt),
                     Flag("CLI", 5, "Clientes", "Exclusão", "S", std::nullopt),
                     Flag("ORC", 3, "Orçamento", "Exclusão", "S", std::nullopt),
                     Flag("UTI", 2, "Utilitários", "Cancelamento de Vendas", "S", std::nullopt)}));
}

TEST_F(HistoryTest, NoPasswordIsEverRecorded) {
    AddAccount();
    ChangeAccount();
    accounts.Delete();
    for (const std::string& secret : {std::string(kPassword), Stored(kPassword),
                                      std::string(kNewPassword), Stored(kNewPassword)}) {
        EXPECT_EQ(ServerValue(db,
                              "SELECT COUNT(*) FROM historico_contas_itens WHERE "
                              "INSTR(CONCAT_WS('|', antes, depois), X'" +
                                  Hex(secret) + "') > 0"),
                  "0")
            << secret;
    }
}

TEST_F(HistoryTest, NothingChangedNothingRecorded) {
    AddAccount();
    accounts.Edit();
    Set("setor", "VENDAS");  // the value it has: no statement is sent
    ASSERT_TRUE(accounts.Post());
    // Another program deleted the account: the deletion changes nothing on the server.
    db.Exec("DELETE FROM setup_i");
    accounts.Delete();
    EXPECT_EQ(Changes().size(), 1u);
}

// A failure at any step leaves neither the change nor its record; the edit stays pending with
// what it held, so that the operator can save again or cancel.
struct FailureCase {
    const char* name;
    const char* trigger;  // on the history tables
    bool addition;        // else a change
};

class HistoryFailureTest : public HistoryTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HistoryFailureTest, LeavesNeitherChangeNorRecord) {
    if (!GetParam().addition) AddAccount();
    const std::string before = ServerValue(db, "SELECT COUNT(*) FROM historico_contas");
    const std::string itemsBefore = Count("historico_contas_itens");
    const std::string accountsBefore = ServerValue(
        db, "SELECT GROUP_CONCAT(CONCAT_WS(',', Codigo, setor, HEX(CLI))) FROM setup_i");
    db.Exec(std::string("CREATE TRIGGER refused ") + GetParam().trigger +
            " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'");
    if (GetParam().addition) {
        accounts.Append();
        Set("USUARIO", "JOSE");
        Set("setor", "VENDAS");
    } else {
        accounts.Edit();
        Set("setor", "GERENCIAL");
    }
    try {
        accounts.Post();
        FAIL() << "the post went through";
    } catch (const DatabaseError& error) {
        // First what became of the change, then the server's own text.
        const std::string message = error.what();
        EXPECT_EQ(message.rfind(CodePageMessage("Nada foi gravado: o servidor recusou o registro "
                                                "da alteração no histórico"),
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("refused by the test"), std::string::npos) << message;
    }
    EXPECT_EQ(accounts.State(), GetParam().addition ? DataSetState::Insert : DataSetState::Edit);
    EXPECT_EQ(accounts.FieldByName("setor").AsString(),
              GetParam().addition ? "VENDAS" : "GERENCIAL");
    EXPECT_TRUE(!GetParam().addition || accounts.FieldByName("Codigo").IsNull());
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM historico_contas"), before);
    EXPECT_EQ(Count("historico_contas_itens"), itemsBefore);
    EXPECT_EQ(ServerValue(
                  db, "SELECT GROUP_CONCAT(CONCAT_WS(',', Codigo, setor, HEX(CLI))) FROM setup_i"),
              accountsBefore);

    // Once the server takes records again, saving again stores both.
    db.Exec("DROP TRIGGER refused");
    ASSERT_TRUE(accounts.Post());
    EXPECT_EQ(std::stoi(ServerValue(db, "SELECT COUNT(*) FROM historico_contas")),
              std::stoi(before) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HistoryFailureTest,
    ::testing::Values(
        FailureCase{"RecordRefusedBeforeAnAddition", "BEFORE INSERT ON historico_contas", true},
        FailureCase{"ItemsRefusedBeforeAChange", "BEFORE INSERT ON historico_contas_itens", false},
        // The record's account key is written after the account itself.
        FailureCase{"RecordRefusedAfterTheAddition", "BEFORE UPDATE ON historico_contas", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A database user who may change accounts but has no right to write the history: the change
// is refused, saying first that nothing was stored, and nothing is.
TEST_F(HistoryTest, ARecordTheUserMayNotWriteStopsTheChange) {
    AddAccount();
    const std::string user = "hist_" + db.Name().substr(db.Name().size() - 8);
    const std::string account = "'" + user + "'@'%'";
    const std::string in = "`" + db.Name() + "`.";
    db.Exec("CREATE USER " + account + " IDENTIFIED BY 'sem-historico'");
    struct Dropped {
        orvanel::test::TestDatabase& db;
        std::string account;
        ~Dropped() {
            try {
                db.Exec("DROP USER " + account);
            } catch (...) {
            }
        }
    } dropped{db, account};
    db.Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON " + in + "setup_i TO " + account);
    db.Exec("GRANT SELECT ON " + in + "historico_contas TO " + account);
    db.Exec("GRANT SELECT ON " + in + "historico_contas_itens TO " + account);
    ConnectionSettings settings = SettingsFor(db);
    settings.user = user;
    settings.password = "sem-historico";
    Connection limited(settings);
    Table table(limited, "setup_i", EditorSetupFields());
    AccountHistory limitedHistory(limited, kKeys, kOperator, kMachine);
    limitedHistory.Prepare();
    limitedHistory.Attach(table);
    table.Open();
    table.Edit();
    table.FieldByName("setor").SetString("GERENCIAL");
    try {
        table.Post();
        FAIL() << "the post went through";
    } catch (const DatabaseError& error) {
        const std::string message = error.what();
        EXPECT_EQ(
            message.rfind(CodePageMessage("Nada foi gravado: o servidor recusou o registro"), 0),
            0u)
            << message;
        EXPECT_NE(message.find("INSERT command denied"), std::string::npos) << message;
    }
    EXPECT_EQ(table.State(), DataSetState::Edit);
    EXPECT_EQ(ServerValue(db, "SELECT setor FROM setup_i"), "VENDAS");
    EXPECT_EQ(Changes().size(), 1u);  // the addition's
}

TEST_F(HistoryTest, OnANonTransactionalSetupARefusedRecordStillStopsTheChange) {
    db.Exec("ALTER TABLE setup_i ENGINE=MyISAM");
    AccountHistory fresh(connection, kKeys, kOperator, kMachine);
    fresh.Prepare();
    EXPECT_FALSE(fresh.AccountsTransactional());
    EXPECT_TRUE(history.AccountsTransactional());
    fresh.Attach(accounts);
    db.Exec(
        "CREATE TRIGGER refused BEFORE INSERT ON historico_contas_itens FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'");
    accounts.Append();
    Set("USUARIO", "JOSE");
    EXPECT_THROW(accounts.Post(), DatabaseError);
    EXPECT_EQ(Count("setup_i"), "0");
    ExpectNoHistory();
    EXPECT_EQ(accounts.State(), DataSetState::Insert);
}

TEST_F(HistoryTest, OnANonTransactionalSetupAFailureAfterTheChangeSaysItWasStored) {
    db.Exec("ALTER TABLE setup_i ENGINE=MyISAM");
    AccountHistory fresh(connection, kKeys, kOperator, kMachine);
    fresh.Prepare();
    fresh.Attach(accounts);
    db.Exec(
        "CREATE TRIGGER refused BEFORE UPDATE ON historico_contas FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'");
    accounts.Append();
    Set("USUARIO", "JOSE");
    try {
        accounts.Post();
        FAIL() << "no error";
    } catch (const StoredChangeError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(CodePageMessage("A conta foi gravada")), std::string::npos)
            << message;
        EXPECT_NE(message.find("refused by the test"), std::string::npos) << message;
    }
    // The table holds what the server holds: the account, and no record of it.
    EXPECT_EQ(accounts.State(), DataSetState::Browse);
    EXPECT_EQ(accounts.FieldByName("USUARIO").AsString(), "JOSE");
    EXPECT_EQ(ServerValue(db, "SELECT Codigo FROM setup_i"), Key());
    ExpectNoHistory();
}

// What the record relies on: a session lost between the record and the change is not replaced
// by one that would store the change alone.
TEST_F(HistoryTest, ALostSessionInsideATransactionIsNotReplacedHalfWay) {
    AddAccount();
    history.Detach();
    accounts.Edit();
    Set("setor", "GERENCIAL");
    connection.Begin();
    db.Exec("KILL " + std::to_string(connection.ServerThreadId()));
    EXPECT_THROW(accounts.Post(), DatabaseError);
    EXPECT_TRUE(connection.InTransaction());
    connection.Rollback();
    EXPECT_EQ(ServerValue(db, "SELECT setor FROM setup_i"), "VENDAS");
    // Out of the transaction the next operation has a new session, and the save goes through.
    ASSERT_TRUE(accounts.Post());
    EXPECT_EQ(ServerValue(db, "SELECT setor FROM setup_i"), "GERENCIAL");
}

TEST_F(HistoryTest, PrepareKeepsExistingTablesAndTheirRecords) {
    AddAccount();
    AccountHistory again(connection, kKeys, kOperator, kMachine);
    again.Prepare();
    EXPECT_EQ(Changes().size(), 1u);
    EXPECT_EQ(ServerValue(db,
                          "SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                          "DATABASE() AND TABLE_NAME = 'historico_contas_itens'"),
              "InnoDB");
}

TEST_F(HistoryTest, HistoryTablesThatCannotUndoARecordAreRefused) {
    db.Exec("ALTER TABLE historico_contas_itens DROP FOREIGN KEY fk_historico_contas_itens");
    db.Exec("ALTER TABLE historico_contas_itens ENGINE=MyISAM");
    AccountHistory again(connection, kKeys, kOperator, kMachine);
    try {
        again.Prepare();
        FAIL() << "a non-transactional history table was taken";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("historico_contas_itens"), std::string::npos);
    }
}

// Waits until the condition holds, ten seconds at most; false when it never did.
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(HistoryTables, AUserWhoMayNotCreateThemIsToldSoAndNothingIsStored) {
    orvanel::test::TestDatabase db;
    LimitedUser limited(db);
    Connection connection(limited.Settings());
    Table accounts(connection, "setup_i", EditorSetupFields());
    AccountHistory history(connection, kKeys, kOperator, kMachine);
    const std::string told = CodePageMessage("não pôde criá-la");
    try {
        history.Prepare();
        FAIL() << "the tables were made";
    } catch (const DatabaseError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("historico_contas"), std::string::npos) << message;
        EXPECT_NE(message.find(told), std::string::npos) << message;
        EXPECT_NE(message.find("CREATE"), std::string::npos) << message;  // the server's words
    }
    // Attached all the same, every save tries again and stores nothing without its record.
    history.Attach(accounts);
    accounts.Open();
    accounts.Append();
    accounts.FieldByName("USUARIO").SetString("JOSE");
    EXPECT_THROW(accounts.Post(), DatabaseError);
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "0");
    // Once the administrator made them, the same user records with the same history object.
    Connection administrator(SettingsFor(db));
    AccountHistory(administrator, kKeys, kOperator, kMachine).Prepare();
    ASSERT_TRUE(accounts.Post());
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "1");
    EXPECT_EQ(ServerValue(db, "SELECT login FROM historico_contas"), "JOSE");
}

// Tables dropped after they were prepared are made again, as at start-up, and the change is
// stored with its record; a user who may not make them gets the message of start-up.
TEST_F(HistoryTest, TablesDroppedAfterStartUpAreMadeAgainOrReportedAsAtStartUp) {
    AddAccount();
    db.Exec("DROP TABLE historico_contas_itens, historico_contas");
    ChangeAccount();
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0], Change("Alteração", Key(), "MARIA SOUZA"));

    LimitedUser limited(db);
    Connection limitedConnection(limited.Settings());
    Table limitedAccounts(limitedConnection, "setup_i", EditorSetupFields());
    AccountHistory limitedHistory(limitedConnection, kKeys, kOperator, kMachine);
    limitedHistory.Prepare();
    limitedHistory.Attach(limitedAccounts);
    limitedAccounts.Open();
    db.Exec("DROP TABLE historico_contas_itens, historico_contas");
    limitedAccounts.Edit();
    limitedAccounts.FieldByName("setor").SetString("CAIXA");
    try {
        limitedAccounts.Post();
        FAIL() << "stored without its record";
    } catch (const DatabaseError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(CodePageMessage("não existe e o usuário do banco de dados não "
                                               "pô"
                                               "de criá-la")),
                  std::string::npos)
            << message;
    }
    EXPECT_EQ(limitedAccounts.State(), DataSetState::Edit);
    EXPECT_EQ(ServerValue(db, "SELECT setor FROM setup_i"), "GERENCIAL");
}

// The session closed by the server while idle (its wait_timeout): the deletion's transaction
// starts on a new session, and the deletion is stored with its record.
TEST_F(HistoryTest, AnIdleSessionClosedByTheServerDoesNotStopADeletion) {
    AddAccount();
    const std::string key = Key();
    ASSERT_EQ(mysql_query(connection.Ready(), "SET SESSION wait_timeout = 1"), 0);
    const std::string closed = std::to_string(connection.ServerThreadId());
    ASSERT_TRUE(WaitFor([&] {
        return ServerValue(db, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                   closed) == "0";
    }));
    ASSERT_NO_THROW(accounts.Delete());
    EXPECT_EQ(Count("setup_i"), "0");
    ASSERT_EQ(Changes().size(), 2u);
    EXPECT_EQ(Changes()[1], Change("Exclusão", key, "MARIA SOUZA"));
}

// Another program's login tracking at the same moment as a save: the two transactions deadlock
// and the server undoes the save's, record included. The whole transaction is sent again; the
// guards then say whether the other change touched what the save writes.
struct TrackingCase {
    const char* name;
    const char* otherChange;  // of the account, by the other program
    bool stored;              // else refused as changed by another program
};

class HistoryTrackingTest : public HistoryTest,
                            public ::testing::WithParamInterface<TrackingCase> {};

TEST_P(HistoryTrackingTest, ADeadlockWithAnotherProgramIsSentAgainWhole) {
    AddAccount();
    accounts.SetGuardedFields(EditorWrittenColumns());
    const std::string key = Key();
    orvanel::test::TestDatabase other(orvanel::test::Server(), db.Name());
    // Heavier than the save's transaction, so that the server undoes the save's.
    other.Exec("CREATE TABLE peso (n INT PRIMARY KEY) ENGINE=InnoDB");
    other.Exec("BEGIN");
    other.Exec("INSERT INTO peso SELECT seq FROM seq_1_to_500");
    other.Exec(std::string("UPDATE setup_i SET ") + GetParam().otherChange +
               " WHERE Codigo = " + key);
    accounts.Edit();
    Set("setor", "GERENCIAL");
    orvanel::test::TestDatabase watcher(orvanel::test::Server(), db.Name());
    const std::string session = std::to_string(connection.ServerThreadId());
    bool sawWait = false;
    std::thread otherProgram([&] {
        sawWait = WaitFor([&] {
            return ServerValue(watcher,
                               "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                               "STATE = 'Updating' AND ID = " +
                                   session) == "1";
        });
        // Waits for the save's record, which waits for this account: the server breaks the
        // circle by undoing the lighter transaction.
        if (sawWait) other.Exec("SELECT COUNT(*) FROM historico_contas FOR UPDATE");
        other.Exec("COMMIT");
    });
    std::string error;
    try {
        accounts.Post();
    } catch (const DatabaseError& e) {
        error = e.what();
    }
    otherProgram.join();
    ASSERT_TRUE(sawWait) << "the save never waited for the account";
    if (GetParam().stored) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(accounts.State(), DataSetState::Browse);
        EXPECT_EQ(ServerValue(db, "SELECT setor FROM setup_i"), "GERENCIAL");
        EXPECT_EQ(ServerValue(db, "SELECT DataHoraLogado IS NOT NULL FROM setup_i"), "1");
        EXPECT_EQ(Changes().size(), 2u);
    } else {
        EXPECT_NE(error.find(CodePageMessage("Outro programa alterou")), std::string::npos)
            << error;
        EXPECT_EQ(accounts.State(), DataSetState::Edit);
        EXPECT_EQ(ServerValue(db, "SELECT setor FROM setup_i"), "OUTRO");
        EXPECT_EQ(Changes().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryTrackingTest,
    ::testing::Values(TrackingCase{"LoginTracking", "DataHoraLogado = NOW()", true},
                      TrackingCase{"GuardedColumn", "setor = 'OUTRO'", false}),
    [](const ::testing::TestParamInfo<TrackingCase>& tested) { return tested.param.name; });

// Reading: four changes written straight into the tables, in an order unlike their times.
class ReadHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AccountHistory(connection, kKeys, kOperator, kMachine).Prepare();
        db.Exec(
            "INSERT INTO historico_contas (Codigo, quando, operador, maquina, conta, login, acao) "
            "VALUES (1, '2025-03-01 09:00:00', 'ANA', 'CAIXA-01', 5, 'BETO', 'Inclus\xE3o'),"
            "(2, '2025-03-02 10:00:00', 'ANA', 'CAIXA-01', 5, 'BETO', 'Altera\xE7\xE3o'),"
            "(3, '2025-03-02 10:00:00', 'CAIO', 'CAIXA-02', 6, 'DORA', 'Altera\xE7\xE3o'),"
            "(4, '2025-02-28 23:59:59', 'CAIO', 'CAIXA-02', 6, 'DORA', 'Altera\xE7\xE3o')");
        db.Exec(
            "INSERT INTO historico_contas_itens VALUES "
            "(1, 1, 'USUARIO', 0, 'Conta', 'Login', NULL, 'BETO'),"
            "(1, 2, 'CLI', 1, 'Clientes', 'Acesso', NULL, 'S'),"
            "(2, 1, 'SENHA', 0, 'Conta', 'Senha', NULL, 'senha alterada'),"
            "(2, 2, 'CLI', 1, 'Clientes', 'Acesso', 'S', 'N'),"
            "(3, 1, 'UTI', 2, 'Utilit\xE1rios', 'Cancelamento de Vendas', 'N', 'S'),"
            "(3, 2, 'CLI', 5, 'Clientes', 'Exclus\xE3o', 'N', 'S')");
    }

    // Change and column of each line read.
    std::vector<std::string> Read(const HistoryFilter& filter) {
        std::vector<std::string> lines;
        for (const HistoryLine& line : ReadHistory(connection, filter)) {
            lines.push_back(std::to_string(line.change) + ":" +
                            (line.item ? line.item->column : std::string("-")));
        }
        return lines;
    }

    orvanel::test::TestDatabase db;
    Connection connection{SettingsFor(db)};
};

TEST_F(ReadHistoryTest, NewestFirstNarrowedByAccountOperatorModuleAndPeriod) {
    using Lines = std::vector<std::string>;
    // A change that names nothing is still a line; changes of the same second newest key first.
    EXPECT_EQ(Read({}), (Lines{"3:UTI", "3:CLI", "2:SENHA", "2:CLI", "1:USUARIO", "1:CLI", "4:-"}));
    EXPECT_EQ(Read({.login = "BETO"}), (Lines{"2:SENHA", "2:CLI", "1:USUARIO", "1:CLI"}));
    EXPECT_EQ(Read({.operatorName = "CAIO"}), (Lines{"3:UTI", "3:CLI", "4:-"}));
    EXPECT_EQ(Read({.module = "Clientes"}), (Lines{"3:CLI", "2:CLI", "1:CLI"}));
    EXPECT_EQ(Read({.module = "Conta"}), (Lines{"2:SENHA", "1:USUARIO"}));
    EXPECT_EQ(Read({.from = "2025-03-01", .to = "2025-03-01"}), (Lines{"1:USUARIO", "1:CLI"}));
    EXPECT_EQ(Read({.to = "2025-02-28"}), (Lines{"4:-"}));
    EXPECT_EQ(Read({.login = "BETO", .module = "Clientes", .from = "2025-03-02"}),
              (Lines{"2:CLI"}));
    EXPECT_EQ(Read({.login = "NINGU\xC9M"}), Lines{});
}

TEST_F(ReadHistoryTest, ALineCarriesItsChangeAndWhatChanged) {
    const auto lines = ReadHistory(connection, {.login = "DORA", .module = "Utilit\xE1rios"});
    ASSERT_EQ(lines.size(), 1u);
    const HistoryLine& line = lines[0];
    EXPECT_EQ(line.change, 3u);
    EXPECT_EQ(line.when, "2025-03-02 10:00:00");
    EXPECT_EQ(line.operatorName, "CAIO");
    EXPECT_EQ(line.machine, "CAIXA-02");
    EXPECT_EQ(line.account, "6");
    EXPECT_EQ(line.action, "Altera\xE7\xE3o");
    EXPECT_EQ(line.item,
              (HistoryItem{"UTI", 2, "Utilit\xE1rios", "Cancelamento de Vendas", "N", "S"}));
}

}  // namespace
}  // namespace orvanel::accounts::test
