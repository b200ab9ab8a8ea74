// Tables and queries on the test's own database: order, moves, edits, posts, lookups.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "data/Collation.h"
#include "data/DataSet.h"
#include "tests/data/DataTestSupport.h"

namespace orvanel::data::test {
namespace {

using Logins = std::vector<std::string>;
using OptionalText = std::optional<std::string>;

std::string SqlBytes(const OptionalText& value) {
    if (!value) return "NULL";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex = "_latin1 X'";  // the bytes as the layer sends them, in any column
    for (const unsigned char byte : *value) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex + "'";
}

std::string AllBytes() {  // 0x01 .. 0xFF
    std::string bytes;
    for (int code = 1; code <= 0xFF; ++code) bytes += static_cast<char>(code);
    return bytes;
}

class TableTest : public ::testing::Test {
  protected:
    explicit TableTest(const orvanel::test::Schema& schema = orvanel::test::DefaultSchema())
        : db(schema) {}
    void SetUp() override { table.SetIndexFieldNames("USUARIO"); }

    // Inserts rows with these logins, in this order; gives their Codigo values.
    std::vector<long long> AddLogins(const std::vector<OptionalText>& logins) {
        std::vector<long long> keys;
        for (const auto& login : logins) {
            db.Exec("INSERT INTO setup_i (USUARIO, CLI) VALUES (" + SqlBytes(login) + ", 'SSSSS')");
            keys.push_back(std::stoll(ServerValue(db, "SELECT LAST_INSERT_ID()")));
        }
        return keys;
    }

    long long Key(int recNo) const { return std::stoll(table.ValueAt(recNo, "Codigo")); }
    std::string Current(const char* field) const { return table.FieldByName(field).AsString(); }

    orvanel::test::TestDatabase db;
    Connection connection{SettingsFor(db)};
    Table table{connection, "setup_i", EditorSetupFields()};
};

TEST_F(TableTest, HoldsRowsInPortugueseOrderWithNullsAndEmptyFirstAndTiesByKey) {
    const auto keys = AddLogins({"ZULMIRA", "\xC1UREA", "BRUNO", "Ana", "ana", std::nullopt, "",
                                 "\xE9lcio", "EDUARDO", "BRUNO"});
    table.Open();
    EXPECT_EQ(HeldLogins(table), (Logins{"", "", "ana", "Ana", "\xC1UREA", "BRUNO", "BRUNO",
                                         "EDUARDO", "\xE9lcio", "ZULMIRA"}));
    EXPECT_EQ(Key(1), keys[5]);  // the null login
    EXPECT_TRUE(table.FieldByName("USUARIO").IsNull());
    EXPECT_EQ(Key(2), keys[6]);  // the empty one
    EXPECT_EQ(Key(6), keys[2]);  // the first BRUNO
    EXPECT_EQ(Key(7), keys[9]);
    EXPECT_EQ(table.RecNo(), 1);
}

// Logins that agree in their first eight letters and differ further on, in letters, accents or
// case only: the order is the collator's all the same, ties by key.
TEST_F(TableTest, LoginsAlikeInTheirFirstLettersStillFollowTheCollator) {
    const Logins tails = {"A", "a", "\xC1", "E", "\xC9", "", "AA", "A ", "B", "b", "AB"};
    std::vector<OptionalText> logins;
    for (const char* head : {"MARIA APARECID", "MARIA APARECI", "MARIA APARECIDA DA"}) {
        for (const auto& tail : tails)
            logins.emplace_back((std::string(head) + tail).substr(0, 15));
    }
    std::reverse(logins.begin(), logins.end());
    const auto keys = AddLogins(logins);
    table.Open();
    const Collation collation;
    std::vector<std::size_t> expected(logins.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        return collation.SortKey(*logins[a]) < collation.SortKey(*logins[b]);
    });
    ASSERT_EQ(table.RecordCount(), static_cast<int>(logins.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Key(static_cast<int>(i) + 1), keys[expected[i]]) << *logins[expected[i]];
    }
}

// Enough rows for the order to be made of several sorted runs while they arrive: the same
// logins many times over, in every case and accent, keys of one to five digits.
TEST_F(TableTest, ManyRowsComeInTheCollatorsOrderWithTiesByKeyAsNumbers) {
    const Logins names = {"ana",      "Ana",     "\xC1UREA", "BRUNO",           "bruno",
                          "JOS\xC9",  "JOSE",    "",         "MARIA APARECIDA", "MARIA APARECIDA",
                          "\xC9lcio", "ELCIO 1", "ELCIO 10"};
    constexpr int kRows = 10000;
    std::string sql = "INSERT INTO setup_i (Codigo, USUARIO) VALUES ";
    std::vector<std::pair<std::string, long long>> expected;
    for (int i = 0; i < kRows; ++i) {
        // Keys in an order other than the rows' (and the server's), of every length.
        const long long key = 1 + (static_cast<long long>(i) * 7919) % 99991;
        std::string login = names[static_cast<std::size_t>(i * 31 % 13)];
        if (i % 5 == 0) login = (login + " " + std::to_string(i % 17)).substr(0, 15);
        sql += (i > 0 ? ",(" : "(") + std::to_string(key) + "," + SqlBytes(login) + ")";
        expected.emplace_back(login, key);
    }
    db.Exec(sql);
    table.Open();
    const Collation collation;
    std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        const std::string x = collation.SortKey(a.first), y = collation.SortKey(b.first);
        return x != y ? x < y : a.second < b.second;
    });
    ASSERT_EQ(table.RecordCount(), kRows);
    for (int recNo = 1; recNo <= kRows; ++recNo) {
        const auto& [login, key] = expected[static_cast<std::size_t>(recNo - 1)];
        ASSERT_EQ(table.ValueAt(recNo, "USUARIO"), login) << recNo;
        ASSERT_EQ(Key(recNo), key) << recNo;
    }
}

