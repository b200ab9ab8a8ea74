// A profile's flags beside an account's: the differences the bar counts and the report lists,
// the cascade a profile is kept in, and what re-applying a changed profile gives an account with
// and without its exceptions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/ProfileRights.h"
#include "rights/Catalogue.h"

namespace orvanel::accounts::test {
namespace {

constexpr std::size_t kCli = 0;   // "Clientes", 5 flags
constexpr std::size_t kCai = 17;  // "Caixa", 5 flags
constexpr std::size_t kUti = 23;  // "Utilitários", 6 flags, no access box

PlainRights With(std::initializer_list<std::pair<std::size_t, const char*>> modules) {
    PlainRights plain = NoRights();
    for (const auto& [m, text] : modules) plain[m] = text;
    return plain;
}

TEST(ProfileRights, TheCatalogueIndexesUsedHereAreTheModulesMeant) {
    EXPECT_EQ(rights::Catalogue()[kCli].column, "CLI");
    EXPECT_EQ(rights::Catalogue()[kCai].column, "CAI");
    EXPECT_EQ(rights::Catalogue()[kUti].column, "UTI");
}

TEST(ProfileRights, DifferencesOfAccountsFromTheirProfile) {
    struct Case {
        const char* name;
        PlainRights profile;
        PlainRights account;
        std::vector<FlagDifference> expected;
    };
    const PlainRights cashier = With({{kCai, "SSSNS"}, {kUti, "NSNNNN"}});
    const Case cases[] = {
        {"the same", cashier, cashier, {}},
        {"one granted beyond",
         cashier,
         With({{kCai, "SSSSS"}, {kUti, "NSNNNN"}}),
         {{kCai, 4, true}}},
        {"one refused", cashier, With({{kCai, "SSSNS"}}), {{kUti, 2, false}}},
        {"several, in catalogue order",
         cashier,
         With({{kCli, "SNNNS"}, {kCai, "SNSNS"}}),
         {{kCli, 1, true}, {kCli, 5, true}, {kCai, 2, false}, {kUti, 2, false}}},
        // Stored by another program: short strings and other letters read as refused, and
        // what stands beyond the module's flags is no difference.
        {"short and odd strings",
         cashier,
         With({{kCai, "SSs"}, {kUti, "NSNNNNSS"}}),
         {{kCai, 3, false}, {kCai, 5, false}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Differences(c.profile, c.account), c.expected) << c.name;
    }
}

TEST(ProfileRights, ReapplyingKeepsOrOverwritesTheAccountsExceptions) {
    const PlainRights before = With({{kCai, "SSSNS"}});
    const PlainRights after = With({{kCai, "SSNNS"}, {kUti, "SNNNNN"}});
    // This account was granted "Exclusão" of the cash desk as an exception.
    const PlainRights exception = With({{kCai, "SSSSS"}});
    EXPECT_EQ(Reapplied(before, after, exception, true), With({{kCai, "SSNSS"}, {kUti, "SNNNNN"}}));
    EXPECT_EQ(Reapplied(before, after, exception, false), after);
    // An account that followed the profile simply follows it again.
    EXPECT_EQ(Reapplied(before, after, before, true), after);
}

TEST(ProfileRights, TheCascadeRefusesAModuleWhoseAccessIsRefusedButNeverTheUtilities) {
    const PlainRights plain = With({{kCli, "NSSNS"}, {kCai, "SNSNS"}, {kUti, "NSSNNS"}});
    EXPECT_EQ(Cascaded(plain), With({{kCai, "SNSNS"}, {kUti, "NSSNNS"}}));
}

TEST(ProfileRights, StoredAndReadBackWithTheKeys) {
    const rights::Keys keys{"12/34", "K"};
    const PlainRights plain = With({{kCli, "SNNNS"}, {kUti, "NSNNNS"}});
    const auto stored = StoredRights(plain, keys);
    EXPECT_NE(stored[kCli], plain[kCli]);
    EXPECT_EQ(PlainOf(stored, keys), plain);
}

}  // namespace
}  // namespace orvanel::accounts::test
