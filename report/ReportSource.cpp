#include "report/ReportSource.h"

#include <unordered_map>

namespace orvanel::report {

std::vector<AccountSource> ReadAccounts(const data::DataSet& accounts,
                                        const data::DataSet& employees) {
    std::unordered_map<std::string, std::string> names;
    if (employees.Active()) {
        for (int recNo = 1; recNo <= employees.RecordCount(); ++recNo) {
            names.emplace(employees.ValueAt(recNo, "codigofuncionario"),
                          employees.ValueAt(recNo, "nomefuncionario"));
        }
    }
    std::vector<AccountSource> sources;
    if (!accounts.Active()) return sources;
    const auto modules = rights::Catalogue();
    sources.reserve(static_cast<std::size_t>(accounts.RecordCount()));
    for (int recNo = 1; recNo <= accounts.RecordCount(); ++recNo) {
        AccountSource source;
        source.login = accounts.ValueAt(recNo, "USUARIO");
        source.sector = accounts.ValueAt(recNo, "setor");
        if (const auto name = names.find(accounts.ValueAt(recNo, "CODFUN")); name != names.end()) {
            source.employee = name->second;
        }
        for (std::size_t m = 0; m < modules.size(); ++m) {
            source.stored[m] = accounts.ValueAt(recNo, modules[m].column);
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace orvanel::report
