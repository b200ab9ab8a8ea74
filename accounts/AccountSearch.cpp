#include "accounts/AccountSearch.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "accounts/Columns.h"
#include "accounts/Employees.h"

namespace orvanel::accounts {

AccountSearch::AccountSearch(const data::DataSet& accounts, const data::DataSet& employees)
    : AccountSearch(accounts, employees, data::TextFolding()) {}

AccountSearch::AccountSearch(const data::DataSet& accounts, const data::DataSet& employees,
                             data::TextFolding folding)
    : accounts_(accounts),
      employees_(employees),
      login_(accounts.FieldByName(account::kLogin)),
      employeeCode_(accounts.FieldByName(account::kEmployeeCode)),
      code_(employees.FieldByName(employee::kCode)),
      name_(employees.FieldByName(employee::kName)),
      folding_(std::move(folding)) {}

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

void AccountSearch::BuildEmployees() {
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
}

void AccountSearch::FoldRows(std::size_t first, std::size_t last, std::string& logins,
                             std::vector<std::uint32_t>& starts,
                             std::vector<std::int32_t>& employees) const {
    logins.reserve((last - first) * 16);
    starts.reserve(last - first);
    employees.reserve(last - first);
    for (std::size_t r = first; r < last; ++r) {
        const int recNo = static_cast<int>(r + 1);
        starts.push_back(static_cast<std::uint32_t>(logins.size()));
        folding_.Append(accounts_.HeldValue(recNo, login_).value_or(std::string_view()), logins);
        logins.push_back('\0');
        const auto code = accounts_.HeldValue(recNo, employeeCode_);
        employees.push_back(code ? EmployeeOf(*code) : -1);
    }
}

// Nothing changes the held rows while the search is made, so that stretches of them are folded
// on threads of their own: the rows are read in their order, not in the order they lie in
// memory, and most of the time goes in waiting for memory.
void AccountSearch::Build() {
    BuildEmployees();
    const auto rows = static_cast<std::size_t>(accounts_.Active() ? accounts_.RecordCount() : 0);
    constexpr std::size_t kRowsPerThread = 16384;
    const std::size_t threads = std::clamp<std::size_t>(
        rows / kRowsPerThread, 1, std::max<std::size_t>(std::thread::hardware_concurrency(), 1));
    std::vector<std::string> logins(threads);
    std::vector<std::vector<std::uint32_t>> starts(threads);
    std::vector<std::vector<std::int32_t>> employees(threads);
    const auto fold = [&](std::size_t part) {
        FoldRows(rows * part / threads, rows * (part + 1) / threads, logins[part], starts[part],
                 employees[part]);
    };
    std::vector<std::thread> helpers;
    std::exception_ptr failure;
    for (std::size_t part = 1; part < threads; ++part) {
        helpers.emplace_back([&, part] {
            try {
                fold(part);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    try {
        fold(0);
    } catch (...) {
        for (auto& helper : helpers) helper.join();
        throw;
    }
    for (auto& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);

    logins_.clear();
    loginStart_.clear();
    rowEmployee_.clear();
    loginStart_.reserve(rows + 1);
    rowEmployee_.reserve(rows);
    for (std::size_t part = 0; part < threads; ++part) {
        const auto offset = static_cast<std::uint32_t>(logins_.size());
        for (const std::uint32_t start : starts[part]) loginStart_.push_back(offset + start);
        logins_ += logins[part];
        rowEmployee_.insert(rowEmployee_.end(), employees[part].begin(), employees[part].end());
    }
    loginStart_.push_back(static_cast<std::uint32_t>(logins_.size()));
    haveCandidates_ = false;
}

bool AccountSearch::LoginHolds(std::size_t row, std::string_view needle) const {
    const std::string_view login(logins_.data() + loginStart_[row],
                                 loginStart_[row + 1] - loginStart_[row] - 1);
    return login.find(needle) != std::string_view::npos;
}

void AccountSearch::Narrow(const std::string& needle) {
    std::vector<char> employeeMatches(foldedEmployeeNames_.size(), 0);
    bool anyEmployee = false;
    for (std::size_t e = 0; e < foldedEmployeeNames_.size(); ++e) {
        employeeMatches[e] = foldedEmployeeNames_[e].find(needle) != std::string::npos ? 1 : 0;
        anyEmployee = anyEmployee || employeeMatches[e] != 0;
    }
    const auto matches = [&](std::size_t row) {
        const std::int32_t employee = rowEmployee_[row];
        return (anyEmployee && employee >= 0 &&
                employeeMatches[static_cast<std::size_t>(employee)] != 0) ||
               LoginHolds(row, needle);
    };
    // A text that holds the one before can only match rows that matched it.
    if (haveCandidates_ && needle.find(lastNeedle_) != std::string::npos) {
        std::erase_if(candidates_,
                      [&](int recNo) { return !matches(static_cast<std::size_t>(recNo - 1)); });
    } else {
        // One search through every folded login: no code is the zero byte that ends each, so a
        // hit lies within one login.
        candidates_.clear();
        const std::string_view all(logins_);
        std::size_t hit = all.find(needle);
        for (std::size_t row = 0; row < rowEmployee_.size(); ++row) {
            const bool byLogin = hit != std::string_view::npos && hit < loginStart_[row + 1];
            const std::int32_t employee = rowEmployee_[row];
            if (byLogin || (anyEmployee && employee >= 0 &&
                            employeeMatches[static_cast<std::size_t>(employee)] != 0)) {
                candidates_.push_back(static_cast<int>(row + 1));
            }
            if (byLogin) hit = all.find(needle, loginStart_[row + 1]);
        }
    }
    lastNeedle_ = needle;
    haveCandidates_ = true;
}

int AccountSearch::Find(std::string_view text, int from) {
    Update();
    const std::string needle = folding_.Fold(text);
    const int rows = static_cast<int>(rowEmployee_.size());
    if (needle.empty() || rows == 0) return 0;
    if (from < 1 || from > rows) from = 1;  // past the last row: on from the first
    if (!haveCandidates_ || needle != lastNeedle_) Narrow(needle);
    if (candidates_.empty()) return 0;
    const auto next = std::lower_bound(candidates_.begin(), candidates_.end(), from);
    return next != candidates_.end() ? *next : candidates_.front();
}

std::string_view AccountSearch::EmployeeName(int recNo) {
    Update();
    if (recNo < 1 || recNo > static_cast<int>(rowEmployee_.size())) return {};
    const std::int32_t employee = rowEmployee_[static_cast<std::size_t>(recNo - 1)];
    return employee < 0 ? std::string_view() : employeeNames_[static_cast<std::size_t>(employee)];
}

}  // namespace orvanel::accounts
