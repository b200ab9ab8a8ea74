// Orvanel.ini: the installation's database account, launch token and scrambler keys.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "data/DataModule.h"
#include "data/Settings.h"
#include "tests/data/TempFiles.h"

namespace orvanel::data::test {
namespace {

// Writes small ini files into a temporary directory, loads them and compares the result or the
// error text. The tests start from one valid text, then append, drop or replace a key, so a case
// differs from a working file only where it means to. Faults run through one parameterised test,
// which wants the file and key named and no secret shown. The parsers for the flag key and the
// node list, and the choice of the configuration directory, are also called directly, without a
// file.
constexpr const char* kPassword = "Segr3do-do-banco";
constexpr const char* kToken = "AbC123xYz90";
constexpr const char* kGlobalKey = "47/25";

// The flag text goes in as written, so "#200" reaches the parser undecoded. The text ends in a
// newline and stays inside its section, which lets a test append another "KEY=value" line to it.
std::string SettingsFile(const std::string& user, const std::string& flag) {
    return "[ORVANEL]\nDB_USUARIO=" + user + "\nDB_SENHA=" + kPassword + "\nTOKEN=" + kToken +
           "\nCHAVE_GLOBAL=" + kGlobalKey + "\nCHAVE_FLAG=" + flag + "\n";
}

TEST(LoadSettings, ReadsEveryKey) {
    TempDirectory dir;
    dir.Write("Orvanel.ini", SettingsFile("caixa", "#200"));
    const InstallationSettings settings = LoadSettings(dir.Path());
    EXPECT_EQ(settings.dbUser, "caixa");
    EXPECT_EQ(settings.dbPassword, kPassword);
    EXPECT_EQ(settings.launchToken, kToken);
    EXPECT_EQ(settings.keys.scrambleKey, kGlobalKey);
    // "#200" is a decimal byte code: 200 is 0xC8, so the key is that single byte and not the four
    // characters.
    EXPECT_EQ(settings.keys.flagKey, "\xC8");
    EXPECT_EQ(settings.refreshMargin, 5U);  // the default when the key is absent
}

TEST(LoadSettings, RefreshMarginInWholeSeconds) {
    TempDirectory dir;
    // The first element is spelled as a pair because it fixes the list's type; the bare braces
    // after it have none of their own. 0 and 3600 are both accepted, while the fault cases refuse
    // -1 and 3601.
    for (const auto& [text, expected] : {std::pair{"0", 0U}, {"12", 12U}, {"3600", 3600U}}) {
        dir.Write("Orvanel.ini", SettingsFile("root", "K") + "MARGEM_ATUALIZACAO=" + text + "\n");
        EXPECT_EQ(LoadSettings(dir.Path()).refreshMargin, expected) << text;
    }
}

TEST(LoadSettings, UserDefaultsToRootWhenMissingOrEmpty) {
    TempDirectory dir;
    dir.Write("Orvanel.ini", SettingsFile("", "K"));
    EXPECT_EQ(LoadSettings(dir.Path()).dbUser, "root");
    // Here the user key is absent rather than empty, and the section and keys are in lower case,
    // so this also shows that their names match in either case.
    dir.Write("Orvanel.ini", std::string("[orvanel]\ndb_senha=\ntoken=t\nchave_global=") +
                                 kGlobalKey + "\nchave_flag=K\n");
    const InstallationSettings settings = LoadSettings(dir.Path());
    EXPECT_EQ(settings.dbUser, "root");
    EXPECT_EQ(settings.dbPassword, "");  // an empty password is a choice, not a fault
    EXPECT_EQ(settings.keys.flagKey, "K");
}

// One broken file and what its error must say. The name becomes part of the test's name, so it
// must be unique and made of letters and digits.
struct FaultCase {
    const char* name;
    std::string content;  // empty: no file at all
    std::string named;    // what the message must name
};

class SettingsFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Drops the key's whole line, newline included: for TOKEN the newline lies 17 characters after the
// start, so 18 are erased. The key must be present, since erase throws when the search finds
// nothing.
std::string Without(std::string content, const std::string& key) {
    const auto start = content.find(key + "=");
    return content.erase(start, content.find('\n', start) - start + 1);
}

// Swaps only the text between "=" and the newline, so the line itself stays: with "AB",
// "CHAVE_FLAG=#200" becomes "CHAVE_FLAG=AB". The key must be present, because the start is
// computed from the search result without a check.
std::string Replaced(std::string content, const std::string& key, const std::string& value) {
    const auto start = content.find(key + "=") + key.size() + 1;
    return content.replace(start, content.find('\n', start) - start, value);
}

TEST_P(SettingsFaultTest, NamesFileAndKeyButNoSecret) {
    TempDirectory dir;
    if (!GetParam().content.empty()) dir.Write("Orvanel.ini", GetParam().content);
    try {
        LoadSettings(dir.Path());
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below sees only what LoadSettings threw.
        FAIL() << "no SettingsError";
    } catch (const SettingsError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(dir.Path() + "Orvanel.ini"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().named), std::string::npos) << message;
        // Besides the valid file's secrets, the list holds refused values, "9x/7y" and "#256",
        // because an error must not quote what it rejects. "9x/7y" is also part of the missing
        // authority's path, so that path may not appear in the message either.
        for (const char* secret : {kPassword, kToken, kGlobalKey, "\xC8", "9x/7y", "#256"}) {
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
        }
    }
}

// Valid as it stands, so a case built from it fails for its own change alone.
const std::string kGood = SettingsFile("root", "#200");

// The numeric cases sit just outside the accepted ranges: 3601 for the margin, 1 and 3601 for the
// time limit. The oversized file is a valid text plus 1,048,576 semicolons, so its size alone must
// refuse it. Requiring TLS without an authority must name TLS_CA, the key to fill in, and not
// TLS_MODO.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFaultTest,
    ::testing::Values(
        FaultCase{"MissingFile", "", "n\xE3o existe"},
        FaultCase{"MissingSection", "[OUTRA]\nDB_SENHA=x\n", "[ORVANEL]"},
        FaultCase{"LargerThanOneMebibyte", kGood + std::string(1 << 20, ';'), "mais de 1 MiB"},
        FaultCase{"MissingPassword", Without(kGood, "DB_SENHA"), "DB_SENHA"},
        FaultCase{"MissingToken", Without(kGood, "TOKEN"), "TOKEN"},
        FaultCase{"EmptyToken", Replaced(kGood, "TOKEN", ""), "TOKEN"},
        FaultCase{"MissingGlobalKey", Without(kGood, "CHAVE_GLOBAL"), "CHAVE_GLOBAL"},
        FaultCase{"MalformedGlobalKey", Replaced(kGood, "CHAVE_GLOBAL", "9x/7y"), "CHAVE_GLOBAL"},
        FaultCase{"MissingFlagKey", Without(kGood, "CHAVE_FLAG"), "CHAVE_FLAG"},
        FaultCase{"FlagKeyTwoCharacters", Replaced(kGood, "CHAVE_FLAG", "AB"), "CHAVE_FLAG"},
        FaultCase{"FlagKeyCodeTooLarge", Replaced(kGood, "CHAVE_FLAG", "#256"), "CHAVE_FLAG"},
        FaultCase{"FlagKeyCodeZero", Replaced(kGood, "CHAVE_FLAG", "#0"), "CHAVE_FLAG"},
        FaultCase{"FlagKeyEmpty", Replaced(kGood, "CHAVE_FLAG", ""), "CHAVE_FLAG"},
        FaultCase{"MarginNegative", kGood + "MARGEM_ATUALIZACAO=-1\n", "MARGEM_ATUALIZACAO"},
        FaultCase{"MarginTooLong", kGood + "MARGEM_ATUALIZACAO=3601\n", "MARGEM_ATUALIZACAO"},
        FaultCase{"MarginNotANumber", kGood + "MARGEM_ATUALIZACAO=5s\n", "MARGEM_ATUALIZACAO"},
        FaultCase{"MarginEmpty", kGood + "MARGEM_ATUALIZACAO=\n", "MARGEM_ATUALIZACAO"},
        FaultCase{"TlsModeUnknown", kGood + "TLS_MODO=talvez\n", "TLS_MODO"},
        FaultCase{"TlsRequiredWithoutAuthority", kGood + "TLS_MODO=EXIGIDO\n", "TLS_CA"},
        FaultCase{"TlsAuthorityMissing", kGood + "TLS_MODO=EXIGIDO\nTLS_CA=/nao/existe/9x/7y.pem\n",
                  "TLS_CA"},
        FaultCase{"TimeoutNotANumber", kGood + "TEMPO_LIMITE=15s\n", "TEMPO_LIMITE"},
        FaultCase{"TimeoutTooShort", kGood + "TEMPO_LIMITE=1\n", "TEMPO_LIMITE"},
        FaultCase{"TimeoutTooLong", kGood + "TEMPO_LIMITE=3601\n", "TEMPO_LIMITE"},
        FaultCase{"TimeoutNegative", kGood + "TEMPO_LIMITE=-5\n", "TEMPO_LIMITE"},
        FaultCase{"HistoryNeitherSNorN", kGood + "HISTORICO=SIM\n", "HISTORICO"},
        FaultCase{"NodeWithoutHost", kGood + "NOS_CLUSTER=:3306\n", "NOS_CLUSTER"},
        FaultCase{"NodeWithBadPort", kGood + "NOS_CLUSTER=loja2:x\n", "NOS_CLUSTER"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// An empty value counts as unset here and gives 15, unlike the refresh margin, where an empty
// value is a fault. Blanks around the number are ignored, and 2 and 3600 are the ends of the
// range.
TEST(LoadSettings, TimeLimitIsFifteenSecondsUnlessSet) {
    TempDirectory dir;
    dir.Write("Orvanel.ini", kGood);
    EXPECT_EQ(LoadSettings(dir.Path()).timeout, 15U);
    for (const auto& [text, seconds] :
         {std::pair<std::string, unsigned>{"", 15}, {"2", 2}, {" 40 ", 40}, {"3600", 3600}}) {
        dir.Write("Orvanel.ini", kGood + "tempo_limite=" + text + "\n");
        EXPECT_EQ(LoadSettings(dir.Path()).timeout, seconds) << text;
    }
}

// Connecting at start-up waits two minutes, or as long as every statement may where that is
// longer; the data module's connection is made with that limit.
TEST(LoadSettings, ConnectingWaitsTwoMinutesOrTheTimeLimitWhereLonger) {
    TempDirectory dir;
    for (const auto& [text, seconds] : {std::pair<std::string, unsigned>{"", 120},
                                        {"2", 120},
                                        {"119", 120},
                                        {"120", 120},
                                        {"121", 121},
                                        {"600", 600},
                                        {"3600", 3600}}) {
        // An empty text leaves the key out altogether, so the statement limit is 15 and the
        // connect limit 120. The two limits part at 120: 119 still gives 120, 121 gives 121.
        dir.Write("Orvanel.ini", kGood + (text.empty() ? "" : "TEMPO_LIMITE=" + text + "\n"));
        const InstallationSettings settings = LoadSettings(dir.Path());
        EXPECT_EQ(ConnectTimeout(settings), seconds) << text;
        // The module is only constructed and OpenDatabase is not called, so the test reads the
        // limits its connection was given and needs no server.
        const DataModule dataModule(settings, dir.Path());
        EXPECT_EQ(dataModule.connection.Settings().connectTimeout, seconds) << text;
        EXPECT_EQ(dataModule.connection.Settings().timeout, settings.timeout) << text;
    }
}

TEST(LoadSettings, ReadsFilesWithAByteOrderMark) {
    const std::string good = SettingsFile("caixa", "#200");
    std::string utf16 = "\xFF\xFE";
    // FF FE marks little-endian UTF-16. The text is pure ASCII, so a zero byte after each
    // character is a full conversion: "A" becomes 41 00.
    for (const char c : good) utf16 += std::string{c, '\0'};
    for (const std::string& content : {"\xEF\xBB\xBF" + good, utf16}) {
        TempDirectory dir;
        dir.Write("Orvanel.ini", content);
        const InstallationSettings settings = LoadSettings(dir.Path());
        EXPECT_EQ(settings.dbUser, "caixa");
        EXPECT_EQ(settings.launchToken, kToken);
        EXPECT_EQ(settings.keys.flagKey, "\xC8");
    }
}

TEST(LoadSettings, TlsIsOffUnlessRequiredWithAnAuthorityFile) {
    TempDirectory dir;
    dir.Write("Orvanel.ini", kGood);
    EXPECT_FALSE(LoadSettings(dir.Path()).tlsRequired);
    // ca.pem does not exist yet at this point, so the load succeeds only because the authority
    // file is not looked at while TLS is off.
    dir.Write("Orvanel.ini", kGood + "TLS_MODO=desligado\nTLS_CA=ca.pem\n");
    EXPECT_FALSE(LoadSettings(dir.Path()).tlsRequired);

    // The file holds just the opening line of a certificate, so loading may require that it exists
    // but not that it parses.
    const std::string authority = dir.Write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    for (const std::string& path : {std::string("ca.pem"), authority}) {
        dir.Write("Orvanel.ini", kGood + "tls_modo=Exigido\ntls_ca=" + path + "\n");
        const InstallationSettings settings = LoadSettings(dir.Path());
        EXPECT_TRUE(settings.tlsRequired) << path;
        EXPECT_EQ(settings.tlsCaFile, authority) << path;  // relative to the settings' directory
    }
}

TEST(LoadSettings, ListsEveryFaultAtOnce) {
    TempDirectory dir;
    // Two unrelated faults, a missing password and a code that is not a number; a loader that
    // stopped at the first would name only one of them.
    dir.Write("Orvanel.ini", Replaced(Without(kGood, "DB_SENHA"), "CHAVE_FLAG", "#x"));
    try {
        LoadSettings(dir.Path());
        FAIL() << "no SettingsError";
    } catch (const SettingsError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("DB_SENHA"), std::string::npos) << message;
        EXPECT_NE(message.find("CHAVE_FLAG"), std::string::npos) << message;
    }
}

TEST(LoadSettings, HistoryIsOnOnlyWhenAskedFor) {
    // Absent, empty and N all mean off, in either letter case. Any other word is no silent "off":
    // SIM is among the fault cases.
    const std::pair<const char*, bool> cases[] = {{"", false},
                                                  {"HISTORICO=\n", false},
                                                  {"HISTORICO=N\n", false},
                                                  {"HISTORICO=n\n", false},
                                                  {"HISTORICO=S\n", true},
                                                  {"historico=s\n", true}};
    TempDirectory dir;
    for (const auto& [line, on] : cases) {
        dir.Write("Orvanel.ini", kGood + line);
        EXPECT_EQ(LoadSettings(dir.Path()).keepHistory, on) << line;
    }
}

// An expected nullopt means that the text is refused.
struct FlagCase {
    const char* text;
    std::optional<std::string> expected;
};

// A lone "#" is the character itself; followed by digits it starts a decimal code, so "#35" gives
// "#" again. One to three digits are taken, which lets "#065" through as "A" and refuses "#0065".
// Zero, signs and values above 255 are refused.
TEST(ParseFlagKey, OneCharacterOrHashAndByteCode) {
    const FlagCase cases[] = {{"A", "A"},
                              {"#", "#"},
                              {"#35", "#"},
                              {"#1", "\x01"},
                              {"#255", "\xFF"},
                              {"#065", "A"},
                              {"#0", std::nullopt},
                              {"#256", std::nullopt},
                              {"#-1", std::nullopt},
                              {"#+5", std::nullopt},
                              {"#1a", std::nullopt},
                              {"AB", std::nullopt},
                              {"", std::nullopt},
                              {"#0065", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseFlagKey(c.text), c.expected) << c.text;
}

TEST(ParseNodeList, HostAndPortSeparatedByCommas) {
    using Nodes = std::vector<ServerAddress>;
    EXPECT_EQ(ParseNodeList("10.0.0.2:3307"), (Nodes{{"10.0.0.2", 3307}}));
    // Blanks around an entry are dropped, and a host without a port gets 3306.
    EXPECT_EQ(ParseNodeList(" loja2 , 10.0.0.3:3308 "),
              (Nodes{{"loja2", 3306}, {"10.0.0.3", 3308}}));
    // One bad entry refuses the whole list, as "loja2," shows with its empty second entry. Ports
    // run from 1 to 65535, a colon must be followed by a port, and a blank inside a host name is
    // not allowed.
    for (const char* bad : {"", "loja2,", ":3306", "loja2:", "loja2:0", "loja2:65536", "loja2:33o6",
                            "loja 2:3306", "a:b:3306", "loja2;loja3"}) {
        EXPECT_EQ(ParseNodeList(bad), std::nullopt) << bad;
    }
}

TEST(LoadSettings, OtherClusterNodesAreOptional) {
    TempDirectory dir;
    dir.Write("Orvanel.ini", kGood);
    // An absent key gives an empty list, although ParseNodeList refuses an empty text.
    EXPECT_TRUE(LoadSettings(dir.Path()).otherNodes.empty());
    dir.Write("Orvanel.ini", kGood + "NOS_CLUSTER=loja2:3307,loja3\n");
    EXPECT_EQ(LoadSettings(dir.Path()).otherNodes,
              (std::vector<ServerAddress>{{"loja2", 3307}, {"loja3", 3306}}));
}

TEST(ConfigDirectory, EnvironmentFirstThenExecutableDirectory) {
    // The environment belongs to the whole process, so the variable is unset again before the last
    // check; otherwise it would carry over into tests that run later.
    ASSERT_EQ(setenv("ORVANEL_CONFIG_DIR", "/etc/orvanel", 1), 0);
    EXPECT_EQ(ConfigDirectory("/opt/orvanel/bin/"), "/etc/orvanel/");
    // Set but empty counts as not set, so the executable's directory is used. The result ends in
    // one slash whether or not the input had it, ready for a file name to be appended.
    ASSERT_EQ(setenv("ORVANEL_CONFIG_DIR", "", 1), 0);
    EXPECT_EQ(ConfigDirectory("/opt/orvanel/bin/"), "/opt/orvanel/bin/");
    ASSERT_EQ(unsetenv("ORVANEL_CONFIG_DIR"), 0);
    EXPECT_EQ(ConfigDirectory("/opt/orvanel/bin"), "/opt/orvanel/bin/");
}

}  // namespace
}  // namespace orvanel::data::test
