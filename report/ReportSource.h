// The accounts as the report reads them from the rows the editor holds.
#pragma once

#include "accounts/AccountSearch.h"
#include "data/DataSet.h"
#include "report/Progress.h"
#include "report/ReportModel.h"
#include "rights/Scrambler.h"

namespace orvanel::report {

// The model of every row of the accounts table in its order: login, the employee's name as the
// editor's find knows it (empty when the employee list holds none with the account's code),
// sector, and the 24 stored permission columns. The held rows are read where they lie, once,
// with what the find has already folded; the password columns are not read. When progress asks
// to stop, the model is unfinished and must not be used.
ReportModel ModelOfHeldAccounts(const data::DataSet& accounts, accounts::AccountSearch& search,
                                const rights::Keys& keys, const Progress& progress = {});

}  // namespace orvanel::report
