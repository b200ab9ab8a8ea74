// The editor's declaration of an account row of setup_i: its fields in order, with their sizes.
#pragma once

#include <vector>

#include "data/DataSet.h"

namespace orvanel::data {

// Codigo, USUARIO, SENHA, CODFUN, the 24 permission columns in catalogue order, setor, apelido,
// contrasenha and dataprocessamento.
std::vector<FieldDef> EditorSetupFields();

}  // namespace orvanel::data
