// Who holds what: the accounts' permissions decoded once and arranged two ways, by permission and
// by account, narrowed by the same find as the editor's. Plain code, no widgets, no Qt.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/TextFolding.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"

namespace orvanel::report {

using rights::kModuleCount;
using rights::kPermissionCount;

// One account as the editor holds it: texts in the system's code page, the 24 permission
// columns as stored (scrambled), in catalogue order. The password is not part of it.
struct AccountSource {
    std::string login;
    std::string employee;
    std::string sector;
    std::array<std::string, kModuleCount> stored;
};

// A permission of the catalogue: its module and its stored position (from 1).
struct Permission {
    std::size_t module;
    int position;
    const rights::Module& Module() const { return rights::Catalogue()[module]; }
    std::string_view Caption() const;  // UTF-8
};

// Every permission, module by module in catalogue order, positions in stored order.
std::span<const Permission> Permissions();
// Index into Permissions() of a module's first position.
std::size_t FirstPermission(std::size_t module);

using rights::ModuleCaption;

struct ReportAccount {
    std::string login;
    std::string employee;
    std::string sector;
    std::bitset<kPermissionCount> granted;  // by index into Permissions()
    // Modules whose access flag is refused while another of their flags is granted.
    std::bitset<kModuleCount> refusedAccessWithRights;
    std::string foldedLogin;  // as the find compares them
    std::string foldedEmployee;
};

// A module an account holds something of, and which of its positions are granted.
struct HeldModule {
    std::uint8_t module;
    std::uint8_t positions;  // bit p - 1 for position p
};

class ReportModel {
  public:
    // Decodes every account once with the installation's keys (throws std::invalid_argument
    // when they cannot be used); accounts keep the order given.
    ReportModel(std::span<const AccountSource> accounts, const rights::Keys& keys);

    std::size_t AccountCount() const { return accounts_.size(); }
    const ReportAccount& Account(std::size_t index) const { return accounts_[index]; }

    // Narrows both views to the accounts whose login or employee contains the text, without
    // regard to case or accents, as the editor's find compares them; a text with nothing to look
    // for shows every account. Text in the code page.
    void SetFind(std::string_view windows1252);
    const std::string& Find() const { return find_; }

    // The accounts shown, as indexes in the order given.
    const std::vector<std::uint32_t>& Shown() const { return shown_; }

    // By permission: the indexes of the shown accounts that hold it, in account order.
    const std::vector<std::uint32_t>& Holders(std::size_t permission) const {
        return holders_[permission];
    }
    // "12 de 27 contas": holders of a permission among the accounts shown.
    std::string CountText(std::size_t permission) const;

    // By account: the modules the shown account at row holds something of, in catalogue order.
    std::span<const HeldModule> HeldModules(std::size_t row) const;

  private:
    void Rebuild();

    data::TextFolding folding_;
    std::vector<ReportAccount> accounts_;
    std::string find_;
    std::vector<std::uint32_t> shown_;
    std::array<std::vector<std::uint32_t>, kPermissionCount> holders_;
    std::vector<HeldModule> held_;          // every shown account's modules, one after another
    std::vector<std::uint32_t> heldStart_;  // per shown row, then the end
};

}  // namespace orvanel::report
