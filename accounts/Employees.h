// The shop's employees as accounts see them: the list of active employees an account is made for,
// the one active employee of a code, and how an account's employee code is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataSet.h"

namespace orvanel::accounts {

// codigofuncionario, nomefuncionario, ativo and Apelido of Funcionario.
std::vector<data::FieldDef> EmployeeFields();

// Every active employee ("A" or "S"), with EmployeeFields.
std::string ActiveEmployeesSql();

// The active employee whose code is the statement's one parameter, with EmployeeFields.
std::string ActiveEmployeeByCodeSql();

// The employee an account's stored code names: the number it holds, blanks around the digits
// and a plus sign allowed (other programs of the suite write codes such as " 7" or "007");
// nothing when it holds no number. The editor's lookup field matches codes by the same rule.
std::optional<long long> EmployeeCodeNumber(std::string_view stored);

}  // namespace orvanel::accounts
