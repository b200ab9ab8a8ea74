// A recorded change taken back on the test's own database, on both schemas: a change's flags and
// sector set back (the password left as it is), an addition deleted, a deletion added again with
// its flags and a new password, each as a change with its own record; what happened meanwhile
// named, and an undo refused when another program changed the account after it was read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/AccountHistory.h"
#include "accounts/HeldAccounts.h"
#include "accounts/HistoryUndo.h"
#include "data/CodePage.h"
#include "data/Errors.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"
#include "tests/data/DataTestSupport.h"

namespace orvanel::accounts::test {

using namespace orvanel::data;
using namespace orvanel::data::test;
namespace {

const rights::Keys kKeys{"12/34", "K"};

std::string Stored(const std::string& plain) { return rights::ScrambleText(plain, kKeys); }

class UndoTest : public ::testing::TestWithParam<orvanel::test::Schema> {
  protected:
    void SetUp() override {
        history.Prepare();
        history.Attach(held.Table());
        held.Employees().Open();
        held.Table().Open();
    }

    Table& Accounts() { return held.Table(); }
    void Set(std::string_view field, const std::string& value) {
        Accounts().FieldByName(field).SetString(value);
    }

    void AddAccount() {
        Accounts().Append();
        Set("USUARIO", "MARIA SOUZA");
        Set("CODFUN", "7");
        Set("apelido", "MARIA");
        Set("setor", "VENDAS");
        Set("SENHA", Stored("SEGREDO1"));
        Set("contrasenha", "SEGREDO1");
        for (const auto& module : rights::Catalogue()) {
            Set(module.column, Stored(std::string(static_cast<std::size_t>(module.n), 'N')));
        }
        Set("CLI", Stored("SNNNS"));
        Set("CHQ", Stored("SSSSS"));
        ASSERT_TRUE(Accounts().Post());
    }

    void Change(const std::string& cli, const std::string& sector, const char* password) {
        Accounts().SetRecNo(Accounts().FindRecNo("USUARIO", "MARIA SOUZA"));
        Accounts().Edit();
        Set("CLI", Stored(cli));
        Set("setor", sector);
        if (password != nullptr) {
            Set("SENHA", Stored(password));
            Set("contrasenha", password);
        }
        ASSERT_TRUE(Accounts().Post());
    }

    unsigned long long LastChange() {
        return std::stoull(ServerValue(db, "SELECT MAX(Codigo) FROM historico_contas"));
    }
    std::string Account(const char* columns) {
        return ServerValue(db, std::string("SELECT CONCAT_WS('|', ") + columns +
                                   ") FROM setup_i WHERE USUARIO = 'MARIA SOUZA'");
    }
    std::string Actions() {
        return ServerValue(db,
                           "SELECT GROUP_CONCAT(acao ORDER BY Codigo SEPARATOR ',') "
                           "FROM historico_contas");
    }

    orvanel::test::TestDatabase db{GetParam()};
    Connection connection{SettingsFor(db)};
    HeldAccounts held{connection};
    AccountHistory history{connection, kKeys, "GERENTE", "CAIXA-01"};
};

TEST_P(UndoTest, AChangeComesBackAsAChangeOfItsOwnExceptThePassword) {
    AddAccount();
    const std::string before = Account("HEX(CLI), HEX(CHQ), setor");
    Change("NNNNS", "GERENCIAL", "OUTRA2");
    const std::string password = Account("HEX(SENHA), contrasenha");

    const UndoPlan plan = PlanUndo(connection, LastChange(), Accounts(), kKeys);
    EXPECT_TRUE(plan.meanwhile.empty());
    EXPECT_TRUE(plan.passwordRecorded);
    const auto summary = UndoSummary(plan);
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.back(), CodePageMessage("A senha não é restaurada: o histórico não guarda "
                                              "senhas."));
    ApplyUndo(plan, Accounts(), kKeys);

