/*
 * Sorts the shown accounts under the profiles they follow, compares each account's permissions
 * with its profile's, and writes the result as CSV. DriftGroups does the sorting and comparing;
 * WriteDriftCsv then walks its groups, with PermissionName and DifferenceWord supplying the words.
 * A group only points to its profile, so the ProfileFollowing must stay alive and unchanged while
 * the groups are in use, and their account indexes hold only for the model they were made from.
 */
#include "report/ProfileDrift.h"

#include "data/CodePage.h"
#include "report/CsvWriter.h"
#include "rights/Catalogue.h"

namespace orvanel::report {
namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kNoProfile = "(sem perfil)";

// The profile, permission and held texts must already be UTF-8; only the account's own texts are
// converted here. The caller reuses both buffers from row to row, so line is emptied first.
void AppendRow(const ReportAccount& account, std::string_view profile, std::string_view permission,
               std::string_view held, std::string& utf8, std::string& line) {
    line.clear();
    AppendCsvField(profile, line);
    line += ';';
    AppendCodePageField(account.login, utf8, line);
    line += ';';
    AppendCodePageField(account.employee, utf8, line);
    line += ';';
    AppendCodePageField(account.sector, utf8, line);
    line += ';';
    AppendCsvField(permission, line);
    line += ';';
    AppendCsvField(held, line);
    line += kLineEnd;
}

}  // namespace

// Bit k of granted belongs to the k-th entry of Permissions(), so the counter has to advance for
// each permission, granted or not. Positions count from 1 and the flags from 0, hence the - 1;
// what is not granted keeps its value from NoRights.
accounts::PlainRights PlainRightsOf(const ReportAccount& account) {
    accounts::PlainRights plain = accounts::NoRights();
    std::size_t k = 0;
    for (const Permission& permission : Permissions()) {
        if (account.granted.test(k++)) {
            plain[permission.module][static_cast<std::size_t>(permission.position - 1)] = 'S';
        }
    }
    return plain;
}

std::vector<DriftGroup> DriftGroups(const ReportModel& model, const ProfileFollowing& following) {
    // With an empty progress nothing can ask to stop, so there is always a value to take.
    return *DriftGroups(model, following, {});
}

std::optional<std::vector<DriftGroup>> DriftGroups(const ReportModel& model,
                                                   const ProfileFollowing& following,
                                                   const Progress& progress) {
    // One group for each profile, at the profile's own index: a profile nobody follows still gets
    // its group, and profileOf serves directly as the place in groups.
    std::vector<DriftGroup> groups(following.profiles.size());
    for (std::size_t p = 0; p < groups.size(); ++p) groups[p].profile = &following.profiles[p];
    DriftGroup none;
    const std::vector<std::uint32_t>& shown = model.Shown();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Asked before accounts 0, 512, 1024 and so on, with the number already done; a stop drops
        // the groups made so far.
        if (progress && i % kProgressEvery == 0 && !progress(i, shown.size())) return std::nullopt;
        const std::uint32_t index = shown[i];
        const auto profile =
            index < following.profileOf.size() ? following.profileOf[index] : std::nullopt;
        // An account beyond the end of profileOf, or with a profile index out of range, is listed
        // as following none rather than left out.
        if (!profile || *profile >= groups.size()) {
            none.accounts.push_back({index, {}});
            continue;
        }
        groups[*profile].accounts.push_back(
            {index, accounts::Differences(following.profiles[*profile].rights,
                                          PlainRightsOf(model.Account(index)))});
    }
    if (!none.accounts.empty()) groups.push_back(std::move(none));
    return groups;
}

std::string PermissionName(const accounts::FlagDifference& difference) {
    const rights::Module& module = rights::Catalogue()[difference.module];
    return rights::ModuleCaption(module) + ": " +
           std::string(module.flags[static_cast<std::size_t>(difference.position - 1)].caption);
}

std::string DriftStateText(const DriftGroup& group, const DriftAccount& account) {
    if (group.profile == nullptr) return {};
    const std::size_t count = account.differences.size();
    if (count == 0) return "segue o perfil";
    // The literal is split because a hexadecimal escape takes in every hex digit after it, and the
    // final a is one.
    return count == 1 ? "1 diferen\xC3\xA7"
                        "a"
                      : std::to_string(count) +
                            " diferen\xC3\xA7"
                            "as";
}

std::string DifferenceWord(const accounts::FlagDifference& difference) {
    return difference.granted ? "concedida" : "recusada";
}

void WriteDriftCsv(const ReportModel& model, const std::vector<DriftGroup>& groups,
                   std::ostream& out) {
    std::string line(kByteOrderMark);
    line += "Perfil;Login;Funcion\xC3\xA1rio;Setor;Permiss\xC3\xA3o;Na conta";
    line += kLineEnd;
    PutCsvLine(out, line);
    std::string utf8;
    std::string profile;
    for (const DriftGroup& group : groups) {
        profile.clear();
        if (group.profile != nullptr) {
            data::AppendUtf8(group.profile->name, profile);
        } else {
            profile = kNoProfile;
        }
        for (const DriftAccount& drift : group.accounts) {
            const ReportAccount& account = model.Account(drift.account);
            if (group.profile == nullptr || drift.differences.empty()) {
                AppendRow(account, profile, "", group.profile != nullptr ? "segue o perfil" : "",
                          utf8, line);
                PutCsvLine(out, line);
                continue;
            }
            // An account with 3 differences gives 3 rows, each repeating its profile, login,
            // employee and sector.
            for (const accounts::FlagDifference& difference : drift.differences) {
                AppendRow(account, profile, PermissionName(difference), DifferenceWord(difference),
                          utf8, line);
                PutCsvLine(out, line);
            }
        }
    }
    FinishCsv(out);
}

void SaveDriftCsv(const ReportModel& model, const std::vector<DriftGroup>& groups,
                  const std::filesystem::path& path) {
    SaveFileWhole(path, [&](std::ostream& out) {
        WriteDriftCsv(model, groups, out);
        return true;
    });
}

}  // namespace orvanel::report
