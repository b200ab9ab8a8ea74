#include "accounts/BulkChange.h"

#include <algorithm>
#include <unordered_set>

#include "accounts/AccountSearch.h"
#include "accounts/Columns.h"
#include "rights/Catalogue.h"

namespace orvanel::accounts {
namespace {

std::string_view TrimmedEnd(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<int> RowsFound(AccountSearch& search, int rowCount, std::string_view text) {
    std::vector<int> rows;
    // The find goes on from the first row past the last: one round is every match.
    for (int row = search.Find(text, 1); row != 0 && (rows.empty() || row > rows.back());
         row = row < rowCount ? search.Find(text, row + 1) : 0) {
        rows.push_back(row);
    }
    return rows;
}

std::vector<int> RowsInSector(const data::DataSet& accounts, std::string_view sector) {
    std::vector<int> rows;
    const data::Field& field = accounts.FieldByName(account::kSector);
    const std::string_view wanted = TrimmedEnd(sector);
    for (int row = 1; row <= accounts.RecordCount(); ++row) {
        if (TrimmedEnd(accounts.HeldValue(row, field).value_or("")) == wanted) rows.push_back(row);
    }
    return rows;
}

std::vector<int> RowsOfKeys(const data::DataSet& accounts, std::span<const std::string> keys) {
    std::vector<int> rows;
    for (const std::string& key : keys) {
        if (const int row = accounts.FindRecNo(account::kKey, key); row != 0) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<std::string> HeldSectors(const data::DataSet& accounts) {
    std::vector<std::string> sectors;
    std::unordered_set<std::string> seen;
    const data::Field& field = accounts.FieldByName(account::kSector);
    for (int row = 1; row <= accounts.RecordCount(); ++row) {
        std::string sector(TrimmedEnd(accounts.HeldValue(row, field).value_or("")));
        if (!sector.empty() && seen.insert(sector).second) sectors.push_back(std::move(sector));
    }
    return sectors;
}

BulkPlan PlanBulkChange(const data::DataSet& accounts, std::span<const int> rows,
                        const RightsChange& change, const rights::Keys& keys) {
    BulkPlan plan;
    const auto catalogue = rights::Catalogue();
    const data::Field& key = accounts.FieldByName(account::kKey);
    const data::Field& login = accounts.FieldByName(account::kLogin);
    for (const int row : rows) {
        RightStrings stored;
        for (std::size_t m = 0; m < catalogue.size(); ++m) {
            stored[m] = std::string(
                accounts.HeldValue(row, accounts.FieldByName(catalogue[m].column)).value_or(""));
        }
        RightStrings after = ApplyRightsChange(stored, change, keys);
        std::vector<FlagChange> changes = DifferentFlags(stored, after, keys);
        // Left out when no flag would read otherwise, even if its bytes would: a short string
        // filled with refusals says the same as before.
        if (changes.empty()) {
            ++plan.unchanged;
            continue;
        }
        BatchAccount account;
        account.key = std::string(accounts.HeldValue(row, key).value_or(""));
        account.read = [&accounts, row](std::string_view column) {
            return accounts.HeldValue(row, accounts.FieldByName(column));
        };
        for (std::size_t m = 0; m < catalogue.size(); ++m) account.rights[m] = std::move(after[m]);
        plan.lines.push_back({account.key, std::string(accounts.HeldValue(row, login).value_or("")),
                              std::move(changes)});
        plan.batch.push_back(std::move(account));
    }
    return plan;
}

}  // namespace orvanel::accounts
