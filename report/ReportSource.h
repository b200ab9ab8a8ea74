// The accounts as the report reads them from the rows the editor holds.
#pragma once

#include <vector>

#include "data/DataSet.h"
#include "report/ReportModel.h"

namespace orvanel::report {

// Every row of the accounts table in its order: login, the employee's name from the employee
// list (empty when no listed employee has the account's code, as the editor shows it), sector,
// and the 24 stored permission columns. The password columns are not read.
std::vector<AccountSource> ReadAccounts(const data::DataSet& accounts,
                                        const data::DataSet& employees);

}  // namespace orvanel::report
