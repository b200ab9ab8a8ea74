#include "report/ReportModel.h"

#include <algorithm>
#include <bit>

namespace orvanel::report {

namespace {

std::array<Permission, kPermissionCount> MakePermissions() {
    std::array<Permission, kPermissionCount> permissions{};
    std::size_t next = 0;
    const auto modules = rights::Catalogue();
    for (std::size_t m = 0; m < modules.size(); ++m) {
        for (int p = 1; p <= modules[m].n; ++p) permissions.at(next++) = {m, p};
    }
    return permissions;
}

const std::array<Permission, kPermissionCount> kPermissions = MakePermissions();

// Index into Permissions() of each module's first position.
std::array<std::size_t, kModuleCount> MakeFirstPermission() {
    std::array<std::size_t, kModuleCount> first{};
    for (std::size_t i = kPermissions.size(); i-- > 0;) first[kPermissions[i].module] = i;
    return first;
}

const std::array<std::size_t, kModuleCount> kFirstPermission = MakeFirstPermission();

std::array<std::uint64_t, 2> Words(const std::bitset<kPermissionCount>& granted) {
    std::array<std::uint64_t, 2> words{};
    for (std::size_t k = 0; k < kPermissionCount; ++k) {
        if (granted.test(k)) words[k / 64] |= std::uint64_t{1} << (k % 64);
    }
    return words;
}

}  // namespace

std::string_view Permission::Caption() const {
    return Module().flags[static_cast<std::size_t>(position - 1)].caption;
}

std::span<const Permission> Permissions() { return kPermissions; }

std::size_t FirstPermission(std::size_t module) { return kFirstPermission[module]; }

void HeldModuleList::Add(std::uint8_t module, int position) {
    if (size_ == 0 || modules_[size_ - 1].module != module) modules_[size_++] = {module, 0};
    modules_[size_ - 1].positions |= static_cast<std::uint8_t>(1U << (position - 1));
}

ReportModel::ReportModel(std::span<const AccountSource> accounts, const rights::Keys& keys,
                         const Progress& progress)
    : ReportModel(
          accounts.size(),
          [accounts](std::size_t i) {
              const AccountSource& source = accounts[i];
              AccountView view{source.key, source.login, source.employee, source.sector, {}, {},
                               {}};
              for (std::size_t m = 0; m < kModuleCount; ++m) view.stored[m] = source.stored[m];
              return view;
          },
          keys, data::TextFolding(), progress) {}

ReportModel::ReportModel(std::size_t count, const AccountReader& read, const rights::Keys& keys,
                         data::TextFolding folding, const Progress& progress)
    : folding_(std::move(folding)) {
    accounts_.reserve(count);
    words_.reserve(count);
    const auto modules = rights::Catalogue();
    for (std::size_t i = 0; i < count; ++i) {
        if (progress && (accounts_.size() % kProgressEvery) == 0 &&
            !progress(accounts_.size(), count)) {
            return;
        }
        const AccountView source = read(i);
        ReportAccount account{
            std::string(source.key),
            std::string(source.login),
            std::string(source.employee),
            std::string(source.sector),
            {},
            {},
            source.foldedLogin ? std::string(*source.foldedLogin) : folding_.Fold(source.login),
            source.foldedEmployee ? std::string(*source.foldedEmployee)
                                  : folding_.Fold(source.employee)};
        for (std::size_t m = 0; m < modules.size(); ++m) {
            const std::string plain = rights::DecodeColumn(source.stored[m], keys);
            bool otherGranted = false;
            for (int p = 1; p <= modules[m].n; ++p) {
                if (!rights::FlagIsSet(plain, p)) continue;
                account.granted.set(kFirstPermission[m] + static_cast<std::size_t>(p - 1));
                otherGranted = otherGranted || p > 1;
            }
            if (modules[m].hasAccessBox && otherGranted && !rights::FlagIsSet(plain, 1)) {
                account.refusedAccessWithRights.set(m);
            }
        }
        words_.push_back(Words(account.granted));
        accounts_.push_back(std::move(account));
    }
    Rebuild();
    if (progress) progress(count, count);
}

void ReportModel::SetFind(std::string_view windows1252) {
    find_ = std::string(windows1252);
    Rebuild();
}

void ReportModel::Rebuild() {
    const std::string needle = folding_.Fold(find_);
    shown_.clear();
    isShown_.assign(accounts_.size(), 0);
    counts_.fill(0);
    holdersMade_.reset();
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        const ReportAccount& a = accounts_[i];
        if (!needle.empty() && a.foldedLogin.find(needle) == std::string::npos &&
            a.foldedEmployee.find(needle) == std::string::npos) {
            continue;
        }
        shown_.push_back(static_cast<std::uint32_t>(i));
        isShown_[i] = 1;
        // A keystroke of the find counts every shown account's flags: a word at a time.
        for (std::size_t w = 0; w < 2; ++w) {
            for (std::uint64_t bits = words_[i][w]; bits != 0; bits &= bits - 1) {
                ++counts_[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
            }
        }
    }
    if (!Sorted()) return;
    rows_.clear();
    rows_.reserve(shown_.size());
    for (const std::uint32_t index : sortedAll_) {
        if (isShown_[index] != 0) rows_.push_back(index);
    }
}

const std::vector<std::uint32_t>& ReportModel::Holders(std::size_t permission) const {
    std::vector<std::uint32_t>& holders = holders_[permission];
    if (!holdersMade_.test(permission)) {
        holders.clear();
        holders.reserve(counts_[permission]);
        for (const std::uint32_t index : shown_) {
            if (accounts_[index].granted.test(permission)) holders.push_back(index);
        }
        holdersMade_.set(permission);
    }
    return holders;
}

std::string ReportModel::CountText(std::size_t permission) const {
    const std::size_t total = shown_.size();
    return std::to_string(counts_[permission]) + " de " + std::to_string(total) +
           (total == 1 ? " conta" : " contas");
}

HeldModuleList ReportModel::HeldModulesOf(std::uint32_t account) const {
    HeldModuleList held;
    const auto& granted = accounts_[account].granted;
    for (std::size_t k = 0; k < kPermissionCount; ++k) {
        if (!granted.test(k)) continue;
        const Permission& permission = kPermissions[k];
        held.Add(static_cast<std::uint8_t>(permission.module), permission.position);
    }
    return held;
}

void ReportModel::SortBy(std::size_t column, bool descending) {
    if (column >= kGridColumns) {
        Unsort();
        return;
    }
    sortColumn_ = column;
    descending_ = descending;
    SortAll();
    Rebuild();
}

void ReportModel::Unsort() {
    sortColumn_ = kGridColumns;
    sortedAll_.clear();
    rows_.clear();
}

const std::string& ReportModel::SortText(std::uint32_t account, std::size_t column) {
    const ReportAccount& a = accounts_[account];
    if (column == kGridLogin) return a.foldedLogin;
    if (column == kGridEmployee) return a.foldedEmployee;
    return foldedSectors_[account];
}

void ReportModel::SortAll() {
    sortedAll_.resize(accounts_.size());
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        sortedAll_[i] = static_cast<std::uint32_t>(i);
    }
    const std::size_t column = sortColumn_;
    const bool descending = descending_;
    if (column == kGridSector && foldedSectors_.size() != accounts_.size()) {
        foldedSectors_.clear();
        foldedSectors_.reserve(accounts_.size());
        for (const ReportAccount& a : accounts_) foldedSectors_.push_back(folding_.Fold(a.sector));
    }
    if (column >= kGridFirst) {
        // Granted first, or refused first when descending; a stable partition keeps the order.
        const std::size_t k = column - kGridFirst;
        std::stable_partition(sortedAll_.begin(), sortedAll_.end(), [&](std::uint32_t i) {
            return accounts_[i].granted.test(k) != descending;
        });
        return;
    }
    if (column == kGridTotal) {
        std::vector<std::uint8_t> totals(accounts_.size());
        for (std::size_t i = 0; i < accounts_.size(); ++i) {
            totals[i] = static_cast<std::uint8_t>(accounts_[i].granted.count());
        }
        std::stable_sort(sortedAll_.begin(), sortedAll_.end(),
                         [&](std::uint32_t a, std::uint32_t b) {
                             return descending ? totals[a] < totals[b] : totals[a] > totals[b];
                         });
        return;
    }
    std::stable_sort(sortedAll_.begin(), sortedAll_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::string& x = SortText(a, column);
        const std::string& y = SortText(b, column);
        return descending ? y < x : x < y;
    });
}

}  // namespace orvanel::report
