// An account's employee: how its stored code is read, by the editor's lookup and by the find
// alike, the queries of active employees and the check that a login is taken.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountSearch.h"
#include "accounts/Columns.h"
#include "accounts/Employees.h"
#include "accounts/SetupRecord.h"
#include "data/DataSet.h"
#include "data/Statement.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::accounts::test {
namespace {

using data::Connection;
using data::Query;
using data::Table;

TEST(EmployeeCode, IsTheNumberTheStoredTextHolds) {
    struct Case {
        const char* stored;
        std::optional<long long> number;
    };
    const Case cases[] = {
        {"7", 7},     {" 7", 7},  {"007", 7},  {"+7", 7},   {"7 ", 7},
        {" +07 ", 7}, {"-7", -7}, {"", {}},    {" ", {}},   {"+", {}},
        {"x7", {}},   {"7x", {}}, {"+-7", {}}, {"++7", {}}, {"7 7", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EmployeeCodeNumber(c.stored), c.number) << '"' << c.stored << '"';
    }
}

class EmployeesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db.Exec(
            "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo, apelido) VALUES "
            "(7, 'ANA PAULA', 'A', 'ANINHA'), (8, 'BRUNO', 'S', 'BRU'), (9, 'CARLA', 'N', 'CA')");
    }

    orvanel::test::TestDatabase db;
    Connection connection{orvanel::test::SettingsFor(db)};
};

// Whatever way another program wrote the code, the window's lookup and the find (which the
// copy window and the report read the employee's name from) name the same employee.
TEST_F(EmployeesTest, TheLookupAndTheFindReadACodeAlike) {
    struct Row {
        const char* login;
        const char* code;  // nullptr: NULL
        const char* employee;
    };
    // In login order.
    const Row rows[] = {
        {"A1", "7", "ANA PAULA"},  {"A2", " 7", "ANA PAULA"}, {"A3", "007", "ANA PAULA"},
        {"A4", "+7", "ANA PAULA"}, {"A5", "+8", "BRUNO"},     {"A6", "x7", ""},
        {"A7", "+-7", ""},         {"A8", nullptr, ""},       {"A9", "9", ""}};  // not active
    for (const Row& row : rows) {
        db.Exec("INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('" + std::string(row.login) + "', " +
                (row.code != nullptr ? "'" + std::string(row.code) + "'" : std::string("NULL")) +
                ")");
    }
    Query employees(connection, EmployeeFields(), ActiveEmployeesSql());
    Table accounts(connection, std::string(kAccountsTable), EditorSetupFields());
    accounts.SetIndexFieldNames(std::string(account::kLogin));
    accounts.AddLookupField(std::string(account::kEmployeeName),
                            std::string(account::kEmployeeCode), employees,
                            std::string(employee::kCode), std::string(employee::kName), 50);
    employees.Open();
    accounts.Open();
    AccountSearch search(accounts, employees);
    ASSERT_EQ(accounts.RecordCount(), static_cast<int>(std::size(rows)));
    for (int recNo = 1; recNo <= accounts.RecordCount(); ++recNo) {
        const Row& row = rows[recNo - 1];
        accounts.SetRecNo(recNo);
        ASSERT_EQ(accounts.FieldByName(account::kLogin).AsString(), row.login);
        EXPECT_EQ(accounts.FieldByName(account::kEmployeeName).AsString(), row.employee)
            << row.login;
        EXPECT_EQ(search.EmployeeName(recNo), row.employee) << row.login;
    }
    // By the employee's name, from each row on: the rows of employee 7, then round again.
    EXPECT_EQ(search.Find("ana paula", 1), 1);
    EXPECT_EQ(search.Find("ana paula", 4), 4);
    EXPECT_EQ(search.Find("ana paula", 5), 1);
    EXPECT_EQ(search.Find("bruno", 1), 5);
    EXPECT_EQ(search.Find("carla", 1), 0);
}

// The code is a parameter of the statement, never part of its text: the statement works in
// every SQL mode (double quotes name columns under ANSI_QUOTES), and a code that holds SQL is a
// code like any other.
TEST_F(EmployeesTest, TheActiveEmployeeOfACodeIsReadWithTheCodeBound) {
    data::detail::Write(connection, "SET SESSION sql_mode = 'ANSI_QUOTES'", {});
    Query employee(connection, EmployeeFields(), ActiveEmployeeByCodeSql());
    const auto names = [&](const std::string& code) {
        employee.SetParameters({code});
        employee.Open();
        std::vector<std::string> found;
        for (int recNo = 1; recNo <= employee.RecordCount(); ++recNo) {
            found.push_back(employee.ValueAt(recNo, employee::kName));
        }
        employee.Close();
        return found;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names("7"), Names{"ANA PAULA"});
    EXPECT_EQ(names("8"), Names{"BRUNO"});
    EXPECT_EQ(names("9"), Names{});  // not active
    EXPECT_EQ(names("0 OR 1=1"), Names{});

    Query every(connection, EmployeeFields(), ActiveEmployeesSql());
    every.Open();
    EXPECT_EQ(every.RecordCount(), 2);
    EXPECT_EQ(every.ValueAt(1, employee::kNickname), "ANINHA");
}

TEST_F(EmployeesTest, ALoginIsTakenOnlyByTheSameBytes) {
    db.Exec("INSERT INTO setup_i (USUARIO) VALUES ('JOAO'), ('JO\xC3O')");
    LoginLookup logins(connection);
    EXPECT_TRUE(logins.Held("JOAO"));
    EXPECT_TRUE(logins.Held("JO\xC3O"));
    // The column's collation takes these for the same login; the suite's programs do not.
    EXPECT_FALSE(logins.Held("joao"));
    EXPECT_FALSE(
        logins.Held("JO\xC3"
                    "O "));
    EXPECT_FALSE(logins.Held("MARIA"));
}

}  // namespace
}  // namespace orvanel::accounts::test
