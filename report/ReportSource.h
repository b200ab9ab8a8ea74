// The accounts as the report reads them from the rows the editor holds.
#pragma once

#include <vector>

#include "accounts/AccountSearch.h"
#include "data/DataSet.h"
#include "report/Progress.h"
#include "report/ReportModel.h"

namespace orvanel::report {

// Every row of the accounts table in its order: login, the employee's name as the editor's find
// knows it (empty when the employee list holds none with the account's code), sector, and the
// 24 stored permission columns. The password columns are not read. When progress asks to stop,
// the accounts read so far.
std::vector<AccountSource> ReadAccounts(const data::DataSet& accounts,
                                        accounts::AccountSearch& employeeNames,
                                        const Progress& progress = {});

}  // namespace orvanel::report
