#include "report/ReportModel.h"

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

}  // namespace

std::string_view Permission::Caption() const {
    return Module().flags[static_cast<std::size_t>(position - 1)].caption;
}

std::span<const Permission> Permissions() { return kPermissions; }

std::size_t FirstPermission(std::size_t module) { return kFirstPermission[module]; }

ReportModel::ReportModel(std::span<const AccountSource> accounts, const rights::Keys& keys) {
    accounts_.reserve(accounts.size());
    const auto modules = rights::Catalogue();
    for (const AccountSource& source : accounts) {
        ReportAccount account{source.login,
                              source.employee,
                              source.sector,
                              {},
                              {},
                              folding_.Fold(source.login),
                              folding_.Fold(source.employee)};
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
        accounts_.push_back(std::move(account));
    }
    Rebuild();
}

void ReportModel::SetFind(std::string_view windows1252) {
    find_ = std::string(windows1252);
    Rebuild();
}

void ReportModel::Rebuild() {
    const std::string needle = folding_.Fold(find_);
    shown_.clear();
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        const ReportAccount& a = accounts_[i];
        if (needle.empty() || a.foldedLogin.find(needle) != std::string::npos ||
            a.foldedEmployee.find(needle) != std::string::npos) {
            shown_.push_back(static_cast<std::uint32_t>(i));
        }
    }

    for (auto& holders : holders_) holders.clear();
    held_.clear();
    heldStart_.clear();
    heldStart_.reserve(shown_.size() + 1);
    for (const std::uint32_t index : shown_) {
        heldStart_.push_back(static_cast<std::uint32_t>(held_.size()));
        const auto& granted = accounts_[index].granted;
        if (granted.none()) continue;
        std::uint8_t lastModule = 0xFF;
        for (std::size_t k = 0; k < kPermissionCount; ++k) {
            if (!granted.test(k)) continue;
            holders_[k].push_back(index);
            const Permission& permission = kPermissions[k];
            if (permission.module != lastModule) {
                lastModule = static_cast<std::uint8_t>(permission.module);
                held_.push_back({lastModule, 0});
            }
            held_.back().positions |= static_cast<std::uint8_t>(1U << (permission.position - 1));
        }
    }
    heldStart_.push_back(static_cast<std::uint32_t>(held_.size()));
}

std::string ReportModel::CountText(std::size_t permission) const {
    const std::size_t total = shown_.size();
    return std::to_string(holders_[permission].size()) + " de " + std::to_string(total) +
           (total == 1 ? " conta" : " contas");
}

std::span<const HeldModule> ReportModel::HeldModules(std::size_t row) const {
    return std::span<const HeldModule>(held_).subspan(heldStart_[row],
                                                      heldStart_[row + 1] - heldStart_[row]);
}

}  // namespace orvanel::report