// Found through the order, a login is the row a scan of every row finds: among logins the
// collator weighs alike (case, accents, an ignorable soft hyphen), empty and null ones, and
// after a post moved a row.
TEST_F(TableTest, ALoginFoundThroughTheOrderIsTheOneEveryRowScannedFinds) {
    AddLogins(
        {"ana", "Ana", "ANA", "\xC1NA", "", std::nullopt, "BRUNO", "BRUNO", "ana\xAD", "ZULMIRA"});
    table.Open();
    const Logins looked = {"ana",  "Ana", "ANA", "\xC1NA",  "",     "BRUNO", "ana\xAD",
                           "ANA ", "anA", "Z",   "ZULMIRA", "\xAD", "BRUN"};
    const auto expectLikeAScan = [&] {
        for (const auto& login : looked) {
            EXPECT_EQ(table.FindIndexRecNo(login), table.FindRecNo("USUARIO", login))
                << '"' << login << '"';
        }
    };
    expectLikeAScan();
    EXPECT_GT(table.FindIndexRecNo("ana\xAD"), 0);
    EXPECT_EQ(table.FindIndexRecNo("anA"), 0);
    table.SetRecNo(table.FindRecNo("USUARIO", "ZULMIRA"));
    table.Edit();
    table.FieldByName("USUARIO").SetString("anA");
    table.Post();
    expectLikeAScan();
    EXPECT_EQ(table.FindIndexRecNo("anA"), table.RecNo());
}

TEST_F(TableTest, TiesCompareKeysAsNumbers) {
    db.Exec("INSERT INTO setup_i (Codigo, USUARIO) VALUES (10, 'IGUAL'), (9, 'IGUAL'), (100, 'A')");
    table.Open();
    EXPECT_EQ(Key(1), 100);
    EXPECT_EQ(Key(2), 9);
    EXPECT_EQ(Key(3), 10);
}

TEST_F(TableTest, ChangingTheIndexReordersTheHeldRows) {
    db.Exec(
        "INSERT INTO setup_i (Codigo, USUARIO, SENHA) VALUES (10, 'A', 'c'), (9, 'B', 'a'), "
        "(100, 'C', 'b')");
    table.Open();
    table.RefreshQuick(false);  // the rows are now also found by key
    table.SetIndexFieldNames("SENHA");
    EXPECT_EQ(HeldLogins(table), (Logins{"B", "C", "A"}));
    EXPECT_EQ(Current("USUARIO"), "A");
    table.Edit();
    table.FieldByName("SENHA").SetString("0");
    table.Post();
    EXPECT_EQ(HeldLogins(table), (Logins{"A", "B", "C"}));
    table.SetIndexFieldNames("Codigo");
    EXPECT_EQ(HeldLogins(table), (Logins{"B", "A", "C"}));  // 9, 10, 100 as numbers
    table.RefreshQuick(false);
    EXPECT_EQ(Current("USUARIO"), "A");
}

TEST_F(TableTest, AnIndexThatCannotBeSetLeavesTheOrderAsItWas) {
    AddLogins({"B", "A", "C"});
    table.Open();
    EXPECT_THROW(table.SetIndexFieldNames("nao_existe"), DatabaseError);
    table.Edit();
    EXPECT_THROW(table.SetIndexFieldNames("SENHA"), DatabaseError);  // while editing
    EXPECT_EQ(table.IndexFieldNames(), "USUARIO");
    table.FieldByName("USUARIO").SetString("Z");
    table.Post();
    EXPECT_EQ(HeldLogins(table), (Logins{"B", "C", "Z"}));
}

