// What the database tests of data/ share: a connection to the test's own database and the
// editor's declaration of setup_i.
#pragma once

#include <string>
#include <vector>

#include "data/Connection.h"
#include "data/DataSet.h"
#include "rights/Catalogue.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::data::test {

inline ConnectionSettings SettingsFor(const orvanel::test::TestDatabase& db) {
    const auto& server = orvanel::test::Server();
    ConnectionSettings settings;
    settings.user = server.user;
    settings.password = server.password;
    settings.server = server.host;
    settings.port = server.port;
    settings.database = db.Name();
    settings.connectTimeout = 10;
    return settings;
}

// The fields the editor declares on setup_i, in its order.
inline std::vector<FieldDef> EditorSetupFields() {
    std::vector<FieldDef> fields = {{"Codigo", FieldKind::Integer, 0, true},
                                    {"USUARIO", FieldKind::Text, 15},
                                    {"SENHA", FieldKind::Text, 15},
                                    {"CODFUN", FieldKind::Text, 3}};
    for (const auto& module : rights::Catalogue()) {
        fields.push_back({std::string(module.column), FieldKind::Text, 8});
    }
    fields.push_back({"setor", FieldKind::Text, 15});
    fields.push_back({"apelido", FieldKind::Text, 50});
    fields.push_back({"contrasenha", FieldKind::Text, 15});
    fields.push_back({"dataprocessamento", FieldKind::DateTime});
    return fields;
}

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
