// The report's view "por perfil": each profile, the accounts that follow it and, for each, the
// permissions where it differs from its profile, granted or refused; the accounts that follow no
// profile apart. Plain code, no widgets, no Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "accounts/ProfileStore.h"
#include "report/Progress.h"
#include "report/ReportModel.h"

namespace orvanel::report {

// The profiles, and the profile each account of the report follows (an index into profiles),
// in the report's account order.
struct ProfileFollowing {
    std::vector<accounts::Profile> profiles;
    std::vector<std::optional<std::size_t>> profileOf;
};

struct DriftAccount {
    std::uint32_t account = 0;  // index into the report's accounts
    std::vector<accounts::FlagDifference> differences;
};

// One profile and its shown accounts in the report's order; profile nullptr: the accounts that
// follow none.
struct DriftGroup {
    const accounts::Profile* profile = nullptr;
    std::vector<DriftAccount> accounts;
};

// The groups of the accounts the model shows: every profile in its order, then the accounts
// without one (when there are any).
std::vector<DriftGroup> DriftGroups(const ReportModel& model, const ProfileFollowing& following);
// The same with progress: nothing when it asked to stop.
std::optional<std::vector<DriftGroup>> DriftGroups(const ReportModel& model,
                                                   const ProfileFollowing& following,
                                                   const Progress& progress);

// The account's flags as the report decoded them.
accounts::PlainRights PlainRightsOf(const ReportAccount& account);

// "Caixa: Exclusão" (UTF-8).
std::string PermissionName(const accounts::FlagDifference& difference);
// What the view says of an account beside its login: "segue o perfil", "1 diferença",
// "3 diferenças", nothing for an account without a profile (UTF-8).
std::string DriftStateText(const DriftGroup& group, const DriftAccount& account);
// "concedida" or "recusada": what the account holds where it differs (UTF-8).
std::string DifferenceWord(const accounts::FlagDifference& difference);

// Header "Perfil;Login;Funcionário;Setor;Permissão;Na conta", then a row per difference; an
// account that follows its profile exactly has one row with "segue o perfil", one without a
// profile one row with the profile "(sem perfil)". Throws std::runtime_error when the stream
// fails.
void WriteDriftCsv(const ReportModel& model, const std::vector<DriftGroup>& groups,
                   std::ostream& out);
void SaveDriftCsv(const ReportModel& model, const std::vector<DriftGroup>& groups,
                  const std::filesystem::path& path);

}  // namespace orvanel::report
