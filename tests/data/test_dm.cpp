// The data module's creation: Admin.ini, connecting, and the company row of configuracao.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/UDm.h"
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
        TDM dm(settings, dir.Path());
        dm.DataModuleCreate();
        EXPECT_EQ(dm.MyConnection1.Settings().port, port) << portText;
        EXPECT_EQ(dm.MyConnection1.Settings().server, host);
        EXPECT_EQ(dm.MyConnection1.Settings().database, db.Name());
        EXPECT_TRUE(dm.MyConnection1.Connected());
        EXPECT_TRUE(dm.tbConfiguracao.Active());
        EXPECT_EQ(dm.tbConfiguracaoNome().AsString(), "PAPELARIA S\xC3O JOS\xC9");
        EXPECT_EQ(dm.tbConfiguracao.FieldByName("codigoquelvar").AsFloat(), 12.5);
        EXPECT_EQ(dm.tbConfiguracao.FieldByName("Controle").AsInteger(), 1);
        EXPECT_FALSE(dm.tbsetup_i.Active());
    }
}

TEST_F(DataModuleTest, EmptyConfiguracaoGivesAnEmptyName) {
    WriteAdmin(std::to_string(port), host, db.Name());
    TDM dm(settings, dir.Path());
    dm.DataModuleCreate();
    EXPECT_TRUE(dm.tbConfiguracao.Active());
    EXPECT_EQ(dm.tbConfiguracao.RecordCount(), 0);
    EXPECT_EQ(dm.tbConfiguracaoNome().AsString(), "");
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
    TDM dm(settings, dir.Path());
    try {
        dm.DataModuleCreate();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().expected), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(dm.MyConnection1.Connected(), GetParam().connected);
    EXPECT_FALSE(dm.tbConfiguracao.Active());
    EXPECT_EQ(dm.tbConfiguracaoNome().AsString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DataModuleFailureTest,
    ::testing::Values(
        FailingStep{"ConfiguracaoMissing", "DROP TABLE configuracao", true, "configuracao", true},
        FailingStep{"ConfiguracaoLacksAColumn", "ALTER TABLE configuracao DROP COLUMN Cep", true,
                    "Table 'configuracao' has no column 'Cep'", true},
        FailingStep{"NoDatabaseNamed", "", false, "No database selected", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DataModuleTest, UnknownDatabaseFailsToConnect) {
    WriteAdmin(std::to_string(port), host, "orvanel_nao_existe");
    TDM dm(settings, dir.Path());
    try {
        dm.DataModuleCreate();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.Code(), 1049U);  // ER_BAD_DB_ERROR
    }
    EXPECT_FALSE(dm.MyConnection1.Connected());
}

TEST_F(DataModuleTest, CredentialsComeFromTheInstallationSettings) {
    WriteAdmin(std::to_string(port), host, db.Name());
    settings.dbPassword = "errada";
    TDM dm(settings, dir.Path());
    try {
        dm.DataModuleCreate();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.Code(), 1045U);
    }
    EXPECT_EQ(dm.MyConnection1.Settings().user, orvanel::test::Server().user);
}

TEST_F(DataModuleTest, MissingAdminIniUsesTheDefaults) {
    TDM dm(settings, dir.Path());
    EXPECT_THROW(dm.DataModuleCreate(), DatabaseError);
    EXPECT_EQ(dm.AdminIniPath(), dir.Path() + "Admin.ini");
    EXPECT_EQ(dm.MyConnection1.Settings().port, 0U);
    EXPECT_EQ(dm.MyConnection1.Settings().server, "");
    EXPECT_EQ(dm.MyConnection1.Settings().database, "");
}

TEST_F(DataModuleTest, PortOutsideTheRangeIsReportedBeforeConnecting) {
    WriteAdmin("-1", host, db.Name());
    TDM dm(settings, dir.Path());
    try {
        dm.DataModuleCreate();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("PORTA"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(dm.MyConnection1.Connected());
}

TEST_F(DataModuleTest, DeclaresTheSecondTableOnSetupI) {
    TDM dm(settings, dir.Path());
    EXPECT_EQ(dm.tbsetup_i.TableName(), "setup_i");
    EXPECT_EQ(dm.tbsetup_i.FieldCount(), 35U);
    EXPECT_EQ(dm.tbsetup_i.FieldByName("NomeMaquinaLogado").Size(), 255U);
    EXPECT_EQ(dm.tbsetup_i.FieldByName("DataHoraLogado").Kind(), FieldKind::DateTime);
    EXPECT_EQ(dm.tbsetup_i.FindField("contrasenha"), nullptr);
    EXPECT_EQ(dm.tbConfiguracao.FieldCount(), 18U);
}

}  // namespace
}  // namespace orvanel::data::test