    EXPECT_EQ(Account("HEX(CLI), HEX(CHQ), setor"), before);
    EXPECT_EQ(Account("HEX(SENHA), contrasenha"), password);
    EXPECT_EQ(Actions(), CodePageMessage("Inclusão,Alteração,Alteração"));
    EXPECT_EQ(ServerValue(db,
                          "SELECT GROUP_CONCAT(CONCAT_WS(':', coluna, posicao, antes, depois) "
                          "ORDER BY ordem) FROM historico_contas_itens WHERE historico = " +
                              std::to_string(LastChange())),
              "setor:0:GERENCIAL:VENDAS,CLI:1:N:S");
}

TEST_P(UndoTest, AnAdditionIsDeleted) {
    AddAccount();
    const UndoPlan plan = PlanUndo(connection, LastChange(), Accounts(), kKeys);
    ApplyUndo(plan, Accounts(), kKeys);
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "0");
    EXPECT_EQ(Actions(), CodePageMessage("Inclusão,Exclusão"));
}

TEST_P(UndoTest, ADeletionIsAddedAgainWithItsFlagsAndTheNewPassword) {
    AddAccount();
    const std::string before = Account(
        "USUARIO, TRIM(CODFUN), apelido, setor, HEX(CLI), HEX(FOR_), "
        "HEX(CHQ), HEX(UTI)");
    Accounts().SetRecNo(Accounts().FindRecNo("USUARIO", "MARIA SOUZA"));
    Accounts().Delete();
    const UndoPlan plan = PlanUndo(connection, LastChange(), Accounts(), kKeys);
    EXPECT_THROW(ApplyUndo(plan, Accounts(), kKeys, ""), DatabaseError);
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "0");

    ApplyUndo(plan, Accounts(), kKeys, "nova9");
    EXPECT_EQ(Account("USUARIO, TRIM(CODFUN), apelido, setor, HEX(CLI), HEX(FOR_), HEX(CHQ), "
                      "HEX(UTI)"),
              before);
    const auto password =
        db.Rows("SELECT SENHA, contrasenha FROM setup_i WHERE USUARIO = 'MARIA SOUZA'");
    ASSERT_EQ(password.size(), 1u);
    EXPECT_EQ(password[0][0], Stored("nova9"));
    EXPECT_EQ(password[0][1], "NOVA9");
    EXPECT_EQ(Actions(), CodePageMessage("Inclusão,Exclusão,Inclusão"));
    // The deletion cannot be undone twice.
    EXPECT_THROW(PlanUndo(connection, plan.change, Accounts(), kKeys), DatabaseError);
}

TEST_P(UndoTest, ALaterChangeIsNamedAndAChangeByAnotherProgramRefusesTheUndo) {
    AddAccount();
    Change("NNNNS", "GERENCIAL", nullptr);
    const unsigned long long first = LastChange();
    Change("SNNNS", "CAIXA", nullptr);

    const UndoPlan plan = PlanUndo(connection, first, Accounts(), kKeys);
    ASSERT_EQ(plan.meanwhile.size(), 3u);
    EXPECT_NE(plan.meanwhile[0].find(CodePageMessage("Alteração por GERENTE")), std::string::npos);
    EXPECT_EQ(plan.meanwhile[1], CodePageMessage("Conta: Setor: o registro deixou \"GERENCIAL\", "
                                                 "agora \"CAIXA\""));
    EXPECT_EQ(plan.meanwhile[2], CodePageMessage("Clientes: Acesso: o registro deixou \"N\", "
                                                 "agora \"S\""));

    // Another program changes the account after the window read it.
    db.Exec("UPDATE setup_i SET setor = 'OUTRO' WHERE USUARIO = 'MARIA SOUZA'");
    const std::string stored = Account("HEX(CLI), setor");
    const std::string records = ServerValue(db, "SELECT COUNT(*) FROM historico_contas");
    EXPECT_THROW(ApplyUndo(plan, Accounts(), kKeys), RowChangedError);
    EXPECT_EQ(Account("HEX(CLI), setor"), stored);
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM historico_contas"), records);
    EXPECT_EQ(Accounts().State(), DataSetState::Browse);
}

INSTANTIATE_TEST_SUITE_P(Schemas, UndoTest, ::testing::ValuesIn(orvanel::test::Schemas()),
                         orvanel::test::SchemaName());

}  // namespace
}  // namespace orvanel::accounts::test
