#include "rights/Catalogue.h"

#include <initializer_list>
#include <stdexcept>

namespace orvanel::rights {

namespace {

// A module row; n is the number of boxes listed, in stored position order.
constexpr Module Row(std::string_view column, std::string_view caption, std::string_view groupBox,
                     std::string_view panel, int page, std::initializer_list<FlagBox> boxes,
                     bool hasAccessBox) {
    Module m{column, caption, groupBox, panel, page, 0, {}, hasAccessBox};
    for (const FlagBox& box : boxes) m.flags[static_cast<std::size_t>(m.n++)] = box;
    return m;
}

// One of the 23 business modules: position 1 is its access box.
constexpr Module Business(std::string_view column, std::string_view caption,
                          std::string_view groupBox, std::string_view panel, int page,
                          std::initializer_list<FlagBox> boxes) {
    return Row(column, caption, groupBox, panel, page, boxes, true);
}

// The release rights on their own page, without an access box.
constexpr Module Utilities(std::string_view column, std::string_view caption,
                           std::string_view groupBox, std::string_view panel,
                           std::initializer_list<FlagBox> boxes) {
    return Row(column, caption, groupBox, panel, 0, boxes, false);
}

constexpr std::array<Module, kModuleCount> kModules{
    // Page 1.
    // The "Exclusão" box stands third on screen but is stored at position 5.
    Business("CLI", "Clientes", "clientsGroup", "modulesPanel1", 1,
             {{"cbxCliAcesso", "Acesso"},
              {"cbxCliInc", "Inclusão"},
              {"cbxCliAtu", "Atualização"},
              {"cbxCliRel", "Relatório"},
              {"cbxCliexc", "Exclusão"}}),
    Business("FOR_", "F&ornecedores", "suppliersGroup", "modulesPanel1", 1,
             {{"cbxForAcesso", "Acesso"},
              {"cbxForInc", "Inclusão"},
              {"cbxForAtu", "Atualização"},
              {"cbxForRel", "Relatório"}}),
    Business("FUN", "Funcionários", "employeesGroup", "modulesPanel1", 1,
             {{"cbxFuncAcesso", "Acesso"},
              {"cbxFuncInc", "Inclusão"},
              {"cbxFuncAtu", "Atualização"},
              {"cbxFuncRel", "Relatório"},
              {"cbxFuncRelGer", "Relatórios Gerenciais"}}),
    Business("DEP", "Dependente", "dependantsGroup", "modulesPanel1", 1,
             {{"cbxDepAcesso", "Acesso"},
              {"cbxDepInc", "Inclusão"},
              {"cbxDepAlt", "Alteração"},
              {"cbxDepAtu", "Atualização"}}),
    Business("FIL", "Filiais", "branchesGroup", "modulesPanel1", 1,
             {{"cbxFilAcesso", "Acesso"}, {"cbxFilInc", "Inclusão"}, {"cbxFilAtu", "Atualização"}}),
    Business("REC", "Receita", "revenueGroup", "modulesPanel1", 1,
             {{"cbxRecAcesso", "Acesso"},
              {"cbxRecInc", "Inclusão"},
              {"cbxRecAlt", "Alteração"},
              {"cbxRecAtu", "Atualização"},
              {"cbxRecRel", "Relatório"}}),
    // Page 2.
    Business("SUB", "Sub-Grupo", "subgroupsGroup", "modulesPanel2", 2,
             {{"cbxSubAcesso", "Acesso"},
              {"cbxSubInc", "Inclusão"},
              {"cbxSubAlt", "Alteração"},
              {"cbxSubAtu", "Atualização"}}),
    Business("GRU", "Grupo", "groupsGroup", "modulesPanel2", 2,
             {{"cbxGruAcesso", "Acesso"}, {"cbxGruInc", "Inclusão"}, {"cbxGruAtu", "Atualização"}}),
    Business("GRI", "Grife", "brandsGroup", "modulesPanel2", 2,
             {{"cbxGriAcesso", "Acesso"}, {"cbxGriInc", "Inclusão"}, {"cbxGriAtu", "Atualização"}}),
    Business("ORC", "Orçamento", "quotesGroup", "modulesPanel2", 2,
             {{"cbxOrcAcesso", "Acesso"},
              {"cbxOrcInc", "Inclusão"},
              {"cbxOrcExc", "Exclusão"},
              {"cbxOrcRel", "Relatório"},
              {"cbxOrcRelGer", "Relatório Gerencial"}}),
    Business("ENT", "Entrada de Produto", "productEntryGroup", "modulesPanel2", 2,
             {{"cbxEntAcesso", "Acesso"},
              {"cbxEntInc", "Inclusão"},
              {"cbxEntAtu", "Atualização"},
              {"cbxEntRel", "Relatório"}}),
    Business("PRO", "Produto", "productsGroup", "modulesPanel2", 2,
             {{"cbxProAcesso", "Acesso"},
              {"cbxProInc", "Inclusão"},
              {"cbxProExc", "Exclusãoo"},
              {"cbxProAtu", "Atualização"},
              {"cbxProRel", "Relatório"}}),
    // Page 3.
    Business("TRF", "Transferência", "transfersGroup", "modulesPanel3", 3,
             {{"cbxTranAcesso", "Acesso"},
              {"cbxTranInc", "Inclusão"},
              {"cbxTranAtu", "Atualização"},
              {"cbxTranRel", "Relatório"}}),
    Business("CMO", "Cadastro e Manutenção", "registrationGroup", "modulesPanel3", 3,
             {{"cbxCmoAcesso", "Acesso"},
              {"cbxCmoInc", "Inclusão"},
              {"cbxCmoAlt", "Alteração"},
              {"cbxCmoExc", "Exclusão"},
              {"cbxCmoRel", "Relatório"}}),
    Business("BAI", "Baixa", "writeOffsGroup", "modulesPanel3", 3,
             {{"cbxBaiAcesso", "Acesso"},
              {"cbxBaiInc", "Inclusão"},
              {"cbxBaiAlt", "Alteração"},
              {"cbxBaiExc", "Exclusão"},
              {"cbxBaiRel", "Relatório"}}),
    Business("CMOC", "Cadastro de Cartão", "cardRegistrationGroup", "modulesPanel3", 3,
             {{"cbxCmocAcesso", "Acesso"}, {"cbxCmocInc", "Inclusão"}, {"cbxCmocExc", "Exclusão"}}),
    Business("TCO", "Tipo de Cartão", "cardTypesGroup", "modulesPanel3", 3,
             {{"cbxTcoAcesso", "Acesso"}, {"cbxTcoInc", "Inclusão"}, {"cbxTcoExc", "Exclusão"}}),
    Business("CAI", "Caixa", "cashDeskGroup", "modulesPanel3", 3,
             {{"cbxCaiAcesso", "Acesso"},
              {"cbxCaiInc", "Inclusão"},
              {"cbxCaiAlt", "Alteração"},
              {"cbxCaiExc", "Exclusão"},
              {"cbxCaiRel", "Relatório"}}),
    // Page 4.
    Business("CPG", "Condições de Pagamento", "paymentTermsGroup", "modulesPanel4", 4,
             {{"cbxCpoAcesso", "Acesso"},
              {"cbxCpoInc", "Inclusão"},
              {"cbxCpoAlt", "Alteração"},
              {"cbxCpoExc", "Exclusão"}}),
    Business("CHQ", "Cheques", "chequesGroup", "modulesPanel4", 4,
             {{"cbxChqAcesso", "Acesso"},
              {"cbxChqInc", "Inclusão"},
              {"cbxChqAlt", "Alteração"},
              {"cbxChqExc", "Exclusão"},
              {"cbxChqRel", "Relatório"}}),
    Business("TSF", "Serviços de Filmes", "filmServicesGroup", "modulesPanel4", 4,
             {{"cbxTsfAcesso", "Acesso"},
              {"cbxTsfInc", "Inclusão"},
              {"cbxTsfAlt", "Alteração"},
              {"cbxTsfExc", "Exclusão"}}),
    Business("TFS", "Tamanho de Filmes", "filmSizesGroup", "modulesPanel4", 4,
             {{"cbxTfsAcesso", "Acesso"},
              {"cbxTfsInc", "Inclusão"},
              {"cbxTfsAlt", "Alteração"},
              {"cbxTfsExc", "Exclusão"}}),
    Business("RFS", "Revelação de Filmes", "filmDevelopingGroup", "modulesPanel4", 4,
             {{"cbxRfsAcesso", "Acesso"},
              {"cbxRfsInc", "Inclusão"},
              {"cbxRfsAlt", "Alteração"},
              {"cbxRfsExc", "Exclusão"},
              {"cbxRfsRel", "Relatório"}}),
    // The release rights have no access box.
    Utilities("UTI", "Utilitários", "utilitiesGroup", "releasePanel",
              {{"cbxPermissoes", "Permissões"},
               {"cbxCancelamento", "Cancelamento de Vendas"},
               {"cbxCopia", "Cópia de Segurança"},
               {"cbxTransf", "Transferências"},
               {"cbxAlteracao", "Alteração de Estoque"},
               {"cbxCorrigir", "Troca de Produtos"}}),
};

constexpr std::size_t CountPermissions() {
    std::size_t count = 0;
    for (const Module& m : kModules) count += static_cast<std::size_t>(m.n);
    return count;
}
static_assert(CountPermissions() == kPermissionCount, "every permission has one check box");

}  // namespace

std::span<const Module> Catalogue() { return kModules; }

const Module* FindModule(std::string_view column) {
    for (const Module& m : kModules) {
        if (m.column == column) return &m;
    }
    return nullptr;
}

std::string FlagFromCheckBox(bool checked, const Keys& keys) {
    return ScrambleText(checked ? "S" : "N", keys);
}

bool FlagIsSet(std::string_view plain, int position) {
    if (position < 1 || static_cast<std::size_t>(position) > plain.size()) return false;
    return plain[static_cast<std::size_t>(position) - 1] == 'S';
}

std::string EncodeModule(const Module& m, std::span<const bool> checked, const Keys& keys) {
    const auto n = static_cast<std::size_t>(m.n);
    if (checked.size() < n)
        // Error texts are in the code page: "módulo", "permissões".
        throw std::invalid_argument(
            "O m\xF3"
            "dulo " +
            std::string(m.column) + " tem " + std::to_string(n) +
            " permiss\xF5"
            "es, e vieram " +
            std::to_string(checked.size()) + ".");
    std::string stored;
    // Flag by flag, as the suite's other programs write them.
    for (std::size_t p = 0; p < n; ++p) stored += FlagFromCheckBox(checked[p], keys);
    return stored;
}

std::string DecodeColumn(std::string_view stored, const Keys& keys) {
    return ScrambleText(stored, keys);
}

std::string ModuleCaption(const Module& module) {
    std::string caption;
    for (std::size_t i = 0; i < module.caption.size(); ++i) {
        if (module.caption[i] == '&' && ++i >= module.caption.size()) break;
        caption += module.caption[i];
    }
    return caption;
}

}  // namespace orvanel::rights
