// The report's view "por perfil" on a small fixture: which accounts stand under which profile,
// the differences of each from its profile, the accounts without one apart, the find narrowing
// it, and the view as a spreadsheet file and as a PDF.

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <sstream>
#include <string>
#include <vector>

#include "report/ProfileDocument.h"
#include "report/ProfileDrift.h"
#include "tests/report/ReportFixture.h"

namespace orvanel::report::test {
namespace {

using orvanel::test::kReportKeys;
using orvanel::test::Source;

constexpr std::size_t kCli = 0;
constexpr std::size_t kChq = 19;
constexpr std::size_t kUti = 23;

accounts::Profile Profile(unsigned long long id, const char* name,
                          std::initializer_list<std::pair<std::size_t, const char*>> modules) {
    accounts::Profile profile{id, name, accounts::NoRights()};
    for (const auto& [m, flags] : modules) profile.rights[m] = flags;
    return profile;
}

struct Fixture {
    // Two cashiers (one with an exception both ways), a manager who follows no profile, and a
    // profile nobody follows.
    ReportModel model{
        std::vector<AccountSource>{
            Source("ANA", "ANA PAULA", "CAIXA", {{"CLI", "SNNNN"}, {"UTI", "NSNNNN"}}),
            Source("BETO", "ROBERTO", "CAIXA", {{"CLI", "SSNNN"}, {"CHQ", "SNNNN"}}),
            Source("GER\xCANCIA", "JOS\xC9", "=GER", {{"CLI", "SSSSS"}}),
        },
        kReportKeys};
    ProfileFollowing following{
        {Profile(1, "CAIXA", {{kCli, "SNNNN"}, {kUti, "NSNNNN"}}), Profile(2, "ESTOQUE", {})},
        {0, 0, std::nullopt}};
};

TEST(ProfileDrift, EachProfileItsAccountsAndTheirDifferencesThenTheAccountsWithoutOne) {
    Fixture f;
    const auto groups = DriftGroups(f.model, f.following);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].profile->name, "CAIXA");
    ASSERT_EQ(groups[0].accounts.size(), 2u);
    EXPECT_EQ(groups[0].accounts[0].account, 0u);
    EXPECT_TRUE(groups[0].accounts[0].differences.empty());
    EXPECT_EQ(groups[0].accounts[1].account, 1u);
    // BETO: clients' inclusion and cheques' access granted, cancelling sales refused.
    EXPECT_EQ(groups[0].accounts[1].differences,
              (std::vector<accounts::FlagDifference>{
                  {kCli, 2, true}, {kChq, 1, true}, {kUti, 2, false}}));
    EXPECT_EQ(groups[1].profile->name, "ESTOQUE");
    EXPECT_TRUE(groups[1].accounts.empty());
    EXPECT_EQ(groups[2].profile, nullptr);
    ASSERT_EQ(groups[2].accounts.size(), 1u);
    EXPECT_EQ(groups[2].accounts[0].account, 2u);
    EXPECT_EQ(DriftStateText(groups[0], groups[0].accounts[0]), "segue o perfil");
    EXPECT_EQ(DriftStateText(groups[0], groups[0].accounts[1]),
              "3 diferen\xC3\xA7"
              "as");
    EXPECT_EQ(DriftStateText(groups[2], groups[2].accounts[0]), "");
}

TEST(ProfileDrift, TheFindNarrowsTheView) {
    Fixture f;
    f.model.SetFind("roberto");
    const auto groups = DriftGroups(f.model, f.following);
    ASSERT_EQ(groups.size(), 2u);  // no account without a profile is shown
    ASSERT_EQ(groups[0].accounts.size(), 1u);
    EXPECT_EQ(groups[0].accounts[0].account, 1u);
}

TEST(ProfileDrift, TheSpreadsheetHasARowPerDifference) {
    Fixture f;
    std::ostringstream out;
    WriteDriftCsv(f.model, DriftGroups(f.model, f.following), out);
    EXPECT_EQ(out.str(),
              "\xEF\xBB\xBFPerfil;Login;Funcion\xC3\xA1rio;Setor;Permiss\xC3\xA3o;Na conta\r\n"
              "CAIXA;ANA;ANA PAULA;CAIXA;;segue o perfil\r\n"
              "CAIXA;BETO;ROBERTO;CAIXA;Clientes: Inclus\xC3\xA3o;concedida\r\n"
              "CAIXA;BETO;ROBERTO;CAIXA;Cheques: Acesso;concedida\r\n"
              "CAIXA;BETO;ROBERTO;CAIXA;Utilit\xC3\xA1rios: Cancelamento de Vendas;recusada\r\n"
              "(sem perfil);GER\xC3\x8ANCIA;JOS\xC3\x89;'=GER;;\r\n");
}

TEST(ProfileDrift, ThePdfIsWrittenWholeWithItsPages) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Fixture f;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("perfis.pdf"));
    const int pages = SaveDriftPdf(f.model, DriftGroups(f.model, f.following),
                                   {QStringLiteral("Ótica"), QStringLiteral("GERENTE"), {}}, path);
    EXPECT_EQ(pages, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

}  // namespace
}  // namespace orvanel::report::test
