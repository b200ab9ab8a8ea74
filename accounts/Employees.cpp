#include "accounts/Employees.h"

#include "accounts/Columns.h"

namespace orvanel::accounts {

using data::FieldKind;

namespace {

std::string SelectEmployees() {
    using namespace employee;
    return "Select " + std::string(kCode) + "," + std::string(kName) + "," + std::string(kActive) +
           "," + std::string(kNickname) + " from " + std::string(kEmployeesTable);
}

std::string Active() {
    const std::string active(employee::kActive);
    return "((" + active + " ='A') OR (" + active + " ='S'))";
}

}  // namespace

std::vector<data::FieldDef> EmployeeFields() {
    return {{std::string(employee::kCode), FieldKind::Integer, 0, true},
            {std::string(employee::kName), FieldKind::Text, 50},
            {std::string(employee::kActive), FieldKind::Text, 1},
            {std::string(employee::kNickname), FieldKind::Text, 35}};
}

std::string ActiveEmployeesSql() { return SelectEmployees() + "\r\nWhere " + Active(); }

std::string ActiveEmployeeByCodeSql() {
    return SelectEmployees() + " Where " + Active() + " and " + std::string(employee::kCode) +
           " = ?";
}

std::optional<long long> EmployeeCodeNumber(std::string_view stored) {
    return data::IntegerOfText(stored);
}

}  // namespace orvanel::accounts
