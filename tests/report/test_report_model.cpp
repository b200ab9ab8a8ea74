// Who holds what: the report model decoded from stored strings, its two views and its find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/ReportModel.h"
#include "tests/report/ReportFixture.h"

using orvanel::report::HeldModule;
using orvanel::report::ModuleCaption;
using orvanel::report::Permissions;
using orvanel::report::ReportModel;
using orvanel::test::kReportKeys;
using orvanel::test::SmallCompany;

namespace {

constexpr std::uint32_t kAna = 0, kJose = 1, kBeto = 2;

// Index into Permissions() of a column's position.
std::size_t PermissionOf(std::string_view column, int position) {
    const auto permissions = Permissions();
    for (std::size_t k = 0; k < permissions.size(); ++k) {
        if (permissions[k].Module().column == column && permissions[k].position == position)
            return k;
    }
    throw std::out_of_range(std::string(column));
}

std::vector<std::uint32_t> Holders(const ReportModel& model, std::string_view column,
                                   int position) {
    return model.Holders(PermissionOf(column, position));
}

std::size_t ModuleIndex(std::string_view column) {
    return Permissions()[PermissionOf(column, 1)].module;
}

using Ids = std::vector<std::uint32_t>;

}  // namespace

TEST(ReportModel, EveryPermissionOfTheCatalogueOnce) {
    const auto permissions = Permissions();
    ASSERT_EQ(permissions.size(), 103U);
    EXPECT_EQ(permissions.front().Caption(), "Acesso");
    EXPECT_EQ(permissions.front().Module().column, "CLI");
    // Clients' "Exclusão" is stored at position 5 and listed there.
    EXPECT_EQ(permissions[4].Caption(), "Exclus\xC3\xA3o");
    EXPECT_EQ(permissions.back().Caption(), "Troca de Produtos");
    EXPECT_EQ(permissions.back().position, 6);
}

TEST(ReportModel, HoldersByPermissionFollowTheReadingRule) {
    const auto company = SmallCompany();
    const ReportModel model(company, kReportKeys);
    EXPECT_EQ(Holders(model, "CLI", 1), Ids{kAna});  // José's lower-case "s" is refused
    EXPECT_EQ(Holders(model, "CLI", 5), Ids{kAna});
    EXPECT_EQ(Holders(model, "CHQ", 1), Ids{kAna});
    EXPECT_EQ(Holders(model, "CHQ", 2), (Ids{kAna, kJose}));
    EXPECT_EQ(Holders(model, "CHQ", 3), Ids{});  // missing from Ana's short string
    EXPECT_EQ(Holders(model, "CHQ", 4), Ids{kJose});
    EXPECT_EQ(Holders(model, "UTI", 5), Ids{});
    EXPECT_EQ(Holders(model, "UTI", 6), Ids{kAna});
    EXPECT_EQ(Holders(model, "FOR_", 1), Ids{});  // empty column: all refused
    EXPECT_EQ(model.CountText(PermissionOf("CHQ", 2)), "2 de 3 contas");
    EXPECT_EQ(model.CountText(PermissionOf("CHQ", 3)), "0 de 3 contas");
}

TEST(ReportModel, RefusedAccessWithOtherFlagsIsMarkedAsStored) {
    const auto company = SmallCompany();
    const ReportModel model(company, kReportKeys);
    const auto& jose = model.Account(kJose);
    EXPECT_TRUE(jose.refusedAccessWithRights.test(ModuleIndex("CHQ")));
    EXPECT_EQ(jose.refusedAccessWithRights.count(), 1U);
    EXPECT_TRUE(model.Account(kAna).refusedAccessWithRights.none());
    // The utilities have no access flag, so refusing their first one marks nothing.
    EXPECT_FALSE(model.Account(kAna).refusedAccessWithRights.test(ModuleIndex("UTI")));
}

TEST(ReportModel, ByAccountListsOnlyModulesWithGrantedFlags) {
    const auto company = SmallCompany();
    const ReportModel model(company, kReportKeys);
    const auto ana = model.HeldModules(kAna);
    ASSERT_EQ(ana.size(), 3U);
    EXPECT_EQ(ana[0].module, ModuleIndex("CLI"));
    EXPECT_EQ(ana[0].positions, 0b11111);
    EXPECT_EQ(ana[1].module, ModuleIndex("CHQ"));
    EXPECT_EQ(ana[1].positions, 0b00011);
    EXPECT_EQ(ana[2].module, ModuleIndex("UTI"));
    EXPECT_EQ(ana[2].positions, 0b100000);
    const auto jose = model.HeldModules(kJose);
    ASSERT_EQ(jose.size(), 1U);
    EXPECT_EQ(jose[0].positions, 0b01010);
    EXPECT_TRUE(model.HeldModules(kBeto).empty());
}

