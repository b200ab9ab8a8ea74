// What the database tests of data/ share: a connection to the test's own database and a look
// at what a table holds.
#pragma once

#include <string>
#include <vector>

#include "accounts/SetupRecord.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::data::test {

using orvanel::accounts::EditorSetupFields;
using orvanel::test::SettingsFor;

// The USUARIO of every held row, in order.
inline std::vector<std::string> HeldLogins(const DataSet& table) {
    std::vector<std::string> logins;
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
        logins.push_back(table.ValueAt(recNo, "USUARIO"));
    }
    return logins;
}

// The text of one value of the test's database, "NULL" for null.
inline std::string ServerValue(orvanel::test::TestDatabase& db, const std::string& sql) {
    const auto rows = db.Rows(sql);
    if (rows.empty() || rows.front().empty()) return "<no row>";
    return rows.front().front().value_or("NULL");
}

}  // namespace orvanel::data::test
