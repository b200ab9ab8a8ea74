#include "accounts/SetupRecord.h"

#include <string>

#include "accounts/Columns.h"
#include "rights/Catalogue.h"

namespace orvanel::accounts {

using data::FieldDef;
using data::FieldKind;

namespace {

FieldDef Text(std::string_view name, std::size_t size) {
    return {std::string(name), FieldKind::Text, size};
}

}  // namespace

std::vector<FieldDef> EditorSetupFields() {
    std::vector<FieldDef> fields{{std::string(account::kKey), FieldKind::Integer, 0, true},
                                 Text(account::kLogin, 15),
                                 Text(account::kPassword, 15),
                                 Text(account::kEmployeeCode, 3)};
    for (const rights::Module& module : rights::Catalogue()) {
        fields.push_back(Text(module.column, 8));
    }
    fields.push_back(Text(account::kSector, 15));
    fields.push_back(Text(account::kNickname, 50));
    fields.push_back(Text(account::kPlainPassword, 15));
    fields.push_back({std::string(account::kStamp), FieldKind::DateTime});
    return fields;
}

std::vector<std::string> EditorWrittenColumns() {
    std::vector<std::string> columns;
    for (const rights::Module& module : rights::Catalogue()) columns.emplace_back(module.column);
    for (const std::string_view column :
         {account::kPassword, account::kPlainPassword, account::kEmployeeCode, account::kLogin,
          account::kNickname, account::kSector}) {
        columns.emplace_back(column);
    }
    return columns;
}

std::vector<std::string> SecretColumns() {
    return {std::string(account::kPassword), std::string(account::kPlainPassword)};
}

LoginLookup::LoginLookup(data::Connection& connection)
    : query_(connection, {Text(account::kLogin, 15)},
             "SELECT " + std::string(account::kLogin) + " FROM " + std::string(kAccountsTable) +
                 " WHERE " + std::string(account::kLogin) + " = ?") {}

bool LoginLookup::Held(const std::string& login) {
    query_.SetParameters({login});
    query_.Open();
    const bool held = query_.Locate(account::kLogin, login);
    query_.Close();
    return held;
}

}  // namespace orvanel::accounts
