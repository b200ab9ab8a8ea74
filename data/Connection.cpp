#include "data/Connection.h"

#include "data/CodePage.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <optional>
#include <string_view>

namespace orvanel::data {
namespace {

constexpr unsigned kDefaultPort = 3306;
constexpr const char* kLocalHost = "127.0.0.1";
// Only plugins that take the stored password: the dialog plugin could ask on the terminal, and
// the clear-text one would send the password unprotected.
constexpr const char* kAllowedAuthentication =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password";

void SetOptions(MYSQL* mysql, unsigned connectTimeout) {
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const my_bool reconnect = 0;
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(mysql, MYSQL_OPT_RECONNECT, &reconnect);
    mysql_options(mysql, MARIADB_OPT_RESTRICTED_AUTH, kAllowedAuthentication);
}

// The first value of the first row of a statement's result; nullopt when it gives no row.
std::optional<std::string> FirstValue(MYSQL* mysql, std::string_view sql) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) return std::nullopt;
    MYSQL_RES* result = mysql_store_result(mysql);
    if (result == nullptr) return std::nullopt;
    std::optional<std::string> value;
    if (mysql_num_fields(result) > 1) {
        if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr && row[1] != nullptr) {
            value = std::string(row[1], mysql_fetch_lengths(result)[1]);
        }
    }
    mysql_free_result(result);
    return value;
}

// On a Galera node a read must see every write the cluster committed before it, also those
// made through another node a moment ago: the session waits for them before each read.
void JoinCluster(MYSQL* mysql) {
    constexpr std::string_view kSyncWait = "SET SESSION wsrep_sync_wait = 1";
    const bool galera = FirstValue(mysql, "SHOW VARIABLES LIKE 'wsrep_on'") == "ON";
    if (mysql_errno(mysql) == 0) {
        if (!galera || mysql_real_query(mysql, kSyncWait.data(), kSyncWait.size()) == 0) return;
    }
    DatabaseError error(mysql_error(mysql), mysql_errno(mysql));
    mysql_close(mysql);
    throw error;
}

}  // namespace

bool IsConnectionLost(unsigned code) {
    switch (code) {
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SERVER_LOST_EXTENDED:
        case ER_CONNECTION_KILLED:
        case ER_SERVER_SHUTDOWN:
            return true;
        default:
            return false;
    }
}

Connection::Connection(ConnectionSettings settings) : settings_(std::move(settings)) {}

Connection::~Connection() { Close(); }

void Connection::Open() {
    if (handle_ != nullptr) return;
    MYSQL* mysql = mysql_init(nullptr);
    if (mysql == nullptr)
        throw DatabaseError(CodePageMessage("Memória insuficiente para conectar ao servidor"));
    SetOptions(mysql, settings_.connectTimeout);
    const std::string& host = settings_.server.empty() ? std::string(kLocalHost) : settings_.server;
    const unsigned port = settings_.port == 0 ? kDefaultPort : settings_.port;
    const char* database = settings_.database.empty() ? nullptr : settings_.database.c_str();
    if (mysql_real_connect(mysql, host.c_str(), settings_.user.c_str(), settings_.password.c_str(),
                           database, port, nullptr, CLIENT_FOUND_ROWS) == nullptr) {
        DatabaseError error(mysql_error(mysql), mysql_errno(mysql));
        mysql_close(mysql);
        throw error;
    }
    JoinCluster(mysql);
    handle_ = mysql;
    lost_ = false;
}

void Connection::Close() {
    if (handle_ == nullptr) return;
    mysql_close(handle_);
    handle_ = nullptr;
    lost_ = false;
}

MYSQL* Connection::Ready() {
    if (handle_ != nullptr && !lost_) return handle_;
    Close();
    Open();
    return handle_;
}

MYSQL* Connection::Reopen() {
    Close();
    Open();
    return handle_;
}

unsigned long Connection::ServerThreadId() const {
    return handle_ == nullptr ? 0 : mysql_thread_id(handle_);
}

void Connection::Fail(unsigned code, const char* message, Step step) {
    std::string text = message != nullptr ? message : "";
    if (IsConnectionLost(code)) {
        lost_ = true;
        if (step == Step::Write) {
            text += CodePageMessage(
                ". A conexão com o servidor caiu durante a gravação: a alteração pode ou não ter "
                "sido gravada");
        }
    }
    throw DatabaseError(std::move(text), code);
}

void Connection::Fail(Step step) {
    if (handle_ == nullptr) throw DatabaseError(CodePageMessage("Sem conexão com o servidor"));
    Fail(mysql_errno(handle_), mysql_error(handle_), step);
}

}  // namespace orvanel::data
