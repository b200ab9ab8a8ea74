// Who holds what: the accounts' permissions decoded once and arranged two ways, by permission and
// by account, narrowed by the same find as the editor's. Plain code, no widgets, no Qt.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/TextFolding.h"
#include "report/Progress.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"

namespace orvanel::report {

using rights::kModuleCount;
using rights::kPermissionCount;

// One account as the editor holds it: texts in the system's code page, the 24 permission
// columns as stored (scrambled), in catalogue order. The password is not part of it.
struct AccountSource {
    std::string key;  // the account's key in setup_i, as text
    std::string login;
    std::string employee;
    std::string sector;
    std::array<std::string, kModuleCount> stored;
};

// The same, viewing texts held elsewhere while a model is made: the rows the editor holds are
// read where they lie, not copied first. Folded texts, when the caller has them already (the
// editor's find), are not folded again.
struct AccountView {
    std::string_view key;
    std::string_view login;
    std::string_view employee;
    std::string_view sector;
    std::array<std::string_view, kModuleCount> stored;
    std::optional<std::string_view> foldedLogin;
    std::optional<std::string_view> foldedEmployee;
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
    std::string key;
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

// The modules an account holds something of, in catalogue order.
class HeldModuleList {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const HeldModule& operator[](std::size_t i) const { return modules_[i]; }
    const HeldModule* begin() const { return modules_.data(); }
    const HeldModule* end() const { return modules_.data() + size_; }
    void Add(std::uint8_t module, int position);

  private:
    std::array<HeldModule, kModuleCount> modules_{};
    std::size_t size_ = 0;
};

// The grid's columns: the account's texts, its total, then one per permission.
enum GridColumn : std::size_t { kGridLogin, kGridEmployee, kGridSector, kGridTotal, kGridFirst };
inline constexpr std::size_t kGridColumns = kGridFirst + kPermissionCount;

class ReportModel {
  public:
    // Decodes every account once with the installation's keys (throws std::invalid_argument
    // when they cannot be used); accounts keep the order given. When progress asks to stop, the
    // model is left unfinished and must not be used.
    ReportModel(std::span<const AccountSource> accounts, const rights::Keys& keys,
                const Progress& progress = {});
    // The same from count accounts that account(i) gives one at a time, each view valid until
    // the next call, with the table of folded letters already made.
    using AccountReader = std::function<AccountView(std::size_t)>;
    ReportModel(std::size_t count, const AccountReader& account, const rights::Keys& keys,
                data::TextFolding folding, const Progress& progress = {});

    std::size_t AccountCount() const { return accounts_.size(); }
    const ReportAccount& Account(std::size_t index) const { return accounts_[index]; }

    // Narrows both views to the accounts whose login or employee contains the text, without
    // regard to case or accents, as the editor's find compares them; a text with nothing to look
    // for shows every account. Text in the code page.
    void SetFind(std::string_view windows1252);
    const std::string& Find() const { return find_; }

    // The accounts shown, as indexes in the order given.
    const std::vector<std::uint32_t>& Shown() const { return shown_; }

    // By permission: the indexes of the shown accounts that hold it, in account order. Made
    // when first asked for after each find: most permissions are never opened.
    const std::vector<std::uint32_t>& Holders(std::size_t permission) const;
    // How many of the accounts shown hold a permission.
    std::size_t HolderCount(std::size_t permission) const { return counts_[permission]; }
    // "12 de 27 contas": holders of a permission among the accounts shown.
    std::string CountText(std::size_t permission) const;
    // How many permissions an account holds.
    std::size_t GrantedCount(std::uint32_t account) const {
        return accounts_[account].granted.count();
    }

    // By account: the modules the shown account at row holds something of, in catalogue order.
    HeldModuleList HeldModulesOf(std::uint32_t account) const;
    HeldModuleList HeldModules(std::size_t row) const { return HeldModulesOf(shown_[row]); }

    // The grid: the accounts shown, in the order of a column (a GridColumn, or kGridFirst plus
    // a permission's index); texts in Portuguese order without regard to case or accents,
    // granted before refused, more before fewer; equal ones stay in the order given. The find
    // keeps the order chosen.
    void SortBy(std::size_t column, bool descending);
    void Unsort();
    bool Sorted() const { return sortColumn_ < kGridColumns; }
    std::size_t SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return descending_; }
    const std::vector<std::uint32_t>& Rows() const { return Sorted() ? rows_ : shown_; }

  private:
    void Rebuild();
    void SortAll();
    const std::string& SortText(std::uint32_t account, std::size_t column);

    data::TextFolding folding_;
    std::vector<ReportAccount> accounts_;
    std::vector<std::array<std::uint64_t, 2>> words_;  // each account's granted flags
    std::vector<std::string> foldedSectors_;           // made on the first sort by sector
    std::string find_;
    std::vector<std::uint32_t> shown_;
    std::vector<std::uint8_t> isShown_;  // by account
    std::array<std::size_t, kPermissionCount> counts_{};
    mutable std::array<std::vector<std::uint32_t>, kPermissionCount> holders_;
    mutable std::bitset<kPermissionCount> holdersMade_;
    std::size_t sortColumn_ = kGridColumns;
    bool descending_ = false;
    std::vector<std::uint32_t> sortedAll_;  // every account in the sort's order
    std::vector<std::uint32_t> rows_;       // the shown ones among them
};

}  // namespace orvanel::report
