#include "accounts/AccountSearch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace orvanel::data {
namespace {

// memmem: the C library's search is far faster than a loop of string compares.
std::size_t Search(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (from >= haystack.size()) return std::string_view::npos;
    const auto* found = static_cast<const char*>(
        ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size()));
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(found - haystack.data());
}

std::string_view Trimmed(std::string_view code) {
    while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    return code;
}

// Codes are compared as numbers where they are numbers: another program may write the code 7
// as "007" or " 7".
std::optional<long long> CodeNumber(std::string_view code) {
    code = Trimmed(code);
    long long number = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
    if (code.empty() || error != std::errc() || end != code.data() + code.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

AccountSearch::AccountSearch(const DataSet& accounts, std::string_view loginField,
                             std::string_view employeeCodeField, const DataSet& employees,
                             std::string_view codeField, std::string_view nameField)
    : accounts_(accounts),
      employees_(employees),
      login_(accounts.FieldByName(loginField)),
      employeeCode_(accounts.FieldByName(employeeCodeField)),
      code_(employees.FieldByName(codeField)),
      name_(employees.FieldByName(nameField)) {}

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

std::int32_t AccountSearch::EmployeeOf(std::string_view code) const {
    if (const auto number = CodeNumber(code)) {
        const auto found = byNumber_.find(*number);
        return found == byNumber_.end() ? -1 : found->second;
    }
    const auto found = byText_.find(std::string(Trimmed(code)));
    return found == byText_.end() ? -1 : found->second;
}

void AccountSearch::Build() {
    employeeNames_.clear();
    foldedEmployeeNames_.clear();
    byNumber_.clear();
    byText_.clear();
    const int employeeCount = employees_.Active() ? employees_.RecordCount() : 0;
    for (int e = 1; e <= employeeCount; ++e) {
        const auto code = employees_.HeldValue(e, code_);
        if (!code) continue;
        const auto index = static_cast<std::int32_t>(employeeNames_.size());
        const auto number = CodeNumber(*code);
        // The first employee of a code wins, as the table's lookup finds it.
        const bool added = number ? byNumber_.emplace(*number, index).second
                                  : byText_.emplace(std::string(Trimmed(*code)), index).second;
        if (!added) continue;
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
        Search(logins_, needle, loginStart_[static_cast<std::size_t>(from - 1)]);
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

}  // namespace orvanel::data
