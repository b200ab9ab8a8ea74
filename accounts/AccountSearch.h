// Finding accounts by part of their login or of their employee's name, in the order the accounts
// table holds them, from the rows already held: no query per keystroke.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/DataSet.h"
#include "data/TextFolding.h"

namespace orvanel::data {

class AccountSearch {
  public:
    // accounts: its login field and its employee-code field; employees: the code and the name
    // fields of the employee list. Both data sets must outlive the search.
    AccountSearch(const DataSet& accounts, std::string_view loginField,
                  std::string_view employeeCodeField, const DataSet& employees,
                  std::string_view codeField, std::string_view nameField);

    // The first held row (1-based) at or after row from whose login or employee name contains
    // text, ignoring case and accents; past the last row the search goes on from the first.
    // 0 when no row matches, or when text holds nothing to look for.
    int Find(std::string_view text, int from = 1);

    // The name of the employee of held row recNo in the employee list; empty when the list
    // holds none with the row's code.
    std::string_view EmployeeName(int recNo);

  private:
    void Update();
    void Build();
    std::int32_t EmployeeOf(std::string_view code) const;
    // The first row in [from, to] (1-based) that matches, 0 when none.
    int FindIn(const std::string& needle, const std::vector<char>& employeeMatches, int from,
               int to) const;

    const DataSet& accounts_;
    const DataSet& employees_;
    const Field& login_;
    const Field& employeeCode_;
    const Field& code_;
    const Field& name_;
    TextFolding folding_;

    // Built from the held rows: the folded logins, each ended by a zero byte, in the rows' order
    // (row r + 1 begins at loginStart_[r]; one entry more than rows), and each row's employee.
    std::string logins_;
    std::vector<std::uint32_t> loginStart_;
    std::vector<std::int32_t> rowEmployee_;  // index into the employees, -1 for none
    std::vector<std::string> employeeNames_;
    std::vector<std::string> foldedEmployeeNames_;
    std::unordered_map<long long, std::int32_t> byNumber_;  // codes that are numbers
    std::unordered_map<std::string, std::int32_t> byText_;  // any other code
    bool built_ = false;
    std::uint64_t accountsVersion_ = 0;
    std::uint64_t employeesVersion_ = 0;
};

}  // namespace orvanel::data
