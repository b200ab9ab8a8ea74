// The find over the held accounts, keystroke after keystroke: whatever the texts before, each
// finds what a search of every row afresh finds, from every row on, also after the rows change
// and with more rows than one thread folds. A search kept up to date through a sequence of
// changes finds what one built afresh finds, and the edits the table tells, replayed on the rows
// before, give the rows after.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountSearch.h"
#include "accounts/Columns.h"
#include "accounts/Employees.h"
#include "accounts/HeldAccounts.h"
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

// The accounts in login order with their employee's name, as the editor holds them.
void OpenAsTheEditorDoes(Table& accounts, Query& employees) {
    accounts.SetIndexFieldNames(std::string(account::kLogin));
    accounts.AddLookupField(std::string(account::kEmployeeName),
                            std::string(account::kEmployeeCode), employees,
                            std::string(employee::kCode), std::string(employee::kName), 50);
    employees.Open();
    accounts.Open();
}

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
        OpenAsTheEditorDoes(accounts, employees);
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

// ---- a search kept up to date ---------------------------------------------------------------

// The steps of the test below act on the fixture's members.
class FollowedSearchTest : public ::testing::TestWithParam<orvanel::test::Schema> {
  public:
    void SetUp() override {
        db.Exec(
            "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo) VALUES "
            "(1, 'MARIA DAS GRA\xC7"
            "AS', 'A'), (2, 'JO\xC3O MARQUES', 'A'), (3, 'ANA', 'S'), (4, 'CONCEI\xC7\xC3O', 'A')");
        std::string sql = "INSERT INTO setup_i (USUARIO, CODFUN) VALUES ";
        for (int i = 0; i < kRows; ++i) {
            const std::string login =
                (i % 3 == 0 ? "MAR" : (i % 3 == 1 ? "JO\xC3O" : "CAIXA")) + std::to_string(i);
            // Codes as other programs write them: padded, signed, not a number, none.
            const std::string code = i % 11 == 0   ? "NULL"
                                     : i % 13 == 0 ? "'x'"
                                     : i % 7 == 0  ? "' 2'"
                                                   : "'" + std::to_string(i % 5) + "'";
            sql += (i > 0 ? ",('" : "('") + login + "'," + code + ")";
        }
        db.Exec(sql);
        OpenAsTheEditorDoes(accounts, employees);
    }

    // Every data field of every held row, to compare rows before and after.
    std::vector<std::string> Snapshot() const {
        std::vector<std::string> rows;
        for (int recNo = 1; recNo <= accounts.RecordCount(); ++recNo) {
            std::string row;
            for (std::size_t f = 0; f < accounts.FieldCount(); ++f) {
                const data::Field& field = accounts.FieldAt(f);
                if (field.IsLookup()) continue;
                const auto value = accounts.HeldValue(recNo, field);
                row += value ? "=" + std::string(*value) : "null";
                row += '\x01';
            }
            rows.push_back(row);
        }
        return rows;
    }

    void GoToLogin(const std::string& login) {
        const int recNo = accounts.FindRecNo(std::string(account::kLogin), login);
        ASSERT_GT(recNo, 0) << login;
        accounts.SetRecNo(recNo);
    }

    void SaveCurrent(std::optional<std::string> login, std::optional<std::string> code) {
        accounts.Edit();
        if (login) accounts.FieldByName(std::string(account::kLogin)).SetString(*login);
        if (code) accounts.FieldByName(std::string(account::kEmployeeCode)).SetString(*code);
        ASSERT_TRUE(accounts.Post());
    }

    static constexpr int kRows = 600;
    orvanel::test::TestDatabase db{GetParam()};
    Connection connection{orvanel::test::SettingsFor(db)};
    Query employees{connection, EmployeeFields(), ActiveEmployeesSql()};
    Table accounts{connection, std::string(kAccountsTable), EditorSetupFields()};
    data::TextFolding folding;
};