TEST(ReportModel, FindNarrowsBothViewsByLoginOrEmployee) {
    const auto company = SmallCompany();
    ReportModel model(company, kReportKeys);
    struct Case {
        const char* find;
        Ids shown;
    } cases[] = {
        {"", {kAna, kJose, kBeto}},
        {"jose", {kJose}},     // accents and case ignored
        {"SILVA", {kJose}},    // the employee's name
        {"souza", {kAna}},     // the employee's name only
        {"a", {kAna, kJose}},  // not in BETO, whose employee is empty
        {"xyz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        model.SetFind(c.find);
        EXPECT_EQ(model.Shown(), c.shown);
        // The views count and list only the accounts shown.
        for (std::size_t k = 0; k < Permissions().size(); ++k) {
            for (const std::uint32_t holder : model.Holders(k)) {
                EXPECT_NE(std::find(c.shown.begin(), c.shown.end(), holder), c.shown.end());
            }
        }
    }
    model.SetFind("jos\xE9");
    EXPECT_EQ(model.CountText(PermissionOf("CHQ", 2)), "1 de 1 conta");
    ASSERT_EQ(model.HeldModules(0).size(), 1U);  // row 0 is now José
    EXPECT_EQ(model.HeldModules(0)[0].positions, 0b01010);
}

TEST(ReportModel, ModuleCaptionsWithoutTheAcceleratorMark) {
    EXPECT_EQ(ModuleCaption(orvanel::rights::Catalogue()[1]), "Fornecedores");
    EXPECT_EQ(ModuleCaption(orvanel::rights::Catalogue()[0]), "Clientes");
}

// The grid's figures: how many of the accounts shown hold each permission, how many permissions
// each account holds, narrowed with the find.
TEST(ReportModel, GridTotalsByPermissionAndByAccount) {
    const auto company = SmallCompany();
    ReportModel model(company, kReportKeys);
    struct Case {
        const char* find;
        std::size_t chequeInclusion;  // CHQ position 2
        std::size_t chequeAccess;     // CHQ position 1
        std::size_t clientDeletion;   // CLI position 5
    } cases[] = {{"", 2, 1, 1}, {"jose", 1, 0, 0}, {"ana", 1, 1, 1}, {"xyz", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        model.SetFind(c.find);
        EXPECT_EQ(model.HolderCount(PermissionOf("CHQ", 2)), c.chequeInclusion);
        EXPECT_EQ(model.HolderCount(PermissionOf("CHQ", 1)), c.chequeAccess);
        EXPECT_EQ(model.HolderCount(PermissionOf("CLI", 5)), c.clientDeletion);
        for (std::size_t k = 0; k < Permissions().size(); ++k) {
            EXPECT_EQ(model.HolderCount(k), model.Holders(k).size());
        }
    }
    // Ana: 5 clients, 2 cheques, 1 utility; José: 2 cheques; Beto nothing.
    EXPECT_EQ(model.GrantedCount(kAna), 8U);
    EXPECT_EQ(model.GrantedCount(kJose), 2U);
    EXPECT_EQ(model.GrantedCount(kBeto), 0U);
}

TEST(ReportModel, GridSortsByAnyColumnAndKeepsTheSortThroughTheFind) {
    using orvanel::report::kGridEmployee;
    using orvanel::report::kGridFirst;
    using orvanel::report::kGridLogin;
    using orvanel::report::kGridSector;
    using orvanel::report::kGridTotal;
    const auto company = SmallCompany();
    ReportModel model(company, kReportKeys);
    EXPECT_FALSE(model.Sorted());
    EXPECT_EQ(model.Rows(), (Ids{kAna, kJose, kBeto}));
    struct Case {
        std::size_t column;
        bool descending;
        Ids rows;
    } cases[] = {
        {kGridLogin, false, {kAna, kBeto, kJose}},  // Portuguese order: "JOSÉ" after "BETO"
        {kGridLogin, true, {kJose, kBeto, kAna}},
        {kGridEmployee, false, {kBeto, kAna, kJose}},  // an empty name first
        {kGridSector, false, {kBeto, kAna, kJose}},    // "=1+1", "CAIXA", "GERÊNCIA; LOJA 2"
        {kGridTotal, false, {kAna, kJose, kBeto}},     // more first
        {kGridTotal, true, {kBeto, kJose, kAna}},
        // Cheques' inclusion: Ana and José hold it, in the order given; then Beto.
        {kGridFirst + PermissionOf("CHQ", 2), false, {kAna, kJose, kBeto}},
        {kGridFirst + PermissionOf("CHQ", 2), true, {kBeto, kAna, kJose}},
        {kGridFirst + PermissionOf("CHQ", 4), false, {kJose, kAna, kBeto}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << (c.descending ? " desc" : " asc"));
        model.SortBy(c.column, c.descending);
        EXPECT_TRUE(model.Sorted());
        EXPECT_EQ(model.Rows(), c.rows);
        // The find narrows the sorted rows and keeps their order; the other views keep theirs.
        model.SetFind("a");
        Ids narrowed;
        for (const std::uint32_t row : c.rows) {
            if (row != kBeto) narrowed.push_back(row);
        }
        EXPECT_EQ(model.Rows(), narrowed);
        EXPECT_EQ(model.Shown(), (Ids{kAna, kJose}));
        model.SetFind("");
    }
    model.Unsort();
    EXPECT_EQ(model.Rows(), (Ids{kAna, kJose, kBeto}));
}
