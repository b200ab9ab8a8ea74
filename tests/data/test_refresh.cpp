// The quick refresh after a post: only rows stamped at or after the newest stamp read come back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DataSet.h"
#include "tests/data/DataTestSupport.h"

namespace orvanel::data::test {
namespace {

using Logins = std::vector<std::string>;

// Runs a held table against a real test database: each test changes rows through plain SQL on db,
// as another program would, and compares what the table holds before and after RefreshQuick with
// what the server holds. SetUp leaves the table closed, so each test puts its starting rows in
// place before Open.
class QuickRefreshTest : public ::testing::Test {
  protected:
    // The order by login fixes the row numbers that tests pass to ValueAt and moves a row when its
    // login changes.
    void SetUp() override { table.SetIndexFieldNames("USUARIO"); }

    std::string Current(const char* field) const { return table.FieldByName(field).AsString(); }

    // Declaration order matters: the connection takes its settings from db and the table uses the
    // connection, so they are built in this order and destroyed in reverse.
    orvanel::test::TestDatabase db;
    Connection connection{SettingsFor(db)};
    Table table{connection, "setup_i", EditorSetupFields()};
};

TEST_F(QuickRefreshTest, SeesRowsChangedElsewhereAndReadsNoOthers) {
    // The newest stamp here is 10:00:00, shared by keys 1, 2 and 4; key 3 lies an hour below it.
    db.Exec(
        "INSERT INTO setup_i (Codigo, USUARIO, CLI, dataprocessamento) VALUES "
        "(1, 'ANA', 'SSS', '2020-01-01 10:00:00'), (2, 'BETO', 'SSS', '2020-01-01 10:00:00'), "
        "(3, 'CARLA', 'SSS', '2020-01-01 09:00:00'), (4, 'EVA', 'SSS', '2020-01-01 10:00:00')");
    table.Open();
    // Another program: BETO changed (its stamp moves on), CARLA and EVA changed keeping their
    // stamps (CARLA's is older than the newest read, EVA's is of the newest second), DAVI added.
    db.Exec("UPDATE setup_i SET CLI = 'NNN' WHERE Codigo = 2");
    // Assigning the stamp to itself keeps the server from moving it on, as it otherwise does when
    // a row changes.
    db.Exec(
        "UPDATE setup_i SET CLI = 'XXX', dataprocessamento = dataprocessamento WHERE Codigo = 3");
    db.Exec(
        "UPDATE setup_i SET CLI = 'YYY', dataprocessamento = dataprocessamento WHERE Codigo = 4");
    db.Exec("INSERT INTO setup_i (Codigo, USUARIO, CLI) VALUES (5, 'DAVI', 'SSS')");

    // The first row by login is ANA, key 1; renamed to FABIO it has to move from first place to
    // last.
    table.First();
    table.Edit();
    table.FieldByName("USUARIO").SetString("FABIO");
    EXPECT_TRUE(table.Post());
    EXPECT_EQ(Current("dataprocessamento"), "2020-01-01 10:00:00");  // as read before the post
    // The bound is 10:00:00, inclusive: BETO, DAVI and the posted row now have later stamps and
    // EVA equals it, so these four are read; CARLA at 09:00:00 is not.
    table.RefreshQuick(false);

    EXPECT_EQ(HeldLogins(table), (Logins{"BETO", "CARLA", "DAVI", "EVA", "FABIO"}));
    EXPECT_EQ(Current("USUARIO"), "FABIO");                          // the posted row stays current
    EXPECT_NE(Current("dataprocessamento"), "2020-01-01 10:00:00");  // read back from the server
    EXPECT_EQ(table.ValueAt(1, "CLI"), "NNN");
    EXPECT_EQ(table.ValueAt(2, "CLI"), "SSS");  // not read again: the server holds XXX
    EXPECT_EQ(table.ValueAt(4, "CLI"), "YYY");  // same second as the newest stamp: read again
    // Proves that CARLA's update did reach the server, so the SSS held above is an old value and
    // not a failed UPDATE.
    EXPECT_EQ(ServerValue(db, "SELECT CLI FROM setup_i WHERE Codigo = 3"), "XXX");
}

TEST_F(QuickRefreshTest, InsertedRowComesBackWithTheServersDefaults) {
    db.Exec("INSERT INTO setup_i (USUARIO) VALUES ('B'), ('D')");
    table.Open();
    table.Append();
    table.FieldByName("USUARIO").SetString("C");
    table.Post();
    // Post does not fetch the stamp the server filled in; it stays null until the refresh.
    EXPECT_TRUE(table.FieldByName("dataprocessamento").IsNull());
    table.RefreshQuick(false);
    EXPECT_EQ(HeldLogins(table), (Logins{"B", "C", "D"}));
    EXPECT_EQ(Current("USUARIO"), "C");
    EXPECT_FALSE(table.FieldByName("dataprocessamento").IsNull());
    EXPECT_EQ(Current("Codigo"), ServerValue(db, "SELECT Codigo FROM setup_i WHERE USUARIO = 'C'"));
}

TEST_F(QuickRefreshTest, DeletedRowsStayUnlessChecked) {
    db.Exec("INSERT INTO setup_i (Codigo, USUARIO) VALUES (1, 'A'), (2, 'B'), (3, 'C')");
    table.Open();
    // The current row is C, after the one deleted, so its record number drops from 3 to 2 while it
    // must stay current.
    table.Last();
    db.Exec("DELETE FROM setup_i WHERE Codigo = 2");
    table.RefreshQuick(false);
    // A deleted row has no stamp left to come back by, so reading by stamp alone cannot reveal
    // that it is gone.
    EXPECT_EQ(HeldLogins(table), (Logins{"A", "B", "C"}));
    table.RefreshQuick(true);
    EXPECT_EQ(HeldLogins(table), (Logins{"A", "C"}));
    EXPECT_EQ(Current("USUARIO"), "C");
}

TEST_F(QuickRefreshTest, WithoutATimestampColumnItFailsAfterTheRowWasWritten) {
    Table configuracao(connection, "configuracao",
                       {{"Controle", FieldKind::Integer, 0, true}, {"Nome", FieldKind::Text, 50}});
    configuracao.Open();
    configuracao.Append();
    configuracao.FieldByName("Nome").SetString("LOJA");
    configuracao.Post();
    // Caught by hand, since EXPECT_THROW alone would not let the message be checked.
    try {
        configuracao.RefreshQuick(false);
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        // The message is matched as Latin-1, where \xE3 is a single byte; the escape ends before
        // the o, which is no hex digit.
        EXPECT_NE(std::string(error.what()).find("n\xE3o tem coluna TIMESTAMP"), std::string::npos)
            << error.what();
    }
    // The post stands although the refresh after it failed, and the table is left browsing, not
    // stuck in an edit.
    EXPECT_EQ(ServerValue(db, "SELECT Nome FROM configuracao"), "LOJA");
    EXPECT_EQ(configuracao.State(), DataSetState::Browse);
}

TEST_F(QuickRefreshTest, WithoutAUniqueKeyItFailsAndRowsCannotBeAddressed) {
    // The table has a stamp column but no key, so the missing key alone accounts for the failures
    // below.
    db.Exec(
        "CREATE TABLE semchave (nome VARCHAR(10), t TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP "
        "ON UPDATE CURRENT_TIMESTAMP) CHARSET latin1");
    Table keyless(connection, "semchave", {{"nome", FieldKind::Text, 10}});
    keyless.Open();
    EXPECT_EQ(keyless.KeyColumn(), std::nullopt);
    EXPECT_EQ(keyless.TimestampColumn(), std::optional<std::string>("t"));
    // Inserting needs no key, so this post succeeds; changing or deleting a row does, to tell the
    // server which one.
    keyless.Append();
    keyless.FieldByName("nome").SetString("A");
    keyless.Post();
    EXPECT_EQ(ServerValue(db, "SELECT nome FROM semchave"), "A");
    EXPECT_THROW(keyless.RefreshQuick(false), DatabaseError);
    keyless.Edit();
    keyless.FieldByName("nome").SetString("B");
    EXPECT_THROW(keyless.Post(), DatabaseError);
    // A failed post keeps the edit open, so it must be cancelled before going on to Delete.
    EXPECT_EQ(keyless.State(), DataSetState::Edit);
    keyless.Cancel();
    EXPECT_THROW(keyless.Delete(), DatabaseError);
}

TEST_F(QuickRefreshTest, FindsKeyAndTimestampFromTheMetadataEvenWhenNotDeclared) {
    Table narrow(connection, "setup_i", {{"USUARIO", FieldKind::Text, 15}});
    // SetUp orders only the fixture's own table, so this one needs its order set too.
    narrow.SetIndexFieldNames("USUARIO");
    db.Exec("INSERT INTO setup_i (USUARIO) VALUES ('B')");
    narrow.Open();
    EXPECT_EQ(narrow.KeyColumn(), std::optional<std::string>("Codigo"));
    EXPECT_EQ(narrow.TimestampColumn(), std::optional<std::string>("dataprocessamento"));
    narrow.Append();
    narrow.FieldByName("USUARIO").SetString("A");
    narrow.Post();
    narrow.RefreshQuick(false);
    EXPECT_EQ(HeldLogins(narrow), (Logins{"A", "B"}));
    EXPECT_EQ(narrow.FieldByName("USUARIO").AsString(), "A");
    // The key and stamp columns used by the refresh do not become fields of the table.
    EXPECT_EQ(narrow.FieldCount(), 1U);
}

}  // namespace
}  // namespace orvanel::data::test