TEST_P(FollowedSearchTest, FindsWhatAFreshSearchFindsAfterEveryChange) {
    struct Step {
        const char* name;
        std::function<void(FollowedSearchTest&)> change;
        bool editsKnown;  // whether the table tells the change edit by edit
        // The most rows it may tell as changed: the rows this program saved come back from
        // the server with their new stamp.
        int mostChanged = kRows;
    };
    const std::vector<Step> steps = {
        {"a save that moves the account",
         [](FollowedSearchTest& t) {
             t.GoToLogin("MAR3");
             t.SaveCurrent("ZULEICA", std::nullopt);
         },
         true, 1},
        {"a save of the employee alone",
         [](FollowedSearchTest& t) {
             t.GoToLogin("CAIXA5");
             t.SaveCurrent(std::nullopt, "4");
         },
         true, 1},
        {"a save of a login with an accent, in place",
         [](FollowedSearchTest& t) {
             t.GoToLogin("CAIXA8");
             t.SaveCurrent("CAIXA8\xC7", "1");
         },
         true, 1},
        {"an addition",
         [](FollowedSearchTest& t) {
             t.accounts.Append();
             t.accounts.FieldByName(std::string(account::kLogin)).SetString("AAAMARIA");
             t.accounts.FieldByName(std::string(account::kEmployeeCode)).SetString("9");
             ASSERT_TRUE(t.accounts.Post());
         },
         true, 1},
        {"a deletion",
         [](FollowedSearchTest& t) {
             t.GoToLogin("JO\xC3O1");
             t.accounts.Delete();
         },
         true, 0},
        {"an addition begun and given up",
         [](FollowedSearchTest& t) {
             t.accounts.Append();
             t.accounts.Cancel();
         },
         true, 0},
        {"a quick refresh after another program's changes",
         [](FollowedSearchTest& t) {
             t.db.Exec("UPDATE setup_i SET USUARIO='BRAULIO' WHERE USUARIO='CAIXA2'");
             t.db.Exec("UPDATE setup_i SET CODFUN='1' WHERE USUARIO='MAR6'");
             t.db.Exec("INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('CONCEICAO', '4')");
             t.db.Exec("DELETE FROM setup_i WHERE USUARIO IN ('MAR9', 'JO\xC3O4')");
             t.accounts.RefreshQuick(true);
         },
         true, 8},
        {"the current account read again",
         [](FollowedSearchTest& t) {
             t.GoToLogin("MAR12");
             t.db.Exec("UPDATE setup_i SET USUARIO='A12' WHERE USUARIO='MAR12'");
             t.accounts.RefreshCurrent();
         },
         true, 1},
        {"a whole refresh that changes a few rows",
         [](FollowedSearchTest& t) {
             t.db.Exec("UPDATE setup_i SET USUARIO='XAVIER' WHERE USUARIO='CAIXA11'");
             t.db.Exec("UPDATE setup_i SET CODFUN=NULL WHERE USUARIO='MAR15'");
             t.db.Exec("DELETE FROM setup_i WHERE USUARIO='JO\xC3O7'");
             t.db.Exec("INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('GRACA', '1')");
             t.accounts.Refresh();
         },
         true, 3},
        {"the employees renamed and read again",
         [](FollowedSearchTest& t) {
             t.db.Exec("UPDATE Funcionario SET nomefuncionario='XICO' WHERE codigofuncionario=2");
             t.db.Exec("UPDATE Funcionario SET ativo='A' WHERE codigofuncionario=3");
             t.employees.Close();
             t.employees.Open();
         },
         true, 0},
        {"the employee list narrowed to one",
         [](FollowedSearchTest& t) {
             t.employees.SetSql(ActiveEmployeeByCodeSql());
             t.employees.SetParameters({"4"});
             t.employees.Open();
         },
         true, 0},
        {"a whole refresh that changes more rows than are followed",
         [](FollowedSearchTest& t) {
             t.db.Exec("UPDATE setup_i SET USUARIO=CONCAT('N', USUARIO) WHERE Codigo % 2 = 0");
             t.accounts.Refresh();
         },
         true},
        {"the table closed and opened",
         [](FollowedSearchTest& t) {
             t.accounts.Close();
             t.employees.SetSql(ActiveEmployeesSql());
             t.employees.SetParameters({});
             t.employees.Open();
             t.accounts.Open();
         },
         false},
    };
    const std::vector<std::string> texts = {"m",   "ma",   "mar",  "joao",    "o", "x",
                                            "gra", "marq", "conc", "caixa8c", "9", "zu"};
    AccountSearch followed(accounts, employees, folding);
    ASSERT_GT(followed.Find("ma"), 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::vector<std::string> before = Snapshot();
        const std::uint64_t version = accounts.RowsVersion();
        step.change(*this);
        const auto edits = accounts.RowEditsSince(version);
        ASSERT_EQ(edits.has_value(), step.editsKnown);
        if (edits) {
            // Replayed on the rows before, the edits give the rows after; a row kept is the
            // same to the byte.
            std::vector<std::optional<std::string>> replayed(before.begin(), before.end());
            for (const data::RowEdit& edit : *edits) {
                ASSERT_LE(edit.position, replayed.size());
                const auto at = replayed.begin() + static_cast<std::ptrdiff_t>(edit.position);
                if (edit.kind == data::RowEdit::Kind::Remove) {
                    ASSERT_LT(edit.position, replayed.size());
                    replayed.erase(at);
                } else if (edit.kind == data::RowEdit::Kind::Insert) {
                    replayed.insert(at, std::nullopt);
                } else {
                    ASSERT_LT(edit.position, replayed.size());
                    *at = std::nullopt;
                }
            }
            const std::vector<std::string> after = Snapshot();
            ASSERT_EQ(replayed.size(), after.size());
            int changed = 0;
            for (std::size_t r = 0; r < after.size(); ++r) {
                if (replayed[r]) {
                    EXPECT_EQ(*replayed[r], after[r]) << "row " << r + 1;
                } else {
                    ++changed;
                }
            }
            // Only what changed is told as changed.
            EXPECT_LE(changed, step.mostChanged);
        }
        // The text typed before the change, again and typed on, then others.
        AccountSearch fresh(accounts, employees, folding);
        std::vector<std::string> typed = {"ma", "mar"};
        typed.insert(typed.end(), texts.begin(), texts.end());
        for (const std::string& text : typed) {
            for (int from = 1; from <= accounts.RecordCount() + 1; from += 37) {
                ASSERT_EQ(followed.Find(text, from), fresh.Find(text, from))
                    << '"' << text << "\" from " << from;
            }
        }
        for (int recNo = 1; recNo <= accounts.RecordCount(); ++recNo) {
            ASSERT_EQ(followed.EmployeeName(recNo), fresh.EmployeeName(recNo)) << recNo;
        }
        ASSERT_EQ(followed.Find("ma"), fresh.Find("ma"));
    }
}

