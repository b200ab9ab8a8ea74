// The encrypted link: with TLS required the session is encrypted and the server's certificate
// checked against the configured authority; a server without TLS, or one whose certificate
// another authority signed, is refused before anything is read.

#include <gtest/gtest.h>

#include <string>

#include "data/DataModule.h"
#include "tests/data/DataTestSupport.h"
#include "tests/data/TempFiles.h"

namespace orvanel::data::test {
namespace {

const std::string kDir = ORVANEL_SECOND_DB_DIR;
const std::string kAuthority = kDir + "/tls/ca.pem";
const std::string kOtherAuthority = kDir + "/tls/other-ca.pem";

const orvanel::test::ServerFacts& TlsServer() {
    static const auto facts = orvanel::test::ReadServerFacts(kDir + "/server.ini");
    return facts;
}

// The cipher of the session as the server reports it; empty for a plain link.
std::string SessionCipher(Connection& connection) {
    Query cipher(connection, {{"cipher", FieldKind::Text, 100}},
                 "SELECT VARIABLE_VALUE AS cipher FROM information_schema.SESSION_STATUS "
                 "WHERE VARIABLE_NAME = 'SSL_CIPHER'");
    cipher.Open();
    return cipher.FieldByName("cipher").AsString();
}

ConnectionSettings Required(ConnectionSettings settings, const std::string& authority) {
    settings.tlsRequired = true;
    settings.tlsCaFile = authority;
    return settings;
}

TEST(Tls, RequiredModeConnectsEncryptedWithTheServersCertificateChecked) {
    orvanel::test::TestDatabase db(TlsServer(), true);
    db.Exec("INSERT INTO setup_i (Codigo, USUARIO, SENHA) VALUES (1, 'A', 'x')");
    Connection connection(Required(SettingsFor(db, TlsServer()), kAuthority));
    EXPECT_FALSE(SessionCipher(connection).empty());
    Table table(connection, "setup_i", EditorSetupFields());
    table.Open();
    EXPECT_EQ(table.RecordCount(), 1);
}

TEST(Tls, OffIsThePlainLinkOfBefore) {
    orvanel::test::TestDatabase db(TlsServer(), true);
    Connection connection(SettingsFor(db, TlsServer()));
    EXPECT_EQ(SessionCipher(connection), "");
}

struct Refusal {
    const char* name;
    bool tlsServer;         // else the test run's own server, which has no TLS
    std::string authority;  // TLS_CA
    const char* detail;     // the library's reason, kept in the message
};

class TlsRefusalTest : public ::testing::TestWithParam<Refusal> {};

// Through the data module, as the program connects: nothing is read, and the message says why.
TEST_P(TlsRefusalTest, RefusedWithAClearMessageAndNothingRead) {
    const auto& server = GetParam().tlsServer ? TlsServer() : orvanel::test::Server();
    orvanel::test::TestDatabase db(server, true);
    db.Exec("INSERT INTO configuracao (Nome) VALUES ('LOJA')");
    TempDirectory dir;
    dir.Write("Admin.ini", "[LOCAL]\r\nPORTA=" + std::to_string(server.port) +
                               "\r\nSERVIDOR=" + server.host + "\r\nBANCO=" + db.Name() + "\r\n");
    InstallationSettings settings;
    settings.dbUser = server.user;
    settings.dbPassword = server.password;
    settings.tlsRequired = true;
    settings.tlsCaFile = GetParam().authority;
    DataModule dm(settings, dir.Path());
    try {
        dm.OpenDatabase();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        const std::string text = error.what();
        EXPECT_EQ(error.Code(), 2026U) << text;  // CR_SSL_CONNECTION_ERROR
        EXPECT_EQ(text.rfind("A conex\xE3o criptografada (TLS) que Orvanel.ini exige n\xE3o p\xF4"
                             "de ser estabelecida; nada foi lido nem gravado. ",
                             0),
                  0U)
            << text;
        EXPECT_NE(text.find(GetParam().detail), std::string::npos) << text;
        EXPECT_EQ(text.find(server.password), std::string::npos) << text;
    }
    EXPECT_FALSE(dm.connection.Connected());
    EXPECT_FALSE(dm.companyTable.Active());
    EXPECT_EQ(dm.CompanyName().AsString(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsRefusalTest,
                         ::testing::Values(Refusal{"ServerWithoutTls", false, kAuthority,
                                                   "server does not support"},
                                           Refusal{"CertificateOfAnotherAuthority", true,
                                                   kOtherAuthority, "certificate"},
                                           // The library's reason varies with what it did
                                           // before; the settings refuse such a file anyway.
                                           Refusal{"AuthorityFileMissing", true,
                                                   kDir + "/tls/none.pem", "TLS/SSL error"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace orvanel::data::test
