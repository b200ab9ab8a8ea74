// Permissions granted and refused over an account's stored strings: only the positions the change
// sets are rewritten, refusing "Acesso" refuses the module, a refusal wins over a grant; and two
// accounts compared flag by flag with what each holds alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/RightsChange.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"

namespace orvanel::accounts::test {
namespace {

const rights::Keys kKeys{"12/34", "K"};
constexpr std::size_t kCli = 0;
constexpr std::size_t kChq = 19;
constexpr std::size_t kUti = 23;

std::string Stored(const std::string& plain) { return rights::ScrambleText(plain, kKeys); }

RightStrings Account(std::size_t module, const std::string& plain) {
    RightStrings stored;
    for (std::size_t m = 0; m < stored.size(); ++m) {
        stored[m] = Stored(std::string(static_cast<std::size_t>(rights::Catalogue()[m].n), 'S'));
    }
    stored[module] = Stored(plain);
    return stored;
}

struct ChangeCase {
    const char* name;
    std::size_t module;
    std::string before;  // plain
    std::vector<FlagRef> grants;
    std::vector<FlagRef> refusals;
    std::string after;  // plain
};

class RightsChangeTable : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RightsChangeTable, WritesOnlyThePositionsItSets) {
    const ChangeCase& c = GetParam();
    ASSERT_EQ(rights::Catalogue()[kChq].column, "CHQ");
    RightsChange change;
    change.grants.insert(c.grants.begin(), c.grants.end());
    change.refusals.insert(c.refusals.begin(), c.refusals.end());
    const RightStrings before = Account(c.module, c.before);
    const RightStrings after = ApplyRightsChange(before, change, kKeys);
    EXPECT_EQ(after[c.module], Stored(c.after));
    for (std::size_t m = 0; m < after.size(); ++m) {
        if (m != c.module) {
            EXPECT_EQ(after[m], before[m]) << rights::Catalogue()[m].column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RightsChangeTable,
    ::testing::Values(
        ChangeCase{"ADeletionRefused", kChq, "SSSSS", {}, {{kChq, 4}}, "SSSNS"},
        ChangeCase{"AccessRefusedRefusesTheModule", kChq, "SSNSS", {}, {{kChq, 1}}, "NNNNN"},
        ChangeCase{"AccessRefusedWinsOverAGrantOfTheModule",
                   kChq,
                   "SNNNN",
                   {{kChq, 2}},
                   {{kChq, 1}},
                   "NNNNN"},
        ChangeCase{"ARefusalWinsOverAGrantOfTheSameFlag",
                   kCli,
                   "SSSSS",
                   {{kCli, 3}},
                   {{kCli, 3}},
                   "SSNSS"},
        ChangeCase{"AShortStringIsFilledWithRefusals", kChq, "SN", {{kChq, 5}}, {}, "SNNNS"},
        ChangeCase{"AnEmptyStringGetsItsGrant", kChq, "", {{kChq, 1}}, {}, "S"},
        ChangeCase{
            "BytesBeyondTheModuleStay", kChq, "NNNNNX", {{kChq, 1}, {kChq, 2}}, {}, "SSNNNX"},
        ChangeCase{"AGrantAndARefusalTogether",
                   kCli,
                   "NNNNN",
                   {{kCli, 1}, {kCli, 5}},
                   {{kCli, 2}},
                   "SNNNS"},
        ChangeCase{"TheUtilitiesHaveNoCascade", kUti, "SSSSSS", {}, {{kUti, 1}}, "NSSSSS"},
        ChangeCase{"AnUnreadableFlagIsReplacedWhenSet", kCli, "sNNNs", {{kCli, 1}}, {}, "SNNNs"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CompareRights, CountsWhatEachHoldsAloneAndMarksTheDifferences) {
    RightStrings a = Account(kCli, "SNNNS");
    a[kChq] = Stored("SSNNN");
    RightStrings b = Account(kCli, "SSNNN");
    b[kChq] = Stored("SS");
    const RightsComparison comparison = CompareRights(a, b, kKeys);
    EXPECT_EQ(comparison.onlyA, 1);
    EXPECT_EQ(comparison.onlyB, 1);
    std::size_t flags = 0;
    for (const auto& module : rights::Catalogue()) flags += static_cast<std::size_t>(module.n);
    EXPECT_EQ(comparison.flags.size(), flags);
    const auto differences = DifferentFlags(a, b, kKeys);
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(FlagCaption(differences[0].flag), "Clientes: Inclusão");
    EXPECT_FALSE(differences[0].before);
    EXPECT_TRUE(differences[0].after);
    EXPECT_EQ(FlagCaption(differences[1].flag), "Clientes: Exclusão");
    EXPECT_TRUE(differences[1].before);
    EXPECT_EQ(CompareRights(a, a, kKeys).onlyA + CompareRights(a, a, kKeys).onlyB, 0);
}

}  // namespace
}  // namespace orvanel::accounts::test
