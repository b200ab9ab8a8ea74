// The names of the suite's tables and columns that accounts are made of: the one place they are
// spelled. The 24 permission columns are the catalogue's (rights/Catalogue.h).
#pragma once

#include <string_view>

namespace orvanel::accounts {

// One row per account.
inline constexpr std::string_view kAccountsTable = "setup_i";

namespace account {
inline constexpr std::string_view kKey = "Codigo";
inline constexpr std::string_view kLogin = "USUARIO";
inline constexpr std::string_view kPassword = "SENHA";  // scrambled
inline constexpr std::string_view kEmployeeCode = "CODFUN";
inline constexpr std::string_view kSector = "setor";
inline constexpr std::string_view kNickname = "apelido";
inline constexpr std::string_view kPlainPassword = "contrasenha";  // in capitals
inline constexpr std::string_view kStamp = "dataprocessamento";
// The editor's lookup field: the name of the employee whose code the account holds.
inline constexpr std::string_view kEmployeeName = "Func";
}  // namespace account

// One row per employee of the shop.
inline constexpr std::string_view kEmployeesTable = "Funcionario";

namespace employee {
inline constexpr std::string_view kCode = "codigofuncionario";
inline constexpr std::string_view kName = "nomefuncionario";
inline constexpr std::string_view kActive = "ativo";
inline constexpr std::string_view kNickname = "Apelido";
}  // namespace employee

}  // namespace orvanel::accounts