TEST_F(TableTest, MovesStopAtTheEnds) {
    AddLogins({"A", "B", "C"});
    table.Open();
    EXPECT_TRUE(table.Bof());
    table.Prior();
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_TRUE(table.Bof());
    table.Next();
    EXPECT_EQ(Current("USUARIO"), "B");
    EXPECT_FALSE(table.Bof());
    EXPECT_FALSE(table.Eof());
    table.Last();
    EXPECT_TRUE(table.Eof());
    table.Next();
    EXPECT_EQ(table.RecNo(), 3);
    EXPECT_EQ(Current("USUARIO"), "C");
    EXPECT_TRUE(table.Eof());
    table.First();
    EXPECT_EQ(Current("USUARIO"), "A");
    table.SetRecNo(2);
    EXPECT_EQ(Current("USUARIO"), "B");
    EXPECT_THROW(table.SetRecNo(4), DatabaseError);
}

TEST_F(TableTest, EmptyTableHasNoCurrentRow) {
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    table.Next();
    table.Last();
    EXPECT_EQ(Current("USUARIO"), "");
    try {
        table.Delete();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(),
                     "N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o com o conjunto de "
                     "dados vazio");
    }
}

TEST_F(TableTest, ClosedTableReadsEmpty) {
    AddLogins({"A"});
    EXPECT_EQ(Current("USUARIO"), "");
    EXPECT_EQ(table.FieldByName("Codigo").AsInteger(), 0);
    EXPECT_THROW(table.Next(), DatabaseError);
    table.Open();
    EXPECT_EQ(Current("USUARIO"), "A");
    table.Close();
    EXPECT_EQ(Current("USUARIO"), "");
    EXPECT_EQ(table.RecordCount(), 0);
}

TEST_F(TableTest, PostedRowMovesIntoPlaceAndStaysCurrent) {
    AddLogins({"BRUNO", "CARLA", "ZULMIRA"});
    table.Open();
    table.Last();
    table.Edit();
    table.FieldByName("USUARIO").SetString("ALICE");
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(HeldLogins(table), (Logins{"ALICE", "BRUNO", "CARLA"}));
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i WHERE USUARIO='ALICE'"), "1");

    table.Append();
    table.FieldByName("USUARIO").SetString("BEATRIZ");
    table.FieldByName("CLI").SetString("NNN");
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(HeldLogins(table), (Logins{"ALICE", "BEATRIZ", "BRUNO", "CARLA"}));
    EXPECT_EQ(table.RecNo(), 2);
    // The auto-increment key is known without reading the row again.
    EXPECT_EQ(std::to_string(table.FieldByName("Codigo").AsInteger()),
              ServerValue(db, "SELECT Codigo FROM setup_i WHERE USUARIO='BEATRIZ'"));
    EXPECT_EQ(ServerValue(db, "SELECT CLI FROM setup_i WHERE USUARIO='BEATRIZ'"), "NNN");
}

TEST_F(TableTest, DeleteMakesTheFollowingRowOrTheNewLastCurrent) {
    AddLogins({"A", "B", "C"});
    table.Open();
    table.SetRecNo(2);
    table.Delete();
    EXPECT_EQ(HeldLogins(table), (Logins{"A", "C"}));
    EXPECT_EQ(Current("USUARIO"), "C");
    table.Delete();
    EXPECT_EQ(Current("USUARIO"), "A");
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(ServerValue(db, "SELECT GROUP_CONCAT(USUARIO) FROM setup_i"), "A");
    table.Delete();
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "0");
}

TEST_F(TableTest, AKeyHeldTwiceKeepsTheRowsFoundByKeyValid) {
    db.Exec("INSERT INTO setup_i (Codigo, USUARIO) VALUES (1, 'A'), (2, 'B')");
    table.Open();
    // Another program deletes row 1 and this table inserts a row with that key again: two held
    // rows share it until the table is read again.
    db.Exec("DELETE FROM setup_i WHERE Codigo = 1");
    table.Append();
    table.FieldByName("Codigo").SetInteger(1);
    table.FieldByName("USUARIO").SetString("C");
    ASSERT_TRUE(table.Post());
    table.SetIndexFieldNames("USUARIO");  // rebuilds the rows and finds the current one by key
    table.First();
    table.Edit();
    table.FieldByName("USUARIO").SetString("D");
    ASSERT_TRUE(table.Post());  // replaces the stale row 1, then files the new one by key
    EXPECT_EQ(HeldLogins(table), (Logins{"B", "C", "D"}));
    EXPECT_EQ(Current("USUARIO"), "D");
    EXPECT_EQ(ServerValue(db, "SELECT USUARIO FROM setup_i WHERE Codigo = 1"), "D");
}

