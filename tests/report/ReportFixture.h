// A small company for the report's tests: strings shorter and longer than their module's, a
// lower-case flag, a module whose access is refused while other flags are granted, and texts
// that need quoting in a spreadsheet file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report/ReportModel.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"

namespace orvanel::test {

inline const rights::Keys kReportKeys{"27/45", "K"};

// column -> plain flags; columns not named are empty.
inline report::AccountSource Source(const std::string& login, std::string employee,
                                    std::string sector,
                                    const std::vector<std::pair<std::string, std::string>>& plain) {
    // The key stands for setup_i's: the login is unique here.
    report::AccountSource source{"#" + login, login, std::move(employee), std::move(sector), {}};
    const auto modules = rights::Catalogue();
    for (const auto& [column, flags] : plain) {
        for (std::size_t m = 0; m < modules.size(); ++m) {
            if (modules[m].column == column)
                source.stored[m] = rights::ScrambleText(flags, kReportKeys);
        }
    }
    return source;
}

// Texts are Windows-1252 bytes, as the database holds them.
inline std::vector<report::AccountSource> SmallCompany() {
    return {
        // Every client flag; cheques shorter than the module (positions 3 to 5 missing);
        // utilities longer than the module (positions 7 and 8 are not the catalogue's).
        Source("ANA PAULA", "ANA PAULA SOUZA", "CAIXA",
               {{"CLI", "SSSSS"}, {"CHQ", "SS"}, {"UTI", "NNNNNSSS"}}),
        // Cheques inclusion and deletion without cheques access; a lower-case "s" is refused.
        Source("JOS\xC9", "JOS\xC9 APARECIDO DA SILVA", "GER\xCANCIA; LOJA 2",
               {{"CHQ", "NSNSN"}, {"CLI", "s"}}),
        // Nothing at all, and a sector a spreadsheet would take for a formula.
        Source("BETO", "", "=1+1", {}),
    };
}

}  // namespace orvanel::test
