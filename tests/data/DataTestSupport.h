// What the database tests of data/ share: a connection to the test's own database and a look
// at what a table holds.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "accounts/LoginClaim.h"
#include "accounts/SetupRecord.h"
#include "data/CodePage.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::data::test {

using orvanel::accounts::EditorSetupFields;
using orvanel::test::SettingsFor;

// The USUARIO of every held row, in order.
inline std::vector<std::string> HeldLogins(const DataSet& table) {
    std::vector<std::string> logins;
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
        logins.push_back(table.ValueAt(recNo, "USUARIO"));
    }
    return logins;
}

// The text of one value of the test's database, "NULL" for null.
inline std::string ServerValue(orvanel::test::TestDatabase& db, const std::string& sql) {
    const auto rows = db.Rows(sql);
    if (rows.empty() || rows.front().empty()) return "<no row>";
    return rows.front().front().value_or("NULL");
}

// A database user that may read and write the tables but not create one.
class LimitedUser {
  public:
    explicit LimitedUser(orvanel::test::TestDatabase& db) : db_(db), name_("l_" + db.Name()) {
        name_.resize(std::min<std::size_t>(name_.size(), 32));
        db_.Exec("CREATE USER '" + name_ + "'@'%' IDENTIFIED BY 'limitada'");
        db_.Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON `" + db_.Name() + "`.* TO '" + name_ +
                 "'@'%'");
    }
    ~LimitedUser() { db_.Exec("DROP USER '" + name_ + "'@'%'"); }
    data::ConnectionSettings Settings() const {
        data::ConnectionSettings settings = SettingsFor(db_);
        settings.user = name_;
        settings.password = "limitada";
        return settings;
    }

  private:
    orvanel::test::TestDatabase& db_;
    std::string name_;
};

// One program's accounts table on a session of its own, storing logins as the editor does.
struct Station {
    explicit Station(ConnectionSettings settings) : connection(std::move(settings)) {
        table.SetIndexFieldNames("USUARIO");
        table.SetChangeCheck(&claim);
        table.Open();
    }
    ~Station() { table.SetChangeCheck(nullptr); }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // An addition of login; false when the before-post hook abandoned it.
    bool Add(const std::string& login) {
        table.Append();
        table.FieldByName("USUARIO").SetString(login);
        table.FieldByName("CODFUN").SetString("1");
        return table.Post();
    }
    // The account whose login is `from` takes login `to`.
    bool Rename(const std::string& from, const std::string& to) {
        table.SetRecNo(table.FindRecNo("USUARIO", from));
        table.Edit();
        table.FieldByName("USUARIO").SetString(to);
        return table.Post();
    }

    Connection connection;
    Table table{connection, "setup_i", EditorSetupFields()};
    accounts::LoginClaim claim{connection, "USUARIO"};
};

// Whether the session waits for a row lock. The server refreshes what it shows of transactions
// only when nobody asked for 0.1 s.
inline bool WaitsForALock(orvanel::test::TestDatabase& watcher, unsigned long session) {
    return ServerValue(watcher,
                       "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = "
                       "'LOCK WAIT' AND trx_mysql_thread_id = " +
                           std::to_string(session)) != "0";
}

// The station's changes from now on are stored with their transaction held open until the
// session `waiting` is seen waiting for a lock (five seconds at most, so that a session that
// does not wait goes on at once), as if both had pressed Salvar at the same moment; `held` is
// told when a change is stored and held.
inline void HoldChanges(Station& station, orvanel::test::TestDatabase& watcher,
                        unsigned long waiting, const std::function<void()>& held) {
    station.table.SetWriteWrapper(
        [&station, &watcher, waiting, held](const RowChange&, const Table::StoreChange& store) {
            station.connection.Begin();
            try {
                store();
                held();
                for (int i = 0; i < 25 && !WaitsForALock(watcher, waiting); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
                station.connection.Commit();
            } catch (...) {
                station.connection.Rollback();
                throw;
            }
        });
}

// What one station's change came to: "stored", "abandoned", "taken" (LoginTakenError saying
// "Usuário Já Cadastrado!" first, as the window does), or the text of another error.
inline std::string Outcome(const std::function<bool()>& change) {
    try {
        return change() ? "stored" : "abandoned";
    } catch (const accounts::LoginTakenError& error) {
        const std::string message = error.what();
        return message.starts_with(CodePageMessage("Usuário Já Cadastrado!"))
                   ? "taken"
                   : "taken, told: " + message;
    } catch (const std::exception& error) {
        return error.what();
    }
}

}  // namespace orvanel::data::test
