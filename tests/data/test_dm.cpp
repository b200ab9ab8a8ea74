// The data module's creation: Admin.ini, connecting, and the company row of configuracao.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/DataModule.h"
#include "tests/data/DataTestSupport.h"
#include "tests/data/TempFiles.h"

namespace orvanel::data::test {
namespace {

class DataModuleTest : public ::testing::Test {
  protected:
    DataModuleTest() {
        settings.dbUser = orvanel::test::Server().user;
        settings.dbPassword = orvanel::test::Server().password;
    }

    void WriteAdmin(const std::string& portText, const std::string& server,
                    const std::string& database) {
        dir.Write("Admin.ini", "[LOCAL]\r\nPORTA=" + portText + "\r\nSERVIDOR=" + server +
                                   "\r\nBANCO=" + database + "\r\n");
    }

    static std::string Hex(unsigned port) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", port);
        return text;
    }

    orvanel::test::TestDatabase db;
    TempDirectory dir;
    InstallationSettings settings;
    const unsigned port = orvanel::test::Server().port;
    const std::string host = orvanel::test::Server().host;
};

TEST_F(DataModuleTest, ConnectsWhereAdminIniSaysAndReadsTheCompanyName) {
    db.Exec(
        "INSERT INTO configuracao (Nome, Cidade, codigoquelvar) VALUES "
        "('PAPELARIA S\xC3O JOS\xC9', 'Recife', 12.5), ('OUTRA', 'Natal', 1)");
    for (const std::string& portText : {std::to_string(port), "0x" + Hex(port), "$" + Hex(port)}) {
        WriteAdmin(portText, host, db.Name());
        DataModule dm(settings, dir.Path());
        dm.OpenDatabase();
        EXPECT_EQ(dm.connection.Settings().port, port) << portText;
        EXPECT_EQ(dm.connection.Settings().server, host);
        EXPECT_EQ(dm.connection.Settings().database, db.Name());
        EXPECT_TRUE(dm.connection.Connected());
        EXPECT_TRUE(dm.companyTable.Active());
        EXPECT_EQ(dm.CompanyName().AsString(), "PAPELARIA S\xC3O JOS\xC9");
        EXPECT_EQ(dm.companyTable.FieldByName("codigoquelvar").AsFloat(), 12.5);
        // As the server numbered it: a cluster node's auto-increment need not start at 1.
        EXPECT_EQ(dm.companyTable.FieldByName("Controle").AsString(),
                  ServerValue(db, "SELECT Controle FROM configuracao WHERE Cidade = 'Recife'"));
    }
}

// Admin.ini as Windows editors save it: values in quotes, a UTF-8 or UTF-16 byte-order mark.
TEST_F(DataModuleTest, ConnectsWithQuotedValuesAndMarkedFiles) {
    const std::string plain = "[LOCAL]\r\nPORTA=\"" + std::to_string(port) + "\"\r\nSERVIDOR='" +
                              host + "'\r\nBANCO=\"" + db.Name() + "\"\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : plain) utf16 += std::string{c, '\0'};
    for (const std::string& content : {plain, "\xEF\xBB\xBF" + plain, utf16}) {
        dir.Write("Admin.ini", content);
        DataModule dm(settings, dir.Path());
        dm.OpenDatabase();
        EXPECT_EQ(dm.connection.Settings().port, port);
        EXPECT_EQ(dm.connection.Settings().server, host);
        EXPECT_EQ(dm.connection.Settings().database, db.Name());
        EXPECT_TRUE(dm.companyTable.Active());
    }
}

TEST_F(DataModuleTest, ConnectionErrorSaysWhereTheAddressCameFrom) {
    // A port nothing listens on: what failed in Portuguese, the client's text, then the file,
    // server, port and database.
    WriteAdmin("1", "", db.Name());
    DataModule dm(settings, dir.Path());
    try {
        dm.OpenDatabase();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        const std::string text = error.what();
        EXPECT_EQ(error.Code(), 2002U) << text;  // CR_CONNECTION_ERROR
        EXPECT_EQ(text.rfind("N\xE3o foi poss\xEDvel conectar ao servidor do banco de dados: nada "
                             "foi lido nem gravado.\nCan't connect to server on '127.0.0.1'",
                             0),
                  0U)
            << text;
        EXPECT_NE(text.find("\nEndere\xE7o lido de " + dir.Path() +
                            "Admin.ini: servidor 127.0.0.1, porta 1, banco " + db.Name()),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find(settings.dbPassword), std::string::npos) << text;
    }
    EXPECT_FALSE(dm.companyTable.Active());
}

TEST_F(DataModuleTest, AdminIniLargerThanOneMebibyteIsRefusedBeforeConnecting) {
    WriteAdmin(std::to_string(port), host, db.Name() + "\r\n" + std::string(1 << 20, ';'));
    DataModule dm(settings, dir.Path());
    try {
        dm.OpenDatabase();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Admin.ini: o arquivo tem mais de 1 MiB e n\xE3o"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(dm.connection.Connected());
}

TEST_F(DataModuleTest, TimeLimitOfTheSettingsReachesTheSession) {
    WriteAdmin(std::to_string(port), host, db.Name());
    settings.timeout = 4;
    DataModule dm(settings, dir.Path());
    dm.OpenDatabase();
    EXPECT_EQ(dm.connection.Settings().timeout, 4U);
    Query session(dm.connection, {{"tables", FieldKind::Integer}, {"rows", FieldKind::Integer}},
                  "SELECT @@SESSION.lock_wait_timeout AS tables, "
                  "@@SESSION.innodb_lock_wait_timeout AS `rows`");
    session.Open();
    EXPECT_EQ(session.FieldByName("tables").AsString(), "3");
    EXPECT_EQ(session.FieldByName("rows").AsString(), "3");
}

TEST_F(DataModuleTest, EmptyConfiguracaoGivesAnEmptyName) {
    WriteAdmin(std::to_string(port), host, db.Name());
    DataModule dm(settings, dir.Path());
    dm.OpenDatabase();
    EXPECT_TRUE(dm.companyTable.Active());
    EXPECT_EQ(dm.companyTable.RecordCount(), 0);
    EXPECT_EQ(dm.CompanyName().AsString(), "");
}

struct FailingStep {
    const char* name;
    const char* sql;       // run on the test database first
    bool withDatabase;     // BANCO set
    const char* expected;  // in the error's text
    bool connected;        // the connection's state afterwards
};

class DataModuleFailureTest : public DataModuleTest,
                              public ::testing::WithParamInterface<FailingStep> {};

TEST_P(DataModuleFailureTest, EndsAtTheFailingStep) {
    if (*GetParam().sql != '\0') db.Exec(GetParam().sql);
    WriteAdmin(std::to_string(port), host, GetParam().withDatabase ? db.Name() : "");
    DataModule dm(settings, dir.Path());
    try {
        dm.OpenDatabase();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().expected), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(dm.connection.Connected(), GetParam().connected);
    EXPECT_FALSE(dm.companyTable.Active());
    EXPECT_EQ(dm.CompanyName().AsString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DataModuleFailureTest,
    ::testing::Values(
        FailingStep{"ConfiguracaoMissing", "DROP TABLE configuracao", true, "configuracao", true},
        FailingStep{"ConfiguracaoLacksAColumn", "ALTER TABLE configuracao DROP COLUMN Cep", true,
                    "A tabela 'configuracao' n\xE3o tem a coluna 'Cep'", true},
        FailingStep{"NoDatabaseNamed", "", false, "No database selected", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DataModuleTest, UnknownDatabaseFailsToConnect) {
    WriteAdmin(std::to_string(port), host, "orvanel_nao_existe");
    DataModule dm(settings, dir.Path());
    try {
        dm.OpenDatabase();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.Code(), 1049U);  // ER_BAD_DB_ERROR
    }
    EXPECT_FALSE(dm.connection.Connected());
}

TEST_F(DataModuleTest, CredentialsComeFromTheInstallationSettings) {
    WriteAdmin(std::to_string(port), host, db.Name());
    settings.dbPassword = "errada";
    DataModule dm(settings, dir.Path());
    try {
        dm.OpenDatabase();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.Code(), 1045U);
    }
    EXPECT_EQ(dm.connection.Settings().user, orvanel::test::Server().user);
}

TEST_F(DataModuleTest, MissingAdminIniUsesTheDefaults) {
    DataModule dm(settings, dir.Path());
    EXPECT_THROW(dm.OpenDatabase(), DatabaseError);
    EXPECT_EQ(dm.AdminIniPath(), dir.Path() + "Admin.ini");
    EXPECT_EQ(dm.connection.Settings().port, 0U);
    EXPECT_EQ(dm.connection.Settings().server, "");
    EXPECT_EQ(dm.connection.Settings().database, "");
}

TEST_F(DataModuleTest, PortOutsideTheRangeIsReportedBeforeConnecting) {
    WriteAdmin("-1", host, db.Name());
    DataModule dm(settings, dir.Path());
    try {
        dm.OpenDatabase();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("PORTA"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(dm.connection.Connected());
}

TEST_F(DataModuleTest, DeclaresEveryColumnOfConfiguracao) {
    DataModule dm(settings, dir.Path());
    EXPECT_EQ(dm.companyTable.TableName(), "configuracao");
    EXPECT_EQ(dm.companyTable.FieldCount(), 18U);
}

}  // namespace
}  // namespace orvanel::data::test
