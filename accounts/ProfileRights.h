// A profile's permissions as plain strings, and how an account's differ from them: what the
// bar counts, what the report lists, and what re-applying a changed profile writes.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "accounts/AccountBatch.h"
#include "rights/Scrambler.h"

namespace orvanel::accounts {

// The 24 plain strings of a profile or an account, in catalogue order.
using PlainRights = std::array<std::string, kRightsColumns>;

// Every flag refused.
PlainRights NoRights();

// The strings as a profile keeps them: exactly n flags "S" or "N" per module, read by the
// reading rule (only an exact "S" is granted; a missing position is refused).
PlainRights Normalized(std::span<const std::string> plain);

// The strings with the editor's access cascade applied: a module whose access is refused has
// every other flag refused too. The utilities have no access flag and stay as they are.
PlainRights Cascaded(const PlainRights& plain);

// The 24 stored (scrambled) strings of plain ones.
std::array<std::string, kRightsColumns> StoredRights(const PlainRights& plain,
                                                     const rights::Keys& keys);
// The plain strings of 24 stored ones.
PlainRights PlainOf(std::span<const std::string> stored, const rights::Keys& keys);

// A flag where an account differs from its profile: the account holds it granted (the profile
// refuses it) or refused (the profile grants it).
struct FlagDifference {
    std::size_t module = 0;  // index into the catalogue
    int position = 0;        // from 1
    bool granted = false;    // in the account
    bool operator==(const FlagDifference&) const = default;
};

// The flags of the catalogue where the account's plain strings differ from the profile's, in
// catalogue order.
std::vector<FlagDifference> Differences(const PlainRights& profile, const PlainRights& account);

// What an account is to hold when its profile changes from `before` to `after`: the new
// profile, with the account's own exceptions to the old one kept when asked.
PlainRights Reapplied(const PlainRights& before, const PlainRights& after,
                      const PlainRights& account, bool keepExceptions);

// An account that follows a profile, as the window holds it: key, login, its plain strings and
// what was read of it (for the batch's guard).
struct FollowerAccount {
    std::string key;
    std::string login;
    PlainRights plain;
    AccountValues read;
};

// Re-applying a profile changed from `before` to `after` to the accounts that follow it: the
// batch of those that change, and the logins of those that carry exceptions to the old profile.
struct ReapplyPlan {
    std::vector<BatchAccount> batch;
    std::vector<std::string> withExceptions;
};
ReapplyPlan PlanReapply(const PlainRights& before, const PlainRights& after,
                        std::span<const FollowerAccount> followers, bool keepExceptions,
                        const rights::Keys& keys);

}  // namespace orvanel::accounts
