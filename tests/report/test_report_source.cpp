// The report opened from the editor is made from the rows the editor holds, read where they lie:
// on every schema it holds what a model of a copy of every account holds, also after a save.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/AccountSearch.h"
#include "accounts/Columns.h"
#include "accounts/HeldAccounts.h"
#include "report/ReportModel.h"
#include "report/ReportSource.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"
#include "tests/support/Hex.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::report::test {
namespace {

namespace account = accounts::account;
const rights::Keys kKeys{"27/45", "K"};

class ReportSourceTest : public ::testing::TestWithParam<orvanel::test::Schema> {
  protected:
    void SetUp() override {
        db.Exec(
            "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo) VALUES "
            "(1, 'JO\xC3O DA CONCEI\xC7\xC3O', 'A'), (2, 'ANA', 'A'), (3, 'INATIVO', 'N')");
        // Strings shorter and longer than their modules, one refusing the access while it
        // grants more, none at all, an employee not listed, an accented login and sector.
        struct Account {
            const char* login;
            const char* code;
            const char* sector;
            const char* cli;
            const char* chq;
        };
        const Account made[] = {{"CAIXA1", "1", "LOJA", "SSSSS", "NS"},
                                {"ANA", "2", "GER\xCANCIA", "S", "NNNNNNSS"},
                                {"CONCEI\xC7\xC3O", "3", "", nullptr, "SSS"},
                                {"ZECA", nullptr, "LOJA", "NSSSS", nullptr}};
        for (const Account& a : made) {
            const auto value = [](const char* text) {
                return text == nullptr ? std::string("NULL") : "'" + std::string(text) + "'";
            };
            const auto stored = [](const char* plain) {
                return plain == nullptr
                           ? std::string("NULL")
                           : "X'" + orvanel::test::Hex(rights::ScrambleText(plain, kKeys)) + "'";
            };
            db.Exec("INSERT INTO setup_i (USUARIO, CODFUN, setor, CLI, CHQ) VALUES (" +
                    value(a.login) + "," + value(a.code) + "," + value(a.sector) + "," +
                    stored(a.cli) + "," + stored(a.chq) + ")");
        }
        held.Employees().Open();
        held.Table().Open();
    }

    // The model of a copy of every held account, each text copied out of the table first.
    ReportModel ModelOfACopy() {
        const data::Table& table = held.Table();
        const auto modules = rights::Catalogue();
        std::vector<AccountSource> copies;
        for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
            AccountSource copy{table.ValueAt(recNo, account::kKey),
                               table.ValueAt(recNo, account::kLogin),
                               std::string(held.Search().EmployeeName(recNo)),
                               table.ValueAt(recNo, account::kSector),
                               {}};
            for (std::size_t m = 0; m < modules.size(); ++m)
                copy.stored[m] = table.ValueAt(recNo, modules[m].column);
            copies.push_back(std::move(copy));
        }
        return ReportModel(copies, kKeys);
    }

    static void ExpectTheSame(ReportModel& made, ReportModel& copied) {
        ASSERT_EQ(made.AccountCount(), copied.AccountCount());
        for (std::size_t i = 0; i < made.AccountCount(); ++i) {
            const ReportAccount& a = made.Account(i);
            const ReportAccount& b = copied.Account(i);
            EXPECT_EQ(a.key, b.key) << i;
            EXPECT_EQ(a.login, b.login) << i;
            EXPECT_EQ(a.employee, b.employee) << i;
            EXPECT_EQ(a.sector, b.sector) << i;
            EXPECT_EQ(a.granted, b.granted) << i;
            EXPECT_EQ(a.refusedAccessWithRights, b.refusedAccessWithRights) << i;
            EXPECT_EQ(a.foldedLogin, b.foldedLogin) << i;
            EXPECT_EQ(a.foldedEmployee, b.foldedEmployee) << i;
        }
        for (const char* text : {"joao", "CONCEICAO", "ana", "x"}) {
            made.SetFind(text);
            copied.SetFind(text);
            EXPECT_EQ(made.Shown(), copied.Shown()) << text;
        }
    }

    orvanel::test::TestDatabase db{GetParam()};
    data::Connection connection{orvanel::test::SettingsFor(db)};
    accounts::HeldAccounts held{connection};
};

TEST_P(ReportSourceTest, TheHeldRowsMakeWhatACopyMakes) {
    ReportModel made = ModelOfHeldAccounts(held.Table(), held.Search(), kKeys);
    ReportModel copied = ModelOfACopy();
    ExpectTheSame(made, copied);
    // Something is granted, and the employee named, so that the comparison can tell.
    ASSERT_EQ(made.AccountCount(), 4U);
    made.SetFind("");
    EXPECT_GT(made.GrantedCount(0), 0U);
    EXPECT_EQ(made.Account(0).employee, "ANA");

    // A save changes what the held rows give.
    held.Table().First();
    held.Table().Edit();
    held.Table().FieldByName("CLI").SetString(rights::ScrambleText("SSNNS", kKeys));
    held.Table().FieldByName(account::kEmployeeCode).SetString("1");
    ASSERT_TRUE(held.Table().Post());
    ReportModel afterSave = ModelOfHeldAccounts(held.Table(), held.Search(), kKeys);
    ReportModel copiedAfterSave = ModelOfACopy();
    ExpectTheSame(afterSave, copiedAfterSave);
    EXPECT_NE(afterSave.Account(0).granted, made.Account(0).granted);
}

INSTANTIATE_TEST_SUITE_P(Schemas, ReportSourceTest, ::testing::ValuesIn(orvanel::test::Schemas()),
                         orvanel::test::SchemaName());

}  // namespace
}  // namespace orvanel::report::test
