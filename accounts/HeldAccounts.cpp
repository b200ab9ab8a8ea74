#include "accounts/HeldAccounts.h"

#include "accounts/AccountSearch.h"
#include "accounts/Columns.h"
#include "accounts/Employees.h"

namespace orvanel::accounts {

namespace {

constexpr std::size_t kEmployeeNameSize = 50;

}  // namespace

HeldAccounts::HeldAccounts(data::Connection& connection)
    : employees_(connection, EmployeeFields(), ActiveEmployeesSql()),
      table_(connection, std::string(kAccountsTable), EditorSetupFields()),
      logins_(connection),
      claim_(connection, std::string(account::kLogin)) {
    table_.SetIndexFieldNames(std::string(account::kLogin));
    table_.AddLookupField(std::string(account::kEmployeeName), std::string(account::kEmployeeCode),
                          employees_, std::string(employee::kCode), std::string(employee::kName),
                          kEmployeeNameSize);
    // Another program's change to what the editor writes is never overwritten unseen; the
    // suite's login tracking and the TIMESTAMP never stop a save. The passwords are guarded by
    // digest: the old ones never reach the server again, nor its logs.
    table_.SetGuardedFields(EditorWrittenColumns(), SecretColumns());
    table_.SetChangeCheck(&claim_);
    folding_ = std::async(std::launch::async, [] { return data::TextFolding(); });
    table_.SetRowsReaderWait([this] { FinishSearch(); });
    employees_.SetRowsReaderWait([this] { FinishSearch(); });
    listener_ = table_.AddListener([this](data::DataEvent event, const data::Field*) {
        if (event == data::DataEvent::RecordChanged) StartSearch();
    });
}

HeldAccounts::~HeldAccounts() {
    FinishSearch();
    table_.RemoveListener(listener_);
    table_.SetRowsReaderWait({});
    employees_.SetRowsReaderWait({});
    table_.SetChangeCheck(nullptr);
}

data::TextFolding HeldAccounts::TakeFolding() {
    // After a failure the letters are weighed again, and the failure told again.
    if (!folding_.valid()) return data::TextFolding();
    return folding_.get();
}

// A save or a move changes a few rows or none: the search follows those at the next keystroke,
// in well under a millisecond, and needs no thread.
void HeldAccounts::StartSearch() {
    if (searchBuilt_.valid() || !table_.Active() || table_.RowsVersion() == rowsSeen_) return;
    rowsSeen_ = table_.RowsVersion();
    if (search_ && !search_->NeedsBuild()) return;
    searchBuilt_ = std::async(std::launch::async, [this] {
        if (!search_) search_ = std::make_unique<AccountSearch>(table_, employees_, TakeFolding());
        search_->Update();
    });
}

void HeldAccounts::FinishSearch() noexcept {
    if (!searchBuilt_.valid()) return;
    try {
        searchBuilt_.get();
    } catch (...) {
        // Not lost: the search is built again at its next use, which then tells the failure.
    }
}

AccountSearch& HeldAccounts::Search() {
    if (searchBuilt_.valid()) searchBuilt_.get();  // a failure of the build is told here
    if (!search_) search_ = std::make_unique<AccountSearch>(table_, employees_, TakeFolding());
    return *search_;
}

bool HeldAccounts::LoginHeld(const std::string& login) {
    if (table_.Active() && table_.FindIndexRecNo(login) == 0) return false;
    return logins_.Held(login);
}

bool HeldAccounts::ListEmployee(const std::string& code) {
    employees_.SetSql(ActiveEmployeeByCodeSql());
    employees_.SetParameters({code});
    employees_.Open();
    return employees_.RecordCount() > 0;
}

void HeldAccounts::ListEveryEmployee() {
    employees_.SetSql(ActiveEmployeesSql());
    employees_.SetParameters({});
}

void HeldAccounts::ReopenEveryEmployee(const std::string& code) {
    ListEveryEmployee();
    employees_.Open();
    employees_.Locate(employee::kCode, code);
}

}  // namespace orvanel::accounts
