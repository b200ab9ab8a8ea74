// The access profiles as the editor knows them: every profile and which account follows which,
// read from the server when the accounts are opened or refreshed and kept while the operator
// works, and what the bar says of the account on screen.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "accounts/ProfileStore.h"

namespace orvanel::editor {

class AccountProfiles {
  public:
    explicit AccountProfiles(data::Connection& connection);

    accounts::ProfileStore& Store() { return store_; }

    // Reads the profiles and the links again.
    void Read();
    const std::vector<accounts::Profile>& Profiles() const { return profiles_; }
    const accounts::Profile* Find(unsigned long long id) const;
    // The profile the account follows, or nullptr.
    const accounts::Profile* ProfileOf(const std::string& account) const;
    // The keys of the accounts that follow the profile.
    std::vector<std::string> Followers(unsigned long long profile) const;

    // The account follows the profile from now on, or none; stored at once.
    void SetLink(const std::string& account, std::optional<unsigned long long> profile);

  private:
    accounts::ProfileStore store_;
    std::vector<accounts::Profile> profiles_;
    std::unordered_map<std::string, unsigned long long> links_;
};

// What the bar shows: "Perfil: CAIXA" or "Perfil: CAIXA (3 diferenças)", and the tool tip that
// lists the differences; both empty without a profile.
struct ProfileCaption {
    QString text;
    QString toolTip;
};
ProfileCaption CaptionOf(const accounts::Profile* profile, const accounts::PlainRights& account);

// One difference as the operator reads it: "Caixa: Exclusão (concedida nesta conta)".
QString DifferenceText(const accounts::FlagDifference& difference);

}  // namespace orvanel::editor
