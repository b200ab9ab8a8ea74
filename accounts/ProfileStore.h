// Access profiles: named sets of the 103 flags, and which account follows which, kept in two
// InnoDB tables of the program's own beside setup_i (with primary keys, so that a cluster
// replicates them), made the first time a profile is stored. setup_i is never touched here: a
// profile reaches an account only as its 24 strings, through a save.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/ProfileRights.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/TextFolding.h"

namespace orvanel::accounts {

inline constexpr std::string_view kProfilesTable = "perfis_acesso";
inline constexpr std::string_view kProfileLinksTable = "perfis_acesso_contas";
inline constexpr std::size_t kProfileNameSize = 30;

struct Profile {
    unsigned long long id = 0;  // 0 until stored
    std::string name;           // code page
    PlainRights rights = NoRights();
    bool operator==(const Profile&) const = default;
};

// An account (its key in setup_i) and the profile it follows.
struct ProfileLink {
    std::string account;
    unsigned long long profile = 0;
};

// A name refused: empty, too long, or another profile's under case and accents.
class ProfileNameError : public data::DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// Another operator changed or deleted the profile since it was read: nothing was stored.
class ProfileChangedError : public data::DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

class ProfileStore {
  public:
    explicit ProfileStore(data::Connection& connection);

    // Every profile, by name; none while the tables do not exist (reading never makes them).
    std::vector<Profile> List();
    // Every link; none while the tables do not exist.
    std::vector<ProfileLink> Links();

    // Stores a new profile, making the tables when missing; gives its id. The name is trimmed.
    // Throws ProfileNameError, or DatabaseError saying nothing was stored.
    unsigned long long Add(std::string_view name, const PlainRights& rights);
    // Stores a profile's new name and flags, if it is still as `before` was read. Throws
    // ProfileNameError or ProfileChangedError.
    void Change(const Profile& before, std::string_view name, const PlainRights& rights);
    // Removes the profile and every account's link to it; no account changes.
    void Remove(unsigned long long id);

    // The account follows the profile from now on (in place of any other).
    void Link(std::string_view account, unsigned long long profile);
    // The account follows no profile.
    void Unlink(std::string_view account);

    // The name as stored: trimmed, checked. Throws ProfileNameError.
    std::string CheckedName(std::string_view name) const;
    // Whether two names are the same under case and accents, as the find compares them.
    bool SameName(std::string_view a, std::string_view b) const;

  private:
    bool TablesExist();
    void MakeTables();
    [[noreturn]] void FailNameTaken(const std::string& name);
    std::string Folded(std::string_view name) const;

    data::Connection& connection_;
    // Made on first use: its table of folded letters is not needed to read the profiles.
    mutable std::optional<data::TextFolding> folding_;
    bool exist_ = false;
};

}  // namespace orvanel::accounts
