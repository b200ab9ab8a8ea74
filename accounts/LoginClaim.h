// One login, one account: an addition, or a change that gives an account another login, claims
// the login in a table of the program's own (a row keyed by the login) in the same transaction
// that stores the account, and only then looks whether another account holds it. Two programs
// storing the same login at once thus wait for each other on one server, or conflict on a
// Galera cluster, and the second finds the first's account. setup_i itself is never altered.
#pragma once

#include <string>
#include <string_view>

#include "data/DataSet.h"

namespace orvanel::accounts {

inline constexpr std::string_view kLoginClaimsTable = "logins_contas";

// The login of the change is another account's: nothing was stored.
class LoginTakenError : public data::DatabaseError {
  public:
    using data::DatabaseError::DatabaseError;
};

class LoginClaim : public data::ChangeCheck {
  public:
    // loginField: the table's column of the login (USUARIO).
    LoginClaim(data::Connection& connection, std::string loginField);

    // Makes the claims table when it is missing; throws DatabaseError with a message for the
    // operator when it cannot be made. Runs by itself before the first claim.
    void Prepare();

    bool Prepare(const data::RowChange& change) override;
    void Check(const data::RowChange& change) override;
    void Explain(const data::RowChange& change) override;

  private:
    // The login a change stores that its row did not hold before; empty when none.
    std::string NewLogin(const data::RowChange& change) const;
    // True when a row other than the change's own holds exactly this login.
    bool HeldElsewhere(const data::RowChange& change, const std::string& login);
    [[noreturn]] void Refuse(const std::string& login) const;

    data::Connection& connection_;
    std::string loginField_;
    bool prepared_ = false;
};

}  // namespace orvanel::accounts