TEST_F(TableTest, EveryByteAndTrailingBlanksComeBackAsStored) {
    Table wide(connection, "setup_i",
               {{"Codigo", FieldKind::Integer, 0, true},
                {"USUARIO", FieldKind::Text, 15},
                {"SENHA", FieldKind::Text, 15},
                {"NomeMaquinaLogado", FieldKind::Text, 255}});
    const std::string high = "\x80\x81\x8D\x9F\xA0\xFF  ";
    wide.Open();
    wide.Append();
    wide.FieldByName("USUARIO").SetString("ANA   ");
    wide.FieldByName("SENHA").SetString(high);
    wide.FieldByName("NomeMaquinaLogado").SetString(AllBytes());
    wide.Post();
    const auto stored = db.Rows("SELECT USUARIO, SENHA, NomeMaquinaLogado FROM setup_i");
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0][0], OptionalText("ANA   "));
    EXPECT_EQ(stored[0][1], OptionalText(high));
    EXPECT_EQ(stored[0][2], OptionalText(AllBytes()));

    wide.Close();
    wide.Open();
    EXPECT_EQ(wide.FieldByName("USUARIO").AsString(), "ANA   ");
    EXPECT_EQ(wide.FieldByName("SENHA").AsString(), high);
    EXPECT_EQ(wide.FieldByName("NomeMaquinaLogado").AsString(), AllBytes());

    // The same bytes through the binary protocol of the quick refresh, and back through an update.
    wide.Edit();
    wide.FieldByName("SENHA").SetString(std::string("\x01 \x7F\xFE ", 5));
    wide.Post();
    wide.RefreshQuick(false);
    EXPECT_EQ(wide.FieldByName("SENHA").AsString(), std::string("\x01 \x7F\xFE ", 5));
    EXPECT_EQ(wide.FieldByName("NomeMaquinaLogado").AsString(), AllBytes());
    EXPECT_EQ(db.Rows("SELECT SENHA FROM setup_i")[0][0], OptionalText("\x01 \x7F\xFE "));
}

