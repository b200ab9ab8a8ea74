// A database user that may read and write a test database's tables but not create one.
#pragma once

#include <algorithm>
#include <string>

#include "data/Connection.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::test {

class LimitedUser {
  public:
    explicit LimitedUser(TestDatabase& db) : db_(db), name_("l_" + db.Name()) {
        name_.resize(std::min<std::size_t>(name_.size(), 32));
        db_.Exec("CREATE USER '" + name_ + "'@'%' IDENTIFIED BY 'limitada'");
        db_.Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON `" + db_.Name() + "`.* TO '" + name_ +
                 "'@'%'");
    }
    ~LimitedUser() { db_.Exec("DROP USER '" + name_ + "'@'%'"); }
    LimitedUser(const LimitedUser&) = delete;
    LimitedUser& operator=(const LimitedUser&) = delete;

    data::ConnectionSettings Settings() const {
        data::ConnectionSettings settings = SettingsFor(db_);
        settings.user = name_;
        settings.password = "limitada";
        return settings;
    }

  private:
    TestDatabase& db_;
    std::string name_;
};

}  // namespace orvanel::test
