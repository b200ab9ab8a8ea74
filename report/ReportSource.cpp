#include "report/ReportSource.h"

#include <array>

#include "accounts/Columns.h"

namespace orvanel::report {

std::vector<AccountSource> ReadAccounts(const data::DataSet& accounts,
                                        accounts::AccountSearch& employeeNames,
                                        const Progress& progress) {
    std::vector<AccountSource> sources;
    if (!accounts.Active()) return sources;
    const auto modules = rights::Catalogue();
    const data::Field& key = accounts.FieldByName(accounts::account::kKey);
    const data::Field& login = accounts.FieldByName(accounts::account::kLogin);
    const data::Field& sector = accounts.FieldByName(accounts::account::kSector);
    std::array<const data::Field*, kModuleCount> columns{};
    for (std::size_t m = 0; m < modules.size(); ++m) {
        columns[m] = &accounts.FieldByName(modules[m].column);
    }
    const auto text = [&](int recNo, const data::Field& field) {
        return std::string(accounts.HeldValue(recNo, field).value_or(std::string_view()));
    };
    const auto total = static_cast<std::size_t>(accounts.RecordCount());
    sources.reserve(total);
    for (int recNo = 1; recNo <= accounts.RecordCount(); ++recNo) {
        if (progress && (sources.size() % kProgressEvery) == 0 &&
            !progress(sources.size(), total)) {
            return sources;
        }
        AccountSource source;
        source.key = text(recNo, key);
        source.login = text(recNo, login);
        source.employee = std::string(employeeNames.EmployeeName(recNo));
        source.sector = text(recNo, sector);
        for (std::size_t m = 0; m < modules.size(); ++m)
            source.stored[m] = text(recNo, *columns[m]);
        sources.push_back(std::move(source));
    }
    if (progress) progress(total, total);
    return sources;
}

}  // namespace orvanel::report
