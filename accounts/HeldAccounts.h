// The accounts the editor works on: setup_i held on the client in login order, each with the name
// of its employee looked up in the list of active employees, the find over them, and the queries
// that a save asks the server.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "accounts/LoginClaim.h"
#include "accounts/SetupRecord.h"
#include "data/DataSet.h"
#include "data/TextFolding.h"

namespace orvanel::accounts {

class AccountSearch;

class HeldAccounts {
  public:
    // Nothing is read until the data sets are opened.
    explicit HeldAccounts(data::Connection& connection);
    ~HeldAccounts();
    HeldAccounts(const HeldAccounts&) = delete;
    HeldAccounts& operator=(const HeldAccounts&) = delete;

    // setup_i with the editor's fields, ordered by login; guards the columns the editor writes
    // and looks the employee's name up in Employees.
    data::Table& Table() { return table_; }
    const data::Table& Table() const { return table_; }
    // Every active employee, or the one a completion asked for.
    data::Query& Employees() { return employees_; }
    const data::Query& Employees() const { return employees_; }

    // The find over the held accounts and their employees' names, up to date with the rows.
    AccountSearch& Search();

    // Whether an account of setup_i already has the login. A login a held account has is asked
    // of the server afresh; one no held account has is not: the claim that goes with the save
    // still refuses it when another program stored it meanwhile.
    bool LoginHeld(const std::string& login);

    // The employee list narrowed to the active employee of code; false when there is none.
    bool ListEmployee(const std::string& code);
    // The list of every active employee again, opened on its next use.
    void ListEveryEmployee();
    // ListEveryEmployee, opened at once, with the employee of code current when it is there.
    void ReopenEveryEmployee(const std::string& code);

  private:
    // The employee list comes first: the table's lookup field refers to it.
    data::Query employees_;
    data::Table table_;
    LoginLookup logins_;
    // An addition, or a change of login, stores a login no other account holds, also when
    // another window stores the same login at the same moment.
    LoginClaim claim_;
    // When the accounts were read anew: the find is built on a thread of its own, while the
    // window is made and painted, so that the first keystroke finds it ready.
    void StartSearch();
    // Waits for that thread; the data sets call it before their rows or state change.
    void FinishSearch() noexcept;
    data::TextFolding TakeFolding();

    // ICU takes a while to weigh every letter for the find; that is done on a thread of its
    // own while the window is made and the accounts are read, not at the first keystroke.
    std::future<data::TextFolding> folding_;
    std::unique_ptr<AccountSearch> search_;
    std::future<void> searchBuilt_;
    std::uint64_t rowsSeen_ = 0;
    int listener_ = 0;
};

}  // namespace orvanel::accounts
