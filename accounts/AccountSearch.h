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
    // Held row recNo's login and employee name as the find compares them (folded).
    std::string_view FoldedLogin(int recNo);
    std::string_view FoldedEmployeeName(int recNo);
    // The table of folded letters the search compares with.
    const data::TextFolding& Folding() const { return folding_; }

    // Brings the search up to date with the held rows: built whole when they were read anew,
    // else following the rows' edits one by one. Find and EmployeeName do it first; it may be
    // done ahead on another thread, while nothing else touches the search or the data sets.
    void Update();
    // Whether the next Update builds the search whole.
    bool NeedsBuild() const;

  private:
    // Past a few hundred edits, following them costs more than folding every row again.
    static constexpr std::size_t kMostEditsFollowed = 256;
    // Rows folded by one thread: their folded logins (as logins_), and their employee codes
    // numbered among themselves.
    struct FoldedRows {
        std::string logins;
        std::vector<std::uint32_t> starts;
        std::vector<std::int32_t> codes;
        std::vector<long long> codeNumbers;
        std::unordered_map<long long, std::int32_t> codeIds;
    };

    void Build();
    void BuildEmployees();
    void FoldRows(std::size_t first, std::size_t last, FoldedRows& folded) const;
    // The row's code among the codes seen, numbered when new; -1 for none.
    std::int32_t CodeOfRow(int recNo);
    std::int32_t CodeId(long long number);
    // Which employee of the list each code seen names.
    void MapCodes();
    // Follows the edits of the held rows: the rows kept are copied, the new ones folded.
    void Follow(const std::vector<data::RowEdit>& edits);
    std::int32_t EmployeeOfRow(std::size_t row) const;
    bool LoginHolds(std::size_t row, std::string_view needle) const;
    bool RowHolds(std::size_t row, std::string_view needle) const;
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
    // (row r + 1 begins at loginStart_[r]; one entry more than rows), and each row's employee
    // code as a number among the codes seen (-1 for none), so that a change of the employee
    // list maps a few codes again, not every row.
    std::string logins_;
    std::vector<std::uint32_t> loginStart_;
    std::vector<std::int32_t> rowCode_;
    std::vector<long long> codeNumbers_;
    std::unordered_map<long long, std::int32_t> codeIds_;
    std::vector<std::int32_t> codeEmployee_;  // index into the employees, -1 for none
    std::vector<std::string> employeeNames_;
    std::vector<std::string> foldedEmployeeNames_;
    std::unordered_map<long long, std::int32_t> byCode_;
    // The rows matching the last text looked for; kept up to date with the rows' edits.
    std::string lastNeedle_;
    std::vector<int> candidates_;
    bool haveCandidates_ = false;
    bool built_ = false;
    std::uint64_t accountsVersion_ = 0;
    std::uint64_t employeesVersion_ = 0;
};

}  // namespace orvanel::accounts
