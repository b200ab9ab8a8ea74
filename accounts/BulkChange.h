// One change of permissions over many held accounts: which accounts (those a find shows, a
// sector's, a profile's, rows picked elsewhere), what each of them would then hold, and the
// batch that stores it in one transaction.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/AccountBatch.h"
#include "accounts/RightsChange.h"
#include "data/DataSet.h"

namespace orvanel::accounts {

class AccountSearch;

// Held rows (1-based, in held order) whose login or employee contains text, as the find reads it.
std::vector<int> RowsFound(AccountSearch& search, int rowCount, std::string_view text);
// Held rows whose sector is `sector` (code page), blanks at the end left out on both sides.
std::vector<int> RowsInSector(const data::DataSet& accounts, std::string_view sector);
// Held rows of the accounts with these keys.
std::vector<int> RowsOfKeys(const data::DataSet& accounts, std::span<const std::string> keys);
// The sectors the held accounts have, each once, in held order; none for a blank sector.
std::vector<std::string> HeldSectors(const data::DataSet& accounts);

// What a bulk change does to one account.
struct BulkLine {
    std::string key;
    std::string login;  // as held
    std::vector<FlagChange> changes;
};

// The accounts the change changes, each with its batch entry; those it leaves as they are only
// counted. The batch reads the held rows: it is good until the accounts are read again.
struct BulkPlan {
    std::vector<BulkLine> lines;
    std::vector<BatchAccount> batch;
    std::size_t unchanged = 0;
};
BulkPlan PlanBulkChange(const data::DataSet& accounts, std::span<const int> rows,
                        const RightsChange& change, const rights::Keys& keys);

}  // namespace orvanel::accounts