TEST_F(TableTest, TextLongerThanItsFieldIsCut) {
    table.Open();
    table.Append();
    table.FieldByName("USUARIO").SetString("ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(Current("USUARIO"), "ABCDEFGHIJKLMNO");
    table.FieldByName("CODFUN").SetInteger(1234);
    EXPECT_EQ(Current("CODFUN"), "123");
    table.Post();
    EXPECT_EQ(ServerValue(db, "SELECT CONCAT(USUARIO, '/', CODFUN) FROM setup_i"),
              "ABCDEFGHIJKLMNO/123");
}

TEST_F(TableTest, EditOnEmptyTableInsertsAndCancelDropsIt) {
    table.Open();
    table.Edit();
    EXPECT_EQ(table.State(), DataSetState::Insert);
    table.FieldByName("USUARIO").SetString("NOVO");
    table.Cancel();
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(Current("USUARIO"), "");
}

TEST_F(TableTest, CancelRestoresTheRowAndKeepsItCurrent) {
    AddLogins({"A", "B"});
    table.Open();
    table.Last();
    table.Edit();
    table.FieldByName("USUARIO").SetString("Z");
    EXPECT_EQ(Current("USUARIO"), "Z");
    table.Cancel();
    EXPECT_EQ(Current("USUARIO"), "B");
    table.Append();
    EXPECT_EQ(Current("USUARIO"), "");
    EXPECT_EQ(table.RecNo(), 0);
    table.Cancel();
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(TableTest, SettingAFieldNeedsAnEdit) {
    AddLogins({"A"});
    table.Open();
    EXPECT_THROW(table.FieldByName("USUARIO").SetString("B"), DatabaseError);
    EXPECT_THROW(table.Post(), DatabaseError);
    EXPECT_THROW(table.FieldByName("nao_existe"), DatabaseError);
    EXPECT_EQ(&table.FieldByName("usuario"), &table.FieldByName("USUARIO"));
}

TEST_F(TableTest, BeforePostMayAbandonWithNothingWritten) {
    AddLogins({"A"});
    bool accept = false;
    int calls = 0;
    table.SetBeforePost([&](Table& t) {
        ++calls;
        t.FieldByName("CODFUN").SetString("7");
        return accept;
    });
    table.Open();
    table.Append();
    table.FieldByName("USUARIO").SetString("B");
    EXPECT_FALSE(table.Post());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(table.State(), DataSetState::Insert);
    EXPECT_EQ(Current("USUARIO"), "B");
    EXPECT_EQ(Current("CODFUN"), "7");
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i"), "1");

    accept = true;
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(ServerValue(db, "SELECT CODFUN FROM setup_i WHERE USUARIO='B'"), "7");

    accept = false;
    table.Edit();
    table.FieldByName("USUARIO").SetString("C");
    EXPECT_FALSE(table.Post());
    EXPECT_EQ(table.State(), DataSetState::Edit);
    EXPECT_EQ(ServerValue(db, "SELECT COUNT(*) FROM setup_i WHERE USUARIO='C'"), "0");
}

TEST_F(TableTest, UpdateOfARowAnotherProgramDeletedFailsAndStaysPending) {
    const auto keys = AddLogins({"A", "B"});
    table.Open();
    table.Edit();
    table.FieldByName("SENHA").SetString("NOVA");
    db.Exec("DELETE FROM setup_i WHERE Codigo = " + std::to_string(keys[0]));
    try {
        table.Post();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("n\xE3o est\xE1 mais na tabela 'setup_i'"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(table.State(), DataSetState::Edit);
    EXPECT_EQ(Current("SENHA"), "NOVA");
    table.Cancel();
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(Current("USUARIO"), "A");
}

TEST_F(TableTest, UpdateOfAnUnchangedRowStillCountsAsFound) {
    const auto keys = AddLogins({"A"});
    table.Open();
    table.Edit();
    table.FieldByName("CLI").SetString("NNNNN");
    // Another program stored the same value first: the update matches but changes nothing.
    db.Exec("UPDATE setup_i SET CLI = 'NNNNN' WHERE Codigo = " + std::to_string(keys[0]));
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(table.State(), DataSetState::Browse);
}

// What another program stored in a guarded column meanwhile, byte for byte: case, a trailing
// blank and NULL against empty all count, where the server's collation would see no difference;
// in a plain guard (CLI) and in one by digest (contrasenha) alike.
struct PeerChange {
    const char* name;
    OptionalText before;  // the column as read
    OptionalText after;   // the column as the other program left it
    bool refused;
};

class GuardTest : public TableTest,
                  public ::testing::WithParamInterface<
                      std::tuple<orvanel::test::Schema, const char*, PeerChange>> {
  protected:
    GuardTest() : TableTest(std::get<0>(GetParam())) {}
};

TEST_P(GuardTest, UpdateWritesOnlyOverTheGuardedValuesItRead) {
    const std::string column = std::get<1>(GetParam());
    const PeerChange& change = std::get<2>(GetParam());
    db.Exec("INSERT INTO setup_i (USUARIO, " + column + ", NomeMaquinaLogado) VALUES ('A', " +
            SqlBytes(change.before) + ", 'M1')");
    table.SetGuardedFields({"CLI", "SENHA", "contrasenha"}, {"SENHA", "contrasenha"});
    table.Open();
    table.Edit();
    table.FieldByName("SENHA").SetString("NOVA");
    // Login tracking is not guarded: it never stops the update.
    db.Exec("UPDATE setup_i SET " + column + " = " + SqlBytes(change.after) +
            ", NomeMaquinaLogado = 'M2'");
    if (change.refused) {
        EXPECT_THROW(table.Post(), RowChangedError);
        EXPECT_EQ(table.State(), DataSetState::Edit);
        EXPECT_EQ(Current("SENHA"), "NOVA");
        EXPECT_EQ(ServerValue(db, "SELECT COALESCE(SENHA, '<null>') FROM setup_i"), "<null>");
        // The row read again shows what the other program stored; the update then goes through.
        table.Cancel();
        table.RefreshCurrent();
        EXPECT_EQ(table.FieldByName(column).IsNull(), !change.after.has_value());
        EXPECT_EQ(table.FieldByName(column).AsString(), change.after.value_or(""));
        table.Edit();
        table.FieldByName("SENHA").SetString("NOVA");
    }
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(ServerValue(db, "SELECT CONCAT(SENHA, ':', NomeMaquinaLogado) FROM setup_i"),
              "NOVA:M2");
}

INSTANTIATE_TEST_SUITE_P(
    PeerChanges, GuardTest,
    ::testing::Combine(::testing::ValuesIn(orvanel::test::Schemas()),
                       ::testing::Values("CLI", "contrasenha"),
                       ::testing::Values(PeerChange{"Unchanged", "SSSSS", "SSSSS", false},
                                         PeerChange{"NullKept", std::nullopt, std::nullopt, false},
                                         PeerChange{"Changed", "SSSSS", "NNNNN", true},
                                         PeerChange{"OtherCase", "sssss", "SSSSS", true},
                                         PeerChange{"TrailingBlank", "SSSSS", "SSSSS ", true},
                                         PeerChange{"NullToEmpty", std::nullopt, "", true},
                                         PeerChange{"EmptyToNull", "", std::nullopt, true})),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param) + "_" +
               std::get<2>(row.param).name;
    });

// Every kind of column a guarded update compares, on every schema: text in the connection's
// code page (latin1 or utf8mb4 columns, accented letters included), binary permission strings
// and passwords with bytes above 0x7F (the passwords by digest), and the padded employee code.
// What was read is taken as unchanged; one byte changed by another program is caught.
struct GuardedValue {
    const char* column;
    const char* read;     // as stored and read
    const char* changed;  // one byte another program changed
};

const GuardedValue kGuardedValues[] = {
    {"USUARIO",
     "MARCOS VIN\xCD"
     "CIUS",
     "MARCOS VINICIUS"},
    {"apelido", "Z\xE9 da \xC1gua", "Z\xE9 da \xC0gua"},
    {"setor", "GER\xCANCIA", "GER\xCANCIA "},
    {"CODFUN", "7", "8"},
    {"CLI", "\x80\xFF\xA7SN", "\x80\xFE\xA7SN"},
    {"UTI", "\xE9\xE9\xE9", "\xC9\xE9\xE9"},
    {"SENHA", "\xD1\xE3o\x81", "\xD1\xE3o\x8D"},
    {"contrasenha", "JOS\xC9", "JOS\xC8"},
};

void PrintTo(const GuardedValue& value, std::ostream* out) { *out << value.column; }

class ColumnGuardTest
    : public TableTest,
      public ::testing::WithParamInterface<std::tuple<orvanel::test::Schema, GuardedValue, bool>> {
  protected:
    ColumnGuardTest() : TableTest(std::get<0>(GetParam())) {}
};

TEST_P(ColumnGuardTest, ComparesWhatWasReadInTheConnectionsCodePage) {
    const auto& [schema, value, peerChanges] = GetParam();
    const std::string column = value.column;
    db.Exec("INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('A', '1')");
    db.Exec("UPDATE setup_i SET " + column + " = " + SqlBytes(value.read));
    table.SetGuardedFields(orvanel::accounts::EditorWrittenColumns(),
                           orvanel::accounts::SecretColumns());
    table.Open();
    ASSERT_EQ(Current(value.column), value.read);
    table.Edit();
    table.FieldByName("DEP").SetString("SSSS");
    if (peerChanges) db.Exec("UPDATE setup_i SET " + column + " = " + SqlBytes(value.changed));
    if (peerChanges) {
        EXPECT_THROW(table.Post(), RowChangedError);
        EXPECT_EQ(table.State(), DataSetState::Edit);
        EXPECT_EQ(ServerValue(db, "SELECT COALESCE(DEP, '<null>') FROM setup_i"), "<null>");
    } else {
        EXPECT_TRUE(table.Post());
        EXPECT_EQ(ServerValue(db, "SELECT DEP FROM setup_i"), "SSSS");
        EXPECT_EQ(ServerValue(db, "SELECT " + column + " FROM setup_i"), value.read);
    }
}

INSTANTIATE_TEST_SUITE_P(KindsOfColumn, ColumnGuardTest,
                         ::testing::Combine(::testing::ValuesIn(orvanel::test::Schemas()),
                                            ::testing::ValuesIn(kGuardedValues), ::testing::Bool()),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).column +
                                    (std::get<2>(row.param) ? "_ChangedElsewhere" : "_Unchanged");
                         });

