#include "report/ReportSource.h"

#include <array>

#include "accounts/Columns.h"

namespace orvanel::report {

ReportModel ModelOfHeldAccounts(const data::DataSet& accounts, accounts::AccountSearch& search,
                                const rights::Keys& keys, const Progress& progress) {
    if (!accounts.Active()) return ReportModel(0, {}, keys, search.Folding(), progress);
    const auto modules = rights::Catalogue();
    const data::Field& key = accounts.FieldByName(accounts::account::kKey);
    const data::Field& login = accounts.FieldByName(accounts::account::kLogin);
    const data::Field& sector = accounts.FieldByName(accounts::account::kSector);
    std::array<const data::Field*, kModuleCount> columns{};
    for (std::size_t m = 0; m < modules.size(); ++m) {
        columns[m] = &accounts.FieldByName(modules[m].column);
    }
    const auto text = [&](int recNo, const data::Field& field) {
        return accounts.HeldValue(recNo, field).value_or(std::string_view());
    };
    const auto read = [&](std::size_t index) {
        const int recNo = static_cast<int>(index + 1);
        AccountView view{text(recNo, key),
                         text(recNo, login),
                         search.EmployeeName(recNo),
                         text(recNo, sector),
                         {},
                         search.FoldedLogin(recNo),
                         search.FoldedEmployeeName(recNo)};
        for (std::size_t m = 0; m < modules.size(); ++m) view.stored[m] = text(recNo, *columns[m]);
        return view;
    };
    return ReportModel(static_cast<std::size_t>(accounts.RecordCount()), read, keys,
                       search.Folding(), progress);
}

}  // namespace orvanel::report
