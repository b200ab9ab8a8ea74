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
}

HeldAccounts::~HeldAccounts() { table_.SetChangeCheck(nullptr); }

AccountSearch& HeldAccounts::Search() {
    if (!search_) search_ = std::make_unique<AccountSearch>(table_, employees_, folding_.get());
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