TEST_F(TableTest, ASecretMustBeGuarded) {
    EXPECT_THROW(table.SetGuardedFields({"CLI"}, {"SENHA"}), DatabaseError);
    EXPECT_THROW(table.SetGuardedFields({"CLI", "NoSuchColumn"}), DatabaseError);
}

TEST_F(TableTest, GuardedUpdateOfADeletedRowSaysItIsGone) {
    AddLogins({"A"});
    table.SetGuardedFields({"CLI"});
    table.Open();
    table.Edit();
    table.FieldByName("SENHA").SetString("NOVA");
    db.Exec("DELETE FROM setup_i");
    try {
        table.Post();
        FAIL() << "no error";
    } catch (const RowChangedError&) {
        FAIL() << "a deleted row reported as changed";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("n\xE3o est\xE1 mais na tabela"),
                  std::string::npos)
            << error.what();
    }
    table.Cancel();
    table.RefreshCurrent();  // the row no longer there is dropped
    EXPECT_EQ(table.RecordCount(), 0);
}

TEST_F(TableTest, OldStringIsTheRowAsHeldDuringAnEdit) {
    AddLogins({"A"});
    table.Open();
    table.Edit();
    table.FieldByName("CODFUN").SetString("9");
    EXPECT_EQ(table.FieldByName("CODFUN").AsString(), "9");
    EXPECT_EQ(table.FieldByName("USUARIO").OldString(), "A");
    EXPECT_EQ(table.FieldByName("CODFUN").OldString(), "");
    table.Cancel();
    table.Append();
    EXPECT_EQ(table.FieldByName("USUARIO").OldString(), "");
}

