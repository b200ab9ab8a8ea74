// The editor's declaration of an account row of setup_i: its fields in order, with their sizes.
#pragma once

#include <string>
#include <vector>

#include "data/DataSet.h"

namespace orvanel::data {

// Codigo, USUARIO, SENHA, CODFUN, the 24 permission columns in catalogue order, setor, apelido,
// contrasenha and dataprocessamento.
std::vector<FieldDef> EditorSetupFields();

// The columns the editor writes: the 24 permission columns, SENHA, contrasenha, CODFUN, USUARIO,
// apelido and setor. The suite's login tracking and the TIMESTAMP are not among them.
std::vector<std::string> EditorWrittenColumns();

}  // namespace orvanel::data
