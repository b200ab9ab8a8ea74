// An account row of setup_i as the editor declares it: its fields in order, with their sizes, the
// columns the editor writes, and the check that a login is already an account's.
#pragma once

#include <string>
#include <vector>

#include "data/DataSet.h"

namespace orvanel::accounts {

// Codigo, USUARIO, SENHA, CODFUN, the 24 permission columns in catalogue order, setor, apelido,
// contrasenha and dataprocessamento.
std::vector<data::FieldDef> EditorSetupFields();

// The columns the editor writes: the 24 permission columns, SENHA, contrasenha, CODFUN, USUARIO,
// apelido and setor. The suite's login tracking and the TIMESTAMP are not among them.
std::vector<std::string> EditorWrittenColumns();

// Of those, the passwords: SENHA and contrasenha. A save guards them by digest, so that the old
// password is never sent to the server.
std::vector<std::string> SecretColumns();

// Whether an account of setup_i has a login, read afresh at every question.
class LoginLookup {
  public:
    explicit LoginLookup(data::Connection& connection);

    // The server narrows the rows down by the login; the exact, case-sensitive comparison is
    // made here, whatever the column's collation.
    bool Held(const std::string& login);

  private:
    data::Query query_;
};

}  // namespace orvanel::accounts
