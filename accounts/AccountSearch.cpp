#include "accounts/AccountSearch.h"

#include <algorithm>

#include "accounts/Columns.h"
#include "accounts/Employees.h"

namespace orvanel::accounts {

AccountSearch::AccountSearch(const data::DataSet& accounts, const data::DataSet& employees)
    : accounts_(accounts),
      employees_(employees),
      login_(accounts.FieldByName(account::kLogin)),
      employeeCode_(accounts.FieldByName(account::kEmployeeCode)),
      code_(employees.FieldByName(employee::kCode)),
      name_(employees.FieldByName(employee::kName)) {}

void AccountSearch::Update() {
    if (built_ && accountsVersion_ == accounts_.RowsVersion() &&
        employeesVersion_ == employees_.RowsVersion()) {
        return;
    }
    Build();
    accountsVersion_ = accounts_.RowsVersion();
    employeesVersion_ = employees_.RowsVersion();
    built_ = true;
}

// Codes are compared as numbers, as the editor's lookup compares them: another program may
// write the code 7 as "007" or " 7".
std::int32_t AccountSearch::EmployeeOf(std::string_view code) const {
    const auto number = EmployeeCodeNumber(code);
    if (!number) return -1;
    const auto found = byCode_.find(*number);
    return found == byCode_.end() ? -1 : found->second;
}

void AccountSearch::Build() {
    employeeNames_.clear();
    foldedEmployeeNames_.clear();
    byCode_.clear();
    const int employeeCount = employees_.Active() ? employees_.RecordCount() : 0;
    for (int e = 1; e <= employeeCount; ++e) {
        const auto code = employees_.HeldValue(e, code_);
        if (!code) continue;
        const auto number = EmployeeCodeNumber(*code);
        if (!number) continue;
        const auto index = static_cast<std::int32_t>(employeeNames_.size());
        // The first employee of a code wins, as the table's lookup finds it.
        if (!byCode_.emplace(*number, index).second) continue;
        employeeNames_.emplace_back(employees_.HeldValue(e, name_).value_or(std::string_view()));
        foldedEmployeeNames_.push_back(folding_.Fold(employeeNames_.back()));
    }

    const int rows = accounts_.Active() ? accounts_.RecordCount() : 0;
    logins_.clear();
    loginStart_.clear();
    rowEmployee_.clear();
    logins_.reserve(static_cast<std::size_t>(rows) * 16);
    loginStart_.reserve(static_cast<std::size_t>(rows) + 1);
    rowEmployee_.reserve(static_cast<std::size_t>(rows));
    for (int r = 1; r <= rows; ++r) {
        loginStart_.push_back(static_cast<std::uint32_t>(logins_.size()));
        folding_.Append(accounts_.HeldValue(r, login_).value_or(std::string_view()), logins_);
        logins_.push_back('\0');
        const auto code = accounts_.HeldValue(r, employeeCode_);
        rowEmployee_.push_back(code ? EmployeeOf(*code) : -1);
    }
    loginStart_.push_back(static_cast<std::uint32_t>(logins_.size()));
}

int AccountSearch::FindIn(const std::string& needle, const std::vector<char>& employeeMatches,
                          int from, int to) const {
    // The first login that holds the text, then any earlier row whose employee's name does.
    int found = 0;
    const std::size_t hit =
        std::string_view(logins_).find(needle, loginStart_[static_cast<std::size_t>(from - 1)]);
    if (hit != std::string_view::npos) {
        const auto after = std::upper_bound(loginStart_.begin(), loginStart_.end(), hit);
        found = static_cast<int>(after - loginStart_.begin());
        if (found > to) found = 0;
    }
    const int last = found != 0 ? found - 1 : to;
    if (std::find(employeeMatches.begin(), employeeMatches.end(), 1) == employeeMatches.end()) {
        return found;
    }
    for (int r = from; r <= last; ++r) {
        const std::int32_t employee = rowEmployee_[static_cast<std::size_t>(r - 1)];
        if (employee >= 0 && employeeMatches[static_cast<std::size_t>(employee)] != 0) return r;
    }
    return found;
}

int AccountSearch::Find(std::string_view text, int from) {
    Update();
    const std::string needle = folding_.Fold(text);
    const int rows = static_cast<int>(rowEmployee_.size());
    if (needle.empty() || rows == 0) return 0;
    if (from < 1 || from > rows) from = 1;  // past the last row: on from the first
    std::vector<char> employeeMatches(foldedEmployeeNames_.size(), 0);
    for (std::size_t e = 0; e < foldedEmployeeNames_.size(); ++e) {
        employeeMatches[e] = foldedEmployeeNames_[e].find(needle) != std::string::npos ? 1 : 0;
    }
    const int found = FindIn(needle, employeeMatches, from, rows);
    if (found != 0 || from == 1) return found;
    return FindIn(needle, employeeMatches, 1, from - 1);
}

std::string_view AccountSearch::EmployeeName(int recNo) {
    Update();
    if (recNo < 1 || recNo > static_cast<int>(rowEmployee_.size())) return {};
    const std::int32_t employee = rowEmployee_[static_cast<std::size_t>(recNo - 1)];
    return employee < 0 ? std::string_view() : employeeNames_[static_cast<std::size_t>(employee)];
}

}  // namespace orvanel::accounts
