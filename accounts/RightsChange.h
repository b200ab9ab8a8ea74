// Permissions granted and refused to many accounts at once, and two accounts' permissions side by
// side. Works on the 24 stored strings of an account, in catalogue order, without a server.
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rights/Catalogue.h"
#include "rights/Scrambler.h"

namespace orvanel::accounts {

inline constexpr std::size_t kRightStringColumns = 24;

// An account's 24 stored permission strings, CLI first, UTI last.
using RightStrings = std::array<std::string, kRightStringColumns>;

// One flag: the module's index in the catalogue and the position counted from 1.
struct FlagRef {
    std::size_t module = 0;
    int position = 1;
    auto operator<=>(const FlagRef&) const = default;
};

// What a bulk change does. A flag both granted and refused is refused; refusing a module's
// "Acesso" refuses every flag of that module, as clearing the access box does in the editor.
struct RightsChange {
    std::set<FlagRef> grants;
    std::set<FlagRef> refusals;
    bool Empty() const { return grants.empty() && refusals.empty(); }
};

// The flags a change sets, each with the value it sets, the cascade applied.
std::vector<std::pair<FlagRef, bool>> EffectiveFlags(const RightsChange& change);

// The strings the account holds after the change. Only the positions the change sets are
// rewritten, flag by flag as the suite writes them; a string shorter than a position it sets is
// filled with refused flags first, and every other byte stays as stored.
RightStrings ApplyRightsChange(const RightStrings& stored, const RightsChange& change,
                               const rights::Keys& keys);

// A stored string with one position set, the rest as stored (filled with refused flags up to it).
std::string WithFlag(std::string stored, int position, bool granted, const rights::Keys& keys);

// One flag that differs between two versions of an account's strings (or two accounts).
struct FlagChange {
    FlagRef flag;
    bool before = false;  // or: held by A
    bool after = false;   // or: held by B
};

// Every flag of the catalogue whose grant differs, in catalogue order.
std::vector<FlagChange> DifferentFlags(const RightStrings& a, const RightStrings& b,
                                       const rights::Keys& keys);

// Two accounts side by side: every flag of every module, and how many each holds alone.
struct FlagPair {
    FlagRef flag;
    bool a = false;
    bool b = false;
};
struct RightsComparison {
    std::vector<FlagPair> flags;  // catalogue order
    int onlyA = 0;
    int onlyB = 0;
};
RightsComparison CompareRights(const RightStrings& a, const RightStrings& b,
                               const rights::Keys& keys);

// "Clientes: Exclusão" (UTF-8), the module's caption without its accelerator mark.
std::string FlagCaption(const FlagRef& flag);

}  // namespace orvanel::accounts