// The editor's find is built on a thread of its own once the accounts are read: a save at once
// after the opening waits for it, and the find then finds what a fresh one finds, also after a
// whole refresh and the table read anew.
TEST(HeldAccountsSearch, BuiltAheadItFollowsTheRowsAsAFreshSearch) {
    orvanel::test::TestDatabase db;
    db.Exec(
        "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo) VALUES "
        "(1, 'MARIA DAS GRA\xC7"
        "AS', 'A'), (2, 'JO\xC3O MARQUES', 'A')");
    std::string sql = "INSERT INTO setup_i (USUARIO, CODFUN) VALUES ";
    for (int i = 0; i < 40000; ++i) {
        sql += (i > 0 ? ",('" : "('") + std::string(i % 2 == 0 ? "MAR" : "CAIXA") +
               std::to_string(i) + "','" + std::to_string(i % 3) + "')";
    }
    db.Exec(sql);
    Connection connection{orvanel::test::SettingsFor(db)};
    HeldAccounts held(connection);
    const auto expectLikeAFreshSearch = [&held](const char* when) {
        SCOPED_TRACE(when);
        AccountSearch fresh(held.Table(), held.Employees());
        for (const char* text : {"mar", "mar1", "caixa39", "gra", "joao", "zz", "ze"}) {
            for (int from = 1; from <= held.Table().RecordCount(); from += 997) {
                ASSERT_EQ(held.Search().Find(text, from), fresh.Find(text, from))
                    << text << " from " << from;
            }
        }
    };
    held.Employees().Open();
    held.Table().Open();
    held.Table().Edit();
    held.Table().FieldByName(std::string(account::kLogin)).SetString("ZEBRA");
    ASSERT_TRUE(held.Table().Post());
    expectLikeAFreshSearch("a save at once after the opening");
    db.Exec("UPDATE setup_i SET USUARIO='ZECA' WHERE USUARIO='CAIXA7'");
    held.Table().Refresh();
    expectLikeAFreshSearch("a whole refresh");
    held.Table().Close();
    held.Table().Open();
    expectLikeAFreshSearch("the table read anew");
}

INSTANTIATE_TEST_SUITE_P(Schemas, FollowedSearchTest, ::testing::ValuesIn(orvanel::test::Schemas()),
                         orvanel::test::SchemaName());

}  // namespace
}  // namespace orvanel::accounts::test
