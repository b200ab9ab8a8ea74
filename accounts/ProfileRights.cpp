#include "accounts/ProfileRights.h"

#include "rights/Catalogue.h"

namespace orvanel::accounts {
namespace {

constexpr char kGranted = 'S';
constexpr char kRefused = 'N';

// Calls visit(module index, position, granted in a, granted in b) for every flag.
template <typename Visit>
void EachFlag(const PlainRights& a, const PlainRights& b, Visit visit) {
    std::size_t m = 0;
    for (const rights::Module& module : rights::Catalogue()) {
        for (int p = 1; p <= module.n; ++p) {
            visit(m, p, rights::FlagIsSet(a[m], p), rights::FlagIsSet(b[m], p));
        }
        ++m;
    }
}

}  // namespace

PlainRights NoRights() {
    PlainRights plain;
    std::size_t m = 0;
    for (const rights::Module& module : rights::Catalogue()) {
        plain[m++] = std::string(static_cast<std::size_t>(module.n), kRefused);
    }
    return plain;
}

PlainRights Normalized(std::span<const std::string> plain) {
    PlainRights normal = NoRights();
    std::size_t m = 0;
    for (const rights::Module& module : rights::Catalogue()) {
        for (int p = 1; p <= module.n; ++p) {
            if (m < plain.size() && rights::FlagIsSet(plain[m], p)) {
                normal[m][static_cast<std::size_t>(p - 1)] = kGranted;
            }
        }
        ++m;
    }
    return normal;
}

PlainRights Cascaded(const PlainRights& plain) {
    PlainRights cascaded = Normalized(plain);
    std::size_t m = 0;
    for (const rights::Module& module : rights::Catalogue()) {
        if (module.hasAccessBox && !rights::FlagIsSet(cascaded[m], 1)) {
            cascaded[m].assign(static_cast<std::size_t>(module.n), kRefused);
        }
        ++m;
    }
    return cascaded;
}

std::array<std::string, kRightsColumns> StoredRights(const PlainRights& plain,
                                                     const rights::Keys& keys) {
    std::array<std::string, kRightsColumns> stored;
    std::size_t m = 0;
    for (const rights::Module& module : rights::Catalogue()) {
        std::array<bool, rights::kMaxFlags> checked{};
        for (int p = 1; p <= module.n; ++p) {
            checked[static_cast<std::size_t>(p - 1)] = rights::FlagIsSet(plain[m], p);
        }
        stored[m++] = rights::EncodeModule(module, checked, keys);
    }
    return stored;
}

PlainRights PlainOf(std::span<const std::string> stored, const rights::Keys& keys) {
    PlainRights plain;
    for (std::size_t m = 0; m < plain.size() && m < stored.size(); ++m) {
        plain[m] = rights::DecodeColumn(stored[m], keys);
    }
    return plain;
}

std::vector<FlagDifference> Differences(const PlainRights& profile, const PlainRights& account) {
    std::vector<FlagDifference> differences;
    EachFlag(profile, account, [&](std::size_t m, int p, bool inProfile, bool inAccount) {
        if (inProfile != inAccount) differences.push_back({m, p, inAccount});
    });
    return differences;
}

PlainRights Reapplied(const PlainRights& before, const PlainRights& after,
                      const PlainRights& account, bool keepExceptions) {
    PlainRights target = Normalized(after);
    if (!keepExceptions) return target;
    EachFlag(before, account, [&](std::size_t m, int p, bool inOld, bool inAccount) {
        if (inOld != inAccount) {
            target[m][static_cast<std::size_t>(p - 1)] = inAccount ? kGranted : kRefused;
        }
    });
    return target;
}

ReapplyPlan PlanReapply(const PlainRights& before, const PlainRights& after,
                        std::span<const FollowerAccount> followers, bool keepExceptions,
                        const rights::Keys& keys) {
    ReapplyPlan plan;
    for (const FollowerAccount& account : followers) {
        const PlainRights held = Normalized(account.plain);
        if (!Differences(before, held).empty()) plan.withExceptions.push_back(account.login);
        const PlainRights target = Reapplied(before, after, held, keepExceptions);
        if (target == held) continue;
        plan.batch.push_back({account.key, account.read, StoredRights(target, keys)});
    }
    return plan;
}

}  // namespace orvanel::accounts
