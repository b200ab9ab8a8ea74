/*
 * Keeps a folded copy of the logins and employee names held in two data sets and answers
 * part-of-text searches from it. Each lookup first goes through Update, which compares row version
 * numbers and then does nothing, follows the recorded row edits or folds every row again. Rows do
 * not point at employees directly: a row holds the number of a distinct employee code, and that
 * code holds an index into the employee list. Find narrows a sorted list of matching row numbers
 * and keeps it for the next text, so typing on only filters what already matched. Row numbers are
 * 1-based in calls and in the kept matches, 0-based in the arrays.
 */
#include "accounts/AccountSearch.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <optional>
#include <thread>

#include "accounts/Columns.h"
#include "accounts/Employees.h"

namespace orvanel::accounts {

AccountSearch::AccountSearch(const data::DataSet& accounts, const data::DataSet& employees)
    : AccountSearch(accounts, employees, data::TextFolding()) {}

// The four fields are looked up by name once here and kept as references, so reading a row later
// needs no search by name.
AccountSearch::AccountSearch(const data::DataSet& accounts, const data::DataSet& employees,
                             data::TextFolding folding)
    : accounts_(accounts),
      employees_(employees),
      login_(accounts.FieldByName(account::kLogin)),
      employeeCode_(accounts.FieldByName(account::kEmployeeCode)),
      code_(employees.FieldByName(employee::kCode)),
      name_(employees.FieldByName(employee::kName)),
      folding_(std::move(folding)) {}

// Makes the same choice as Update without changing anything. No list of edits means they cannot be
// followed; 256 edits are still followed, 257 are not. A false answer can still end in a build,
// when Follow finds that the edits do not match the row count.
bool AccountSearch::NeedsBuild() const {
    if (!built_) return true;
    const auto edits = accounts_.RowEditsSince(accountsVersion_);
    return !edits || edits->size() > kMostEditsFollowed;
}

void AccountSearch::Update() {
    const bool employeesChanged = !built_ || employeesVersion_ != employees_.RowsVersion();
    const bool rowsChanged = !built_ || accountsVersion_ != accounts_.RowsVersion();
    if (!employeesChanged && !rowsChanged) return;
    std::optional<std::vector<data::RowEdit>> edits;
    // Before the first build accountsVersion_ belongs to no state of the arrays, so there is
    // nothing to ask edits against.
    if (built_) edits = accounts_.RowEditsSince(accountsVersion_);
    // Half made when something throws: built whole the next time.
    built_ = false;
    // Employees come before rows, because CodeId looks each new code up in byCode_. The kept
    // matches go too: a row may have matched through a name that has since changed.
    if (employeesChanged) {
        BuildEmployees();
        haveCandidates_ = false;
    }
    if (!edits || edits->size() > kMostEditsFollowed) {
        Build();
    } else {
        // Indexes into the employee list may have moved, so the codes already numbered are mapped
        // again before Follow adds new ones.
        if (employeesChanged) MapCodes();
        if (!edits->empty()) Follow(*edits);
    }
    // Versions are noted only once the work is done. After an exception built_ is still false, and
    // the next Update takes both employees and rows as changed.
    accountsVersion_ = accounts_.RowsVersion();
    employeesVersion_ = employees_.RowsVersion();
    built_ = true;
}

// Codes are compared as numbers, as the editor's lookup compares them: another program may
// write the code 7 as "007" or " 7".
void AccountSearch::BuildEmployees() {
    employeeNames_.clear();
    foldedEmployeeNames_.clear();
    byCode_.clear();
    const int employeeCount = employees_.Active() ? employees_.RecordCount() : 0;
    for (int e = 1; e <= employeeCount; ++e) {
        const auto code = employees_.HeldValue(e, code_);
        // An employee whose code is null or does not read as a number is left out, since no row
        // could be matched to it.
        if (!code) continue;
        const auto number = EmployeeCodeNumber(*code);
        if (!number) continue;
        // The index is the size before the name is added. A repeated code adds nothing to either
        // vector, so employeeNames_, foldedEmployeeNames_ and the indexes in byCode_ stay in step.
        const auto index = static_cast<std::int32_t>(employeeNames_.size());
        // The first employee of a code wins, as the table's lookup finds it.
        if (!byCode_.emplace(*number, index).second) continue;
        employeeNames_.emplace_back(employees_.HeldValue(e, name_).value_or(std::string_view()));
        foldedEmployeeNames_.push_back(folding_.Fold(employeeNames_.back()));
    }
}

// Looks up each distinct code once and leaves rowCode_ alone: 5000 rows sharing 40 codes cost 40
// lookups.
void AccountSearch::MapCodes() {
    codeEmployee_.resize(codeNumbers_.size());
    for (std::size_t c = 0; c < codeNumbers_.size(); ++c) {
        const auto found = byCode_.find(codeNumbers_[c]);
        codeEmployee_[c] = found == byCode_.end() ? -1 : found->second;
    }
}

// Numbers codes in the order they are first seen: 70 gets 0, 12 gets 1, and a second 70 gets 0
// again. codeNumbers_ and codeEmployee_ grow together, so one id indexes both. Ids whose rows are
// gone stay until the next Build.
std::int32_t AccountSearch::CodeId(long long number) {
    const auto [it, added] =
        codeIds_.emplace(number, static_cast<std::int32_t>(codeNumbers_.size()));
    if (added) {
        codeNumbers_.push_back(number);
        const auto employee = byCode_.find(number);
        codeEmployee_.push_back(employee == byCode_.end() ? -1 : employee->second);
    }
    return it->second;
}

std::int32_t AccountSearch::CodeOfRow(int recNo) {
    const auto code = accounts_.HeldValue(recNo, employeeCode_);
    const auto number = code ? EmployeeCodeNumber(*code) : std::nullopt;
    return number ? CodeId(*number) : -1;
}

// Folds the 0-based rows from first up to but not including last. It writes only to folded, so
// several threads can run it at once; starts and code ids therefore count from 0 within the part,
// and Build shifts them.
void AccountSearch::FoldRows(std::size_t first, std::size_t last, FoldedRows& folded) const {
    folded.logins.reserve((last - first) * 16);
    folded.starts.reserve(last - first);
    folded.codes.reserve(last - first);
    for (std::size_t r = first; r < last; ++r) {
        const int recNo = static_cast<int>(r + 1);
        folded.starts.push_back(static_cast<std::uint32_t>(folded.logins.size()));
        folding_.Append(accounts_.HeldValue(recNo, login_).value_or(std::string_view()),
                        folded.logins);
        // A null login still adds its zero byte, so every row has a start and its length is the
        // distance to the next start less one.
        folded.logins.push_back('\0');
        const auto code = accounts_.HeldValue(recNo, employeeCode_);
        const auto number = code ? EmployeeCodeNumber(*code) : std::nullopt;
        if (!number) {
            folded.codes.push_back(-1);
            continue;
        }
        const auto [it, added] =
            folded.codeIds.emplace(*number, static_cast<std::int32_t>(folded.codeNumbers.size()));
        if (added) folded.codeNumbers.push_back(*number);
        folded.codes.push_back(it->second);
    }
}

// Nothing changes the held rows while the search is made, so that stretches of them are folded
// on threads of their own: the rows are read in their order, not in the order they lie in
// memory, and most of the time goes in waiting for memory.
void AccountSearch::Build() {
    const auto rows = static_cast<std::size_t>(accounts_.Active() ? accounts_.RecordCount() : 0);
    constexpr std::size_t kRowsPerThread = 16384;
    // One thread per 16384 full rows, at least one and at most what the hardware offers;
    // hardware_concurrency may return 0, hence the inner max. With 8 hardware threads, 50000 rows
    // give 3 threads and 10000 rows give 1, the calling thread alone.
    const std::size_t threads = std::clamp<std::size_t>(
        rows / kRowsPerThread, 1, std::max<std::size_t>(std::thread::hardware_concurrency(), 1));
    std::vector<FoldedRows> parts(threads);
    const auto fold = [&](std::size_t part) {
        // The end of one part is computed exactly as the start of the next, so no row is missed or
        // folded twice: 50000 rows in 3 parts split at 16666 and 33333.
        FoldRows(rows * part / threads, rows * (part + 1) / threads, parts[part]);
    };
    std::vector<std::thread> helpers;
    std::exception_ptr failure;
    for (std::size_t part = 1; part < threads; ++part) {
        // The part number is captured by value because the loop goes on changing it. An exception
        // leaving a thread's function would end the program, so it is carried back to the caller
        // instead.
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
        // Helpers still write into parts, and destroying a thread that was not joined ends the
        // program, so they are joined before the exception goes on.
        for (auto& helper : helpers) helper.join();
        throw;
    }
    for (auto& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);

    logins_.clear();
    loginStart_.clear();
    rowCode_.clear();
    codeNumbers_.clear();
    codeIds_.clear();
    codeEmployee_.clear();
    loginStart_.reserve(rows + 1);
    rowCode_.reserve(rows);
    for (FoldedRows& part : parts) {
        // Taken before the part's logins are appended: with 300 bytes already there, the part's
        // start 0 becomes 300.
        const auto offset = static_cast<std::uint32_t>(logins_.size());
        for (const std::uint32_t start : part.starts) loginStart_.push_back(offset + start);
        logins_ += part.logins;
        std::vector<std::int32_t> ids;
        ids.reserve(part.codeNumbers.size());
        // Turns the part's own code ids into shared ones, with one lookup per distinct code. If
        // the part's id 0 is code 45 and 45 has the shared id 3, its rows with 0 get 3.
        for (const long long number : part.codeNumbers) ids.push_back(CodeId(number));
        for (const std::int32_t code : part.codes)
            rowCode_.push_back(code < 0 ? -1 : ids[static_cast<std::size_t>(code)]);
    }
    // The extra entry closes the last login, so that row + 1 can be read for every row.
    loginStart_.push_back(static_cast<std::uint32_t>(logins_.size()));
    haveCandidates_ = false;
}

// Replays the edits on a list of old row positions, then builds new arrays from it. With three
// rows the list is 0, 1, 2; an insert at 1 makes it 0, -1, 1, 2, and a remove at 3 then leaves 0,
// -1, 1.
void AccountSearch::Follow(const std::vector<data::RowEdit>& edits) {
    // Where each row now was before (0-based), -1 for a row to fold.
    std::vector<std::int32_t> source(rowCode_.size());
    std::iota(source.begin(), source.end(), 0);
    for (const data::RowEdit& edit : edits) {
        // The position counts in the list as the earlier edits left it, so the edits must be
        // applied in their order.
        const auto at = source.begin() + static_cast<std::ptrdiff_t>(edit.position);
        switch (edit.kind) {
            case data::RowEdit::Kind::Remove:
                source.erase(at);
                break;
            case data::RowEdit::Kind::Insert:
                source.insert(at, -1);
                break;
            case data::RowEdit::Kind::Replace:
                *at = -1;
                break;
        }
    }
    const auto rows = static_cast<std::size_t>(accounts_.Active() ? accounts_.RecordCount() : 0);
    if (source.size() != rows) {
        // The edits do not add up to the rows held: safer to build again than to guess.
        Build();
        return;
    }
    std::string logins;
    logins.reserve(logins_.size() + 64);
    std::vector<std::uint32_t> starts;
    starts.reserve(rows + 1);
    std::vector<std::int32_t> codes;
    codes.reserve(rows);
    std::vector<int> candidates;
    for (std::size_t row = 0; row < rows;) {
        if (source[row] < 0) {
            const int recNo = static_cast<int>(row + 1);
            starts.push_back(static_cast<std::uint32_t>(logins.size()));
            folding_.Append(accounts_.HeldValue(recNo, login_).value_or(std::string_view()),
                            logins);
            logins.push_back('\0');
            codes.push_back(CodeOfRow(recNo));
            ++row;
            continue;
        }
        // A run of rows kept in their order is copied at once.
        std::size_t end = row + 1;
        while (end < rows && source[end] == source[end - 1] + 1) ++end;
        // Old rows first to last (excluded) become new rows row to end. In 0, -1, 1, 2 the runs
        // are row 0 alone, then rows 2 and 3 copied from old rows 1 and 2. A -1 always ends a run,
        // as it is never one more than a kept position.
        const auto first = static_cast<std::size_t>(source[row]);
        const std::size_t last = first + (end - row);
        const auto base = static_cast<std::uint32_t>(logins.size());
        logins.append(logins_, loginStart_[first], loginStart_[last] - loginStart_[first]);
        for (std::size_t r = first; r < last; ++r)
            starts.push_back(base + (loginStart_[r] - loginStart_[first]));
        codes.insert(codes.end(), rowCode_.begin() + static_cast<std::ptrdiff_t>(first),
                     rowCode_.begin() + static_cast<std::ptrdiff_t>(last));
        // Matches among the copied rows move with them: with first 1 and row 2, old row number 2
        // becomes 3. Runs are visited in new row order, so the list stays ascending.
        if (haveCandidates_) {
            auto it = std::lower_bound(candidates_.begin(), candidates_.end(),
                                       static_cast<int>(first + 1));
            for (; it != candidates_.end() && *it <= static_cast<int>(last); ++it) {
                candidates.push_back(*it - static_cast<int>(first) + static_cast<int>(row));
            }
        }
        row = end;
    }
    starts.push_back(static_cast<std::uint32_t>(logins.size()));
    // The old arrays are read until here. They are swapped before the new rows are weighed because
    // RowHolds reads the members.
    logins_.swap(logins);
    loginStart_.swap(starts);
    rowCode_.swap(codes);
    if (!haveCandidates_) return;
    // The new rows still have to be weighed against the last text; the list stays in order.
    for (std::size_t row = 0; row < rows; ++row) {
        if (source[row] < 0 && RowHolds(row, lastNeedle_)) {
            candidates.insert(
                std::lower_bound(candidates.begin(), candidates.end(), static_cast<int>(row + 1)),
                static_cast<int>(row + 1));
        }
    }
    candidates_.swap(candidates);
}

std::int32_t AccountSearch::EmployeeOfRow(std::size_t row) const {
    const std::int32_t code = rowCode_[row];
    return code < 0 ? -1 : codeEmployee_[static_cast<std::size_t>(code)];
}

// The view stops before the closing zero byte: starts 0 and 4 give a login of 3 bytes.
bool AccountSearch::LoginHolds(std::size_t row, std::string_view needle) const {
    const std::string_view login(logins_.data() + loginStart_[row],
                                 loginStart_[row + 1] - loginStart_[row] - 1);
    return login.find(needle) != std::string_view::npos;
}

bool AccountSearch::RowHolds(std::size_t row, std::string_view needle) const {
    const std::int32_t employee = EmployeeOfRow(row);
    return LoginHolds(row, needle) ||
           (employee >= 0 && foldedEmployeeNames_[static_cast<std::size_t>(employee)].find(
                                 needle) != std::string::npos);
}

// Each employee name is searched once and the result passed on to the codes, so a row's employee
// test is a lookup rather than another text search. It must accept the same rows as RowHolds,
// which Follow uses for single rows.
void AccountSearch::Narrow(const std::string& needle) {
    // Which codes name an employee whose name holds the text.
    std::vector<char> codeMatches(codeEmployee_.size(), 0);
    bool anyEmployee = false;
    {
        std::vector<char> employeeMatches(foldedEmployeeNames_.size(), 0);
        for (std::size_t e = 0; e < foldedEmployeeNames_.size(); ++e) {
            employeeMatches[e] = foldedEmployeeNames_[e].find(needle) != std::string::npos ? 1 : 0;
        }
        for (std::size_t c = 0; c < codeEmployee_.size(); ++c) {
            const std::int32_t employee = codeEmployee_[c];
            codeMatches[c] =
                employee >= 0 ? employeeMatches[static_cast<std::size_t>(employee)] : 0;
            anyEmployee = anyEmployee || codeMatches[c] != 0;
        }
    }
    const auto byEmployee = [&](std::size_t row) {
        const std::int32_t code = rowCode_[row];
        return anyEmployee && code >= 0 && codeMatches[static_cast<std::size_t>(code)] != 0;
    };
    // A text that holds the one before can only match rows that matched it.
    if (haveCandidates_ && needle.find(lastNeedle_) != std::string::npos) {
        // After "ma", the text "mar" can only match rows already listed, so only those are tested
        // again.
        std::erase_if(candidates_, [&](int recNo) {
            const auto row = static_cast<std::size_t>(recNo - 1);
            return !byEmployee(row) && !LoginHolds(row, needle);
        });
    } else {
        // One search through every folded login: no code is the zero byte that ends each, so a
        // hit lies within one login.
        candidates_.clear();
        const std::string_view all(logins_);
        std::size_t hit = all.find(needle);
        for (std::size_t row = 0; row < rowCode_.size(); ++row) {
            // The hit never lies before this row, so being below the next start places it in this
            // row. With starts 0, 4, 9 and a hit at 5, row 0 fails and row 1 matches.
            const bool byLogin = hit != std::string_view::npos && hit < loginStart_[row + 1];
            if (byLogin || byEmployee(row)) candidates_.push_back(static_cast<int>(row + 1));
            // Searching on from the next row's start skips further hits in the same login;
            // otherwise the hit would fall behind the rows still to come.
            if (byLogin) hit = all.find(needle, loginStart_[row + 1]);
        }
    }
    lastNeedle_ = needle;
    haveCandidates_ = true;
}

// A repeated text costs only a binary search in the kept matches. With matches 3, 8 and 20, from 9
// gives 20, and from 21 wraps round to 3 if the table has that many rows.
int AccountSearch::Find(std::string_view text, int from) {
    Update();
    const std::string needle = folding_.Fold(text);
    const int rows = static_cast<int>(rowCode_.size());
    // An empty text would be found in every login, so it is answered as no match before Narrow
    // sees it.
    if (needle.empty() || rows == 0) return 0;
    if (from < 1 || from > rows) from = 1;  // past the last row: on from the first
    if (!haveCandidates_ || needle != lastNeedle_) Narrow(needle);
    if (candidates_.empty()) return 0;
    const auto next = std::lower_bound(candidates_.begin(), candidates_.end(), from);
    return next != candidates_.end() ? *next : candidates_.front();
}

// The view points into employeeNames_, so it holds only until an Update reads the employee list
// again; copy the text to keep it longer. A row number out of range gives an empty view.
std::string_view AccountSearch::EmployeeName(int recNo) {
    Update();
    if (recNo < 1 || recNo > static_cast<int>(rowCode_.size())) return {};
    const std::int32_t employee = EmployeeOfRow(static_cast<std::size_t>(recNo - 1));
    return employee < 0 ? std::string_view() : employeeNames_[static_cast<std::size_t>(employee)];
}

// The view points into logins_, which Build refills and Follow replaces, so a later call on the
// search may end it once rows have changed.
std::string_view AccountSearch::FoldedLogin(int recNo) {
    Update();
    if (recNo < 1 || recNo > static_cast<int>(rowCode_.size())) return {};
    return {logins_.data() + loginStart_[static_cast<std::size_t>(recNo - 1)],
            loginStart_[static_cast<std::size_t>(recNo)] -
                loginStart_[static_cast<std::size_t>(recNo - 1)] - 1};
}

// Empty both when the row has no listed employee and when that employee's name is empty or null.
// The view lasts as long as the one from EmployeeName.
std::string_view AccountSearch::FoldedEmployeeName(int recNo) {
    Update();
    if (recNo < 1 || recNo > static_cast<int>(rowCode_.size())) return {};
    const std::int32_t employee = EmployeeOfRow(static_cast<std::size_t>(recNo - 1));
    return employee < 0 ? std::string_view()
                        : foldedEmployeeNames_[static_cast<std::size_t>(employee)];
}

}  // namespace orvanel::accounts
