#include "data/AccountSearch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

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

std::string AccountSearch::CodeKey(std::string_view code) {
    // Codes are compared as numbers where they are numbers: another program may write the code
    // 7 as "007" or " 7".
    while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    long long number = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
    if (!code.empty() && error == std::errc() && end == code.data() + code.size()) {
        return std::to_string(number);
    }
    return "\x01" + std::string(code);  // a text that is no number matches only itself
}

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

void AccountSearch::Build() {
    employeeNames_.clear();
    std::vector<std::string> foldedNames;
    std::unordered_map<std::string, std::int32_t> byCode;
    const int employeeCount = employees_.Active() ? employees_.RecordCount() : 0;
    for (int e = 1; e <= employeeCount; ++e) {
        const auto code = employees_.HeldValue(e, code_);
        if (!code) continue;
        const auto index = static_cast<std::int32_t>(employeeNames_.size());
        // The first employee of a code wins, as the lookup of the table finds it.
        if (!byCode.emplace(CodeKey(*code), index).second) continue;
        employeeNames_.emplace_back(employees_.HeldValue(e, name_).value_or(std::string_view()));
        foldedNames.push_back(folding_.Fold(employeeNames_.back()));
    }

    const int rows = accounts_.Active() ? accounts_.RecordCount() : 0;
    folded_.clear();
    rowStart_.clear();
    rowEmployee_.clear();
    rowStart_.reserve(static_cast<std::size_t>(rows) + 1);
    rowEmployee_.reserve(static_cast<std::size_t>(rows));
    std::string key;
    for (int r = 1; r <= rows; ++r) {
        rowStart_.push_back(static_cast<std::uint32_t>(folded_.size()));
        folding_.Append(accounts_.HeldValue(r, login_).value_or(std::string_view()), folded_);
        folded_.push_back('\0');
        std::int32_t employee = -1;
        if (const auto code = accounts_.HeldValue(r, employeeCode_)) {
            const auto found = byCode.find(CodeKey(*code));
            if (found != byCode.end()) employee = found->second;
        }
        rowEmployee_.push_back(employee);
        if (employee >= 0) folded_ += foldedNames[static_cast<std::size_t>(employee)];
        folded_.push_back('\0');
    }
    rowStart_.push_back(static_cast<std::uint32_t>(folded_.size()));
}

int AccountSearch::RowAt(std::size_t offset) const {
    const auto after = std::upper_bound(rowStart_.begin(), rowStart_.end(), offset);
    return static_cast<int>(after - rowStart_.begin());
}

int AccountSearch::Find(std::string_view text, int from) {
    Update();
    const std::string needle = folding_.Fold(text);
    const int rows = static_cast<int>(rowEmployee_.size());
    if (needle.empty() || rows == 0) return 0;
    if (from < 1 || from > rows) from = 1;  // past the last row: on from the first
    const std::string_view haystack(folded_);
    std::size_t hit = Search(haystack, needle, rowStart_[static_cast<std::size_t>(from - 1)]);
    if (hit == std::string_view::npos && from > 1) hit = Search(haystack, needle, 0);
    return hit == std::string_view::npos ? 0 : RowAt(hit);
}

std::string_view AccountSearch::EmployeeName(int recNo) {
    Update();
    if (recNo < 1 || recNo > static_cast<int>(rowEmployee_.size())) return {};
    const std::int32_t employee = rowEmployee_[static_cast<std::size_t>(recNo - 1)];
    return employee < 0 ? std::string_view() : employeeNames_[static_cast<std::size_t>(employee)];
}

}  // namespace orvanel::data
