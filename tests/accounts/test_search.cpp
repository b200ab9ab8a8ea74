// The find over the held accounts, keystroke after keystroke: whatever the texts before, each
// finds what a search of every row afresh finds, from every row on, also after the rows change
// and with more rows than one thread folds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/AccountSearch.h"
#include "accounts/Columns.h"
#include "accounts/Employees.h"
#include "accounts/SetupRecord.h"
#include "data/DataSet.h"
#include "data/TextFolding.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::accounts::test {
namespace {

using data::Connection;
using data::Query;
using data::Table;

class SearchTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        db.Exec(
            "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo) VALUES "
            "(1, 'MARIA DAS GRA\xC7"
            "AS', 'A'), (2, 'JO\xC3O MARQUES', 'A'), (3, 'ANA', 'S')");
        const std::vector<std::string> logins = {"MARIA",  "mario", "M\xC1RCIA", "JOAO",
                                                 "CAIXA1", "CAIXA", "ANA MARIA", "GER"};
        const int count = GetParam();
        for (int first = 0; first < count; first += 1000) {
            std::string sql = "INSERT INTO setup_i (USUARIO, CODFUN) VALUES ";
            for (int i = first; i < std::min(count, first + 1000); ++i) {
                const std::string login =
                    (logins[static_cast<std::size_t>(i * 7 % 8)] + std::to_string(i % 97))
                        .substr(0, 15);
                sql += (i > first ? ",('" : "('") + login + "','" + std::to_string(i % 5) + "')";
            }
            db.Exec(sql);
        }
        accounts.SetIndexFieldNames(std::string(account::kLogin));
        accounts.AddLookupField(std::string(account::kEmployeeName),
                                std::string(account::kEmployeeCode), employees,
                                std::string(employee::kCode), std::string(employee::kName), 50);
        employees.Open();
        accounts.Open();
    }

    // Whether each row's login or employee's name holds text, by folding every row now.
    std::vector<char> Matching(const std::string& text) const {
        const std::string needle = folding.Fold(text);
        std::vector<char> matching;
        for (int recNo = 1; recNo <= accounts.RecordCount(); ++recNo) {
            const std::string login = accounts.ValueAt(recNo, std::string(account::kLogin));
            const std::string employee =
                accounts.ValueAt(recNo, std::string(account::kEmployeeName));
            matching.push_back(!needle.empty() &&
                               (folding.Fold(login).find(needle) != std::string::npos ||
                                folding.Fold(employee).find(needle) != std::string::npos));
        }
        return matching;
    }

    // The first matching row at or after from, else from the first; 0 when none.
    static int Expected(const std::vector<char>& matching, int from) {
        const int rows = static_cast<int>(matching.size());
        if (from < 1 || from > rows) from = 1;
        for (int r = from; r <= rows; ++r) {
            if (matching[static_cast<std::size_t>(r - 1)] != 0) return r;
        }
        for (int r = 1; r < from; ++r) {
            if (matching[static_cast<std::size_t>(r - 1)] != 0) return r;
        }
        return 0;
    }

    void ExpectLikeAFreshSearch(AccountSearch& search, const std::vector<std::string>& texts) {
        const int rows = accounts.RecordCount();
        const int step = std::max(1, rows / 40);
        for (const std::string& text : texts) {
            const std::vector<char> matching = Matching(text);
            for (int from = 1; from <= rows + 1; from += step) {
                ASSERT_EQ(search.Find(text, from), Expected(matching, from))
                    << '"' << text << "\" from " << from;
            }
        }
    }

    orvanel::test::TestDatabase db;
    Connection connection{orvanel::test::SettingsFor(db)};
    Query employees{connection, EmployeeFields(), ActiveEmployeesSql()};
    Table accounts{connection, std::string(kAccountsTable), EditorSetupFields()};
    data::TextFolding folding;
};

TEST_P(SearchTest, EachKeystrokeFindsWhatAFreshSearchFinds) {
    AccountSearch search(accounts, employees);
    // Typed on, erased, typed anew, a text with nothing in common, one of the employee's name
    // only, one that finds nothing and then more typed after it.
    ExpectLikeAFreshSearch(
        search,
        {"m",   "ma",     "mar",     "mari", "maria", "mari", "ma", "a",  "ai",     "aix", "caixa1",
         "gra", "gracas", "marques", "x",    "xq",    "q",    "9",  "19", "m\xC1r", "MAR", " m"});
    // A change of the rows: what was found before counts no more.
    accounts.SetRecNo(accounts.FindRecNo(std::string(account::kLogin), "GER1"));
    accounts.Edit();
    accounts.FieldByName(std::string(account::kLogin)).SetString("ZEBRA");
    accounts.Post();
    ExpectLikeAFreshSearch(search, {"z", "ze", "zebra", "ger", "ger1", "zebra"});
}

INSTANTIATE_TEST_SUITE_P(Rows, SearchTest, ::testing::Values(300, 40000));

}  // namespace
}  // namespace orvanel::accounts::test
