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

namespace orvanel::accounts {

class AccountSearch {
  public:
    // accounts: rows of setup_i with their login and employee code; employees: the employee
    // list (code and name). Both data sets must outlive the search.
    AccountSearch(const data::DataSet& accounts, const data::DataSet& employees);
    // The same with the table of folded letters already made.
    AccountSearch(const data::DataSet& accounts, const data::DataSet& employees,
                  data::TextFolding folding);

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
    void BuildEmployees();
    // The folded logins and employees of rows [first, last) (0-based) into the given buffers,
    // starts counted from the beginning of logins.
    void FoldRows(std::size_t first, std::size_t last, std::string& logins,
                  std::vector<std::uint32_t>& starts, std::vector<std::int32_t>& employees) const;
    std::int32_t EmployeeOf(std::string_view code) const;
    bool LoginHolds(std::size_t row, std::string_view needle) const;
    // The rows (1-based, ascending) that match needle, among all rows or among the candidates
    // of the text before, which every row matching needle is one of.
    void Narrow(const std::string& needle);

    const data::DataSet& accounts_;
    const data::DataSet& employees_;
    const data::Field& login_;
    const data::Field& employeeCode_;
    const data::Field& code_;
    const data::Field& name_;
    data::TextFolding folding_;

    // Built from the held rows: the folded logins, each ended by a zero byte, in the rows' order
    // (row r + 1 begins at loginStart_[r]; one entry more than rows), and each row's employee.
    std::string logins_;
    std::vector<std::uint32_t> loginStart_;
    std::vector<std::int32_t> rowEmployee_;  // index into the employees, -1 for none
    std::vector<std::string> employeeNames_;
    std::vector<std::string> foldedEmployeeNames_;
    std::unordered_map<long long, std::int32_t> byCode_;
    // The rows matching the last text looked for, as long as the rows have not changed.
    std::string lastNeedle_;
    std::vector<int> candidates_;
    bool haveCandidates_ = false;
    bool built_ = false;
    std::uint64_t accountsVersion_ = 0;
    std::uint64_t employeesVersion_ = 0;
};

}  // namespace orvanel::accounts
