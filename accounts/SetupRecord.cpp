#include "accounts/SetupRecord.h"

#include <string>

#include "rights/Catalogue.h"

namespace orvanel::data {

std::vector<FieldDef> EditorSetupFields() {
    std::vector<FieldDef> fields{{"Codigo", FieldKind::Integer, 0, true},
                                 {"USUARIO", FieldKind::Text, 15},
                                 {"SENHA", FieldKind::Text, 15},
                                 {"CODFUN", FieldKind::Text, 3}};
    for (const rights::Module& module : rights::Catalogue()) {
        fields.push_back({std::string(module.column), FieldKind::Text, 8});
    }
    fields.push_back({"setor", FieldKind::Text, 15});
    fields.push_back({"apelido", FieldKind::Text, 50});
    fields.push_back({"contrasenha", FieldKind::Text, 15});
    fields.push_back({"dataprocessamento", FieldKind::DateTime});
    return fields;
}

std::vector<std::string> EditorWrittenColumns() {
    std::vector<std::string> columns;
    for (const rights::Module& module : rights::Catalogue()) columns.emplace_back(module.column);
    for (const char* column : {"SENHA", "contrasenha", "CODFUN", "USUARIO", "apelido", "setor"}) {
        columns.emplace_back(column);
    }
    return columns;
}

}  // namespace orvanel::data
