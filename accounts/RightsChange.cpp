#include "accounts/RightsChange.h"

#include <map>

namespace orvanel::accounts {
namespace {

const rights::Module& ModuleAt(std::size_t index) { return rights::Catalogue()[index]; }

}  // namespace

std::vector<std::pair<FlagRef, bool>> EffectiveFlags(const RightsChange& change) {
    std::map<FlagRef, bool> set;
    for (const FlagRef& flag : change.grants) set[flag] = true;
    for (const FlagRef& flag : change.refusals) {
        const rights::Module& module = ModuleAt(flag.module);
        if (module.hasAccessBox && flag.position == 1) {
            for (int p = 1; p <= module.n; ++p) set[{flag.module, p}] = false;
        } else {
            set[flag] = false;
        }
    }
    return {set.begin(), set.end()};
}

RightStrings ApplyRightsChange(const RightStrings& stored, const RightsChange& change,
                               const rights::Keys& keys) {
    RightStrings result = stored;
    for (const auto& [flag, granted] : EffectiveFlags(change)) {
        result[flag.module] =
            WithFlag(std::move(result[flag.module]), flag.position, granted, keys);
    }
    return result;
}

std::string WithFlag(std::string stored, int position, bool granted, const rights::Keys& keys) {
    const std::string refused = rights::FlagFromCheckBox(false, keys);
    const auto index = static_cast<std::size_t>(position - 1);
    while (stored.size() <= index) stored += refused;
    // One byte per flag: the scrambler works character by character with a one-byte key.
    stored.replace(index, 1, rights::FlagFromCheckBox(granted, keys));
    return stored;
}

std::vector<FlagChange> DifferentFlags(const RightStrings& a, const RightStrings& b,
                                       const rights::Keys& keys) {
    std::vector<FlagChange> differences;
    for (const FlagPair& pair : CompareRights(a, b, keys).flags) {
        if (pair.a != pair.b) differences.push_back({pair.flag, pair.a, pair.b});
    }
    return differences;
}

RightsComparison CompareRights(const RightStrings& a, const RightStrings& b,
                               const rights::Keys& keys) {
    RightsComparison comparison;
    const auto catalogue = rights::Catalogue();
    for (std::size_t m = 0; m < catalogue.size(); ++m) {
        const std::string plainA = rights::DecodeColumn(a[m], keys);
        const std::string plainB = rights::DecodeColumn(b[m], keys);
        for (int p = 1; p <= catalogue[m].n; ++p) {
            const FlagPair pair{{m, p}, rights::FlagIsSet(plainA, p), rights::FlagIsSet(plainB, p)};
            if (pair.a && !pair.b) ++comparison.onlyA;
            if (pair.b && !pair.a) ++comparison.onlyB;
            comparison.flags.push_back(pair);
        }
    }
    return comparison;
}

std::string FlagCaption(const FlagRef& flag) {
    const rights::Module& module = ModuleAt(flag.module);
    return rights::ModuleCaption(module) + ": " +
           std::string(module.flags[static_cast<std::size_t>(flag.position - 1)].caption);
}

}  // namespace orvanel::accounts