TEST_F(TableTest, UpdateNeverWritesTheTimestampColumn) {
    db.Exec("INSERT INTO setup_i (USUARIO, dataprocessamento) VALUES ('A', '2020-01-01 00:00:00')");
    table.Open();
    using namespace std::chrono;
    EXPECT_EQ(table.FieldByName("dataprocessamento").AsDateTime(),
              local_days(year(2020) / January / 1) + hours(0));
    table.Edit();
    table.FieldByName("SENHA").SetString("X");
    table.FieldByName("dataprocessamento").SetString("2021-05-05 05:05:05");
    table.Post();
    const std::string stamp = ServerValue(db, "SELECT dataprocessamento FROM setup_i");
    EXPECT_NE(stamp, "2020-01-01 00:00:00");
    EXPECT_NE(stamp, "2021-05-05 05:05:05");
}

TEST_F(TableTest, DeclaredColumnMissingFailsNamingIt) {
    db.Exec("ALTER TABLE setup_i DROP COLUMN contrasenha");
    try {
        table.Open();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "A tabela 'setup_i' n\xE3o tem a coluna 'contrasenha'");
    }
    EXPECT_FALSE(table.Active());
}

TEST_F(TableTest, MissingTableGivesTheServersError) {
    Table missing(connection, "nao_existe", {{"a", FieldKind::Text, 1}});
    try {
        missing.Open();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.Code(), 1146U);  // ER_NO_SUCH_TABLE
        EXPECT_NE(std::string(error.what()).find("nao_existe"), std::string::npos);
    }
}

TEST_F(TableTest, RefreshReadsEverythingAgainKeepingTheCurrentRow) {
    const auto keys = AddLogins({"B", "C"});
    table.Open();
    table.Last();
    db.Exec("INSERT INTO setup_i (USUARIO) VALUES ('A')");
    db.Exec("UPDATE setup_i SET SENHA = 'NOVA' WHERE Codigo = " + std::to_string(keys[1]));
    table.Refresh();
    EXPECT_EQ(HeldLogins(table), (Logins{"A", "B", "C"}));
    EXPECT_EQ(Current("USUARIO"), "C");
    EXPECT_EQ(Current("SENHA"), "NOVA");
}

TEST_F(TableTest, ListenersHearMovesStatesAndFields) {
    AddLogins({"A", "B"});
    std::vector<std::string> heard;
    const int id = table.AddListener([&](DataEvent event, const Field* field) {
        switch (event) {
            case DataEvent::RecordChanged:
                heard.push_back("record");
                break;
            case DataEvent::StateChanged:
                heard.push_back("state");
                break;
            case DataEvent::FieldChanged:
                heard.push_back("field " + field->Name());
                break;
        }
    });
    table.Open();
    table.Next();
    table.Edit();
    table.FieldByName("SENHA").SetString("X");
    table.Post();
    table.RemoveListener(id);
    table.First();
    EXPECT_EQ(heard, (std::vector<std::string>{"state", "record", "record", "state", "field SENHA",
                                               "state", "record"}));
}

// ---- lookup field and queries -----------------------------------------------------------------

class LookupTest : public TableTest {
  protected:
    void SetUp() override {
        TableTest::SetUp();
        db.Exec(
            "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo, apelido) VALUES "
            "(7, 'MARIA DA SILVA', 'S', 'Mari'), (12, 'JOSE', 'A', 'Z\xE9'), "
            "(15, 'INATIVO', 'N', 'I')");
        table.AddLookupField("Func", "CODFUN", employees, "codigofuncionario", "nomefuncionario",
                             50);
    }

    Query employees{connection,
                    {{"codigofuncionario", FieldKind::Integer, 0, true},
                     {"nomefuncionario", FieldKind::Text, 50},
                     {"ativo", FieldKind::Text, 1},
                     {"Apelido", FieldKind::Text, 35}},
                    "Select codigofuncionario,nomefuncionario,ativo,Apelido from Funcionario\n"
                    "Where ((Ativo ='A') OR (Ativo ='S'))"};
};

TEST_F(LookupTest, ShowsTheNameOfTheRowsEmployee) {
    db.Exec(
        "INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('A', '7'), ('B', '12'), ('C', '99'), "
        "('D', NULL), ('E', '15')");
    table.Open();
    EXPECT_EQ(Current("Func"), "");  // the employee query is closed
    employees.Open();
    EXPECT_EQ(Current("Func"), "MARIA DA SILVA");
    EXPECT_EQ(table.ValueAt(2, "Func"), "JOSE");
    EXPECT_EQ(table.ValueAt(3, "Func"), "");
    EXPECT_EQ(table.ValueAt(4, "Func"), "");
    EXPECT_EQ(table.ValueAt(5, "Func"), "");  // not among the active employees
}

// Other programs write codes with leading zeros or blanks; the lookup compares numbers.
TEST_F(LookupTest, IntegerKeysMatchByNumber) {
    db.Exec(
        "INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('A', '007'), ('B', ' 12'), ('C', '12 '), "
        "('D', '7x'), ('E', '')");
    table.Open();
    employees.Open();
    EXPECT_EQ(table.ValueAt(1, "Func"), "MARIA DA SILVA");
    EXPECT_EQ(table.ValueAt(2, "Func"), "JOSE");
    EXPECT_EQ(table.ValueAt(3, "Func"), "JOSE");
    EXPECT_EQ(table.ValueAt(4, "Func"), "");
    EXPECT_EQ(table.ValueAt(5, "Func"), "");
    EXPECT_EQ(IntegerOfText(" 7 "), 7);
    EXPECT_EQ(IntegerOfText("7 x"), std::nullopt);
}

TEST_F(LookupTest, PickingInTheListWritesTheKeyAndMovesOnlyTheQuery) {
    table.Open();
    employees.Open();
    ASSERT_EQ(employees.RecordCount(), 2);
    EXPECT_THROW(table.SelectLookupRow("Func", 2), DatabaseError);  // browsing
    std::vector<std::string> changed;
    table.AddListener([&](DataEvent event, const Field* field) {
        if (event == DataEvent::FieldChanged) changed.push_back(field->Name());
    });
    table.Append();
    table.SelectLookupRow("Func", 2);
    EXPECT_EQ(employees.RecNo(), 2);
    EXPECT_EQ(Current("CODFUN"), "12");
    EXPECT_EQ(Current("Func"), "JOSE");
    EXPECT_EQ(changed, (std::vector<std::string>{"CODFUN", "Func"}));
    EXPECT_THROW(table.FieldByName("Func").SetString("MARIA DA SILVA"), DatabaseError);
    table.Post();
    EXPECT_EQ(ServerValue(db, "SELECT CODFUN FROM setup_i"), "12");
}

TEST_F(LookupTest, QueryFetchesAllRowsAndLocatesExactly) {
    employees.Open();
    EXPECT_EQ(employees.RecordCount(), 2);
    EXPECT_TRUE(employees.Locate("nomefuncionario", "JOSE"));
    EXPECT_EQ(employees.FieldByName("codigofuncionario").AsInteger(), 12);
    EXPECT_EQ(employees.FieldByName("Apelido").AsString(), "Z\xE9");
    EXPECT_FALSE(employees.Locate("nomefuncionario", "jose"));
    EXPECT_FALSE(employees.Locate("nomefuncionario", "MARIA"));
    EXPECT_EQ(employees.RecNo(), 2);  // a failed search does not move

    employees.SetSql("SELECT codigofuncionario,nomefuncionario,ativo,apelido FROM Funcionario");
    EXPECT_FALSE(employees.Active());
    employees.Open();
    EXPECT_EQ(employees.RecordCount(), 3);
    employees.Open();  // already open: not run again
    EXPECT_EQ(employees.RecordCount(), 3);
}

TEST_F(LookupTest, QueryParametersAreBoundNotSpliced) {
    employees.SetSql(
        "SELECT codigofuncionario,nomefuncionario,ativo,apelido FROM Funcionario "
        "WHERE nomefuncionario = ?");
    employees.SetParameters({"JOSE"});
    employees.Open();
    EXPECT_EQ(employees.RecordCount(), 1);
    employees.SetParameters({"x' OR '1'='1"});
    employees.Open();
    EXPECT_EQ(employees.RecordCount(), 0);
}

TEST_F(LookupTest, QueryFieldMissingFromTheResultFailsNamingIt) {
    employees.SetSql("SELECT codigofuncionario, nomefuncionario FROM Funcionario");
    try {
        employees.Open();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("'ativo'"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(employees.Active());
    employees.SetSql("");
    EXPECT_THROW(employees.Open(), DatabaseError);
}

}  // namespace
}  // namespace orvanel::data::test
