#include "data/Connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "data/CodePage.h"
#include "data/Outcome.h"

namespace orvanel::data {
namespace {

constexpr const char* kLocalHost = "127.0.0.1";
// Error texts are in the connection's code page.
std::string LostInTransaction() {
    return CodePageMessage(
        "A conexão com o servidor caiu no meio de uma gravação: nada foi gravado");
}
// Only plugins that take the stored password: the dialog plugin could ask on the terminal, and
// the clear-text one would send the password unprotected.
constexpr const char* kAllowedAuthentication =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password";

// A second less than the time limit, so that a lock wait ends with the server's error first.
unsigned LockWait(unsigned timeout) { return timeout > 1 ? timeout - 1 : 1; }

// The session's lock waits bounded (table locks and row locks); the server's defaults are a
// day and 50 seconds.
std::string LockWaitCommand(unsigned timeout) {
    const std::string seconds = std::to_string(LockWait(timeout));
    return "SET SESSION lock_wait_timeout = " + seconds + ", innodb_lock_wait_timeout = " + seconds;
}

void SetOptions(MYSQL* mysql, const ConnectionSettings& settings) {
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const my_bool reconnect = 0;
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, kSessionCharacterSet);
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &settings.connectTimeout);
    if (settings.timeout > 0) {
        mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &settings.timeout);
        mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &settings.timeout);
        mysql_options(mysql, MYSQL_INIT_COMMAND, LockWaitCommand(settings.timeout).c_str());
    }
    if (settings.tlsRequired) {
        // The client library's own checks: no plain link, the certificate chain and the host.
        const my_bool on = 1;
        mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        mysql_options(mysql, MYSQL_OPT_SSL_CA, settings.tlsCaFile.c_str());
    }
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(mysql, MYSQL_OPT_RECONNECT, &reconnect);
    mysql_options(mysql, MARIADB_OPT_RESTRICTED_AUTH, kAllowedAuthentication);
}

// The value of a SHOW statement's first row (its second column, after the name); nullopt when it
// gives no row.
std::optional<std::string> ShownValue(MYSQL* mysql, std::string_view sql) {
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

[[noreturn]] void FailConnecting(MYSQL* mysql, std::string message, unsigned code) {
    mysql_close(mysql);
    throw DatabaseError(std::move(message), code);
}

[[noreturn]] void FailConnecting(MYSQL* mysql) {
    FailConnecting(mysql, mysql_error(mysql), mysql_errno(mysql));
}

// The server's or the library's text is kept: it tells a server without TLS from a certificate
// that another authority signed.
std::string TlsRefusedMessage(const char* detail) {
    return CodePageMessage(
               "A conexão criptografada (TLS) que Orvanel.ini exige não pôde ser estabelecida; "
               "nada foi lido nem gravado. ") +
           detail;
}

// The first column of the first row of a statement's result; nullopt when it gives no row.
std::optional<std::string> OnlyValue(MYSQL* mysql, std::string_view sql) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) return std::nullopt;
    MYSQL_RES* result = mysql_store_result(mysql);
    if (result == nullptr) return std::nullopt;
    std::optional<std::string> value;
    if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr && row[0] != nullptr) {
        value = std::string(row[0], mysql_fetch_lengths(result)[0]);
    }
    mysql_free_result(result);
    return value;
}

// The session's offset from UTC as "+HH:MM", which every server takes as a time zone.
constexpr std::string_view kZoneOffset =
    "SELECT CONCAT(IF(d < 0, '-', '+'), LPAD(ABS(d) DIV 60, 2, '0'), ':', "
    "LPAD(ABS(d) MOD 60, 2, '0')) FROM (SELECT TIMESTAMPDIFF(MINUTE, UTC_TIMESTAMP(), NOW()) d) t";

// Seconds of an ISO 8601 duration as Galera writes its time-outs ("PT3S", "PT1M30S", "PT2.5S"),
// rounded up; 0 when the text is not one.
unsigned DurationSeconds(std::string_view text) {
    if (text.substr(0, 2) != "PT") return 0;
    double total = 0;
    std::size_t at = 2;
    while (at < text.size()) {
        const std::size_t start = at;
        while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.')) ++at;
        if (at == start || at == text.size()) return 0;
        const double value = std::atof(std::string(text.substr(start, at - start)).c_str());
        const char unit = text[at++];
        if (unit == 'H') {
            total += value * 3600;
        } else if (unit == 'M') {
            total += value * 60;
        } else if (unit == 'S') {
            total += value;
        } else {
            return 0;
        }
    }
    return static_cast<unsigned>(std::ceil(total));
}

// How long the node's cluster waits for a silent member before it suspects it and drops it
// (evs.suspect_timeout), 0 when the node does not say.
unsigned SuspectTimeout(MYSQL* mysql) {
    const auto options = ShownValue(mysql, "SHOW VARIABLES LIKE 'wsrep_provider_options'");
    if (!options) return 0;
    constexpr std::string_view kKey = "evs.suspect_timeout = ";
    const std::size_t at = options->find(kKey);
    if (at == std::string::npos) return 0;
    const std::size_t start = at + kKey.size();
    const std::size_t end = options->find(';', start);
    return DurationSeconds(std::string_view(*options).substr(start, end - start));
}

bool NodeReady(MYSQL* mysql) { return ShownValue(mysql, "SHOW STATUS LIKE 'wsrep_ready'") == "ON"; }

std::string NotReadyMessage(const std::string& host, unsigned port) {
    return CodePageMessage("O servidor " + host + ":" + std::to_string(port) +
                           " é um nó de cluster fora do componente primário e não está pronto "
                           "para uso: nada foi gravado");
}

// On a Galera node a read must see every write the cluster committed before it, also those
// made through another node a moment ago: the session waits for them before each read. A node
// cut off from the rest of its cluster refuses every statement, so it is not used. True on a
// cluster node.
bool JoinCluster(MYSQL* mysql, const std::string& host, unsigned port) {
    constexpr std::string_view kSyncWait = "SET SESSION wsrep_sync_wait = 1";
    const bool galera = ShownValue(mysql, "SHOW VARIABLES LIKE 'wsrep_on'") == "ON";
    if (mysql_errno(mysql) != 0) FailConnecting(mysql);
    if (!galera) return false;
    if (mysql_real_query(mysql, kSyncWait.data(), kSyncWait.size()) != 0) FailConnecting(mysql);
    if (!NodeReady(mysql)) {
        FailConnecting(mysql, NotReadyMessage(host, port), ER_UNKNOWN_COM_ERROR);
    }
    return true;
}

std::string Seconds(unsigned seconds) {
    return std::to_string(seconds) + (seconds == 1 ? " segundo" : " segundos");
}

std::string LockWaitMessage(unsigned seconds) {
    return CodePageMessage(
        "Outro usuário está usando este registro ou a tabela, e o servidor desistiu de esperar "
        "após " +
        Seconds(seconds) + ": nada foi gravado. Tente de novo em instantes.");
}

std::string NoAnswerText(unsigned seconds) {
    return "O servidor não respondeu em " + Seconds(seconds);
}

std::string NoAnswerMessage(unsigned seconds, Connection::Step step) {
    const std::string text = NoAnswerText(seconds);
    if (step == Connection::Step::Write) {
        return CodePageMessage(text +
                               " enquanto a alteração era gravada: ela pode ou não ter sido "
                               "gravada. Confira o registro antes de salvar de novo.");
    }
    return CodePageMessage(text +
                           ": nada foi gravado. A conexão será aberta de novo na próxima "
                           "operação.");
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

bool IsNodeUnavailable(unsigned code) {
    return code == ER_UNKNOWN_COM_ERROR || code == ER_ERROR_DURING_COMMIT;
}

Connection::Connection(ConnectionSettings settings) : settings_(std::move(settings)) {}

Connection::~Connection() { Close(); }

std::string Connection::Host() const { return Node(0).host; }

unsigned Connection::Port() const { return Node(0).port; }

ServerAddress Connection::Node(std::size_t index) const {
    if (index > 0) return settings_.otherNodes[index - 1];
    return {settings_.server.empty() ? std::string(kLocalHost) : settings_.server,
            settings_.port == 0 ? kDefaultPort : settings_.port};
}

// Once the program works, a failure to connect comes from a save or a refresh: the operator is
// told that nothing was read or written, with the server's own text.
void Connection::Open() {
    if (handle_ != nullptr) return;
    try {
        OpenOnSomeNode();
    } catch (const DatabaseError& error) {
        openFailed_ = true;
        const std::string text = error.what();
        // A refusal of its own (TLS, a node not ready, no node usable) already says it.
        if (SaysOutcome(text)) throw DatabaseError(text + origin_, error.Code());
        const char* said = openedOnce_ ? "A conexão com o servidor não pôde ser aberta de novo"
                                       : "Não foi possível conectar ao servidor do banco de dados";
        throw DatabaseError(
            CodePageMessage(std::string(said) + ": nada foi lido nem gravado.\n") + text + origin_,
            error.Code(), CodePageMessage(std::string(said) + ".\n") + text + origin_);
    }
    openedOnce_ = true;
    openFailed_ = false;
}

// Admin.ini's server first, then the other nodes in their order; after a node was found
// unusable the next one is tried first.
void Connection::OpenOnSomeNode() {
    const Exchange exchange(*this);
    const std::size_t count = 1 + settings_.otherNodes.size();
    std::string faults;
    unsigned code = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = (node_ + i) % count;
        try {
            handle_ = ConnectTo(Node(index));
            node_ = index;
            lost_ = false;
            return;
        } catch (const DatabaseError& error) {
            if (count == 1) throw;
            const ServerAddress node = Node(index);
            faults += "\n- " + node.host + ":" + std::to_string(node.port) + ": " + error.what();
            code = error.Code();
        }
    }
    throw DatabaseError(
        CodePageMessage("Nenhum servidor do banco de dados pôde ser usado; nada foi gravado:") +
            faults,
        code);
}

MYSQL* Connection::ConnectTo(const ServerAddress& node) {
    MYSQL* mysql = mysql_init(nullptr);
    if (mysql == nullptr)
        throw DatabaseError(CodePageMessage("Memória insuficiente para conectar ao servidor"));
    // With other nodes to try, or once a session was given up, an unreachable or frozen server
    // is given up on within the time limit of a statement rather than the much longer one of
    // connecting.
    ConnectionSettings options = settings_;
    options.timeout = Limit();
    if ((!settings_.otherNodes.empty() || givenUp_) && options.timeout > 0) {
        options.connectTimeout = std::min(settings_.connectTimeout, options.timeout);
    }
    SetOptions(mysql, options);
    const char* database = settings_.database.empty() ? nullptr : settings_.database.c_str();
    if (mysql_real_connect(mysql, node.host.c_str(), settings_.user.c_str(),
                           settings_.password.c_str(), database, node.port, nullptr,
                           CLIENT_FOUND_ROWS) == nullptr) {
        if (settings_.tlsRequired && mysql_errno(mysql) == CR_SSL_CONNECTION_ERROR) {
            FailConnecting(mysql, TlsRefusedMessage(mysql_error(mysql)), CR_SSL_CONNECTION_ERROR);
        }
        FailConnecting(mysql);
    }
    cluster_ = JoinCluster(mysql, node.host, node.port);
    if (!settings_.otherNodes.empty()) KeepTimeZone(mysql);
    if (cluster_ && !settings_.otherNodes.empty() && !detectionAsked_) {
        // Learnt once, from the first node; the client library takes its time limits only
        // when it connects, so this first session is made again with them.
        detectionAsked_ = true;
        detection_ = SuspectTimeout(mysql);
        if (Limit() < options.timeout) {
            mysql_close(mysql);
            return ConnectTo(node);
        }
    }
    return mysql;
}

// With other nodes to go to, a node that stays silent longer than its cluster takes to drop a
// silent member (and a second more) has been dropped: waiting for it any longer only keeps the
// window waiting.
unsigned Connection::Limit() const {
    if (settings_.timeout == 0 || settings_.otherNodes.empty() || detection_ == 0) {
        return settings_.timeout;
    }
    return std::min(settings_.timeout, detection_ + 1);
}

// TIMESTAMP values are read and compared in the session's time zone: every node must give them
// in the zone of the first, or a quick refresh after a failover compares stamps of two zones.
// The first session's offset holds for the whole run, so that the stamps held stay comparable;
// the times shown and recorded are still that first server's local ones.
void Connection::KeepTimeZone(MYSQL* mysql) {
    if (timeZone_.empty()) {
        const auto zone = OnlyValue(mysql, kZoneOffset);
        if (!zone) FailConnecting(mysql);
        timeZone_ = *zone;
        return;
    }
    const std::string sql = "SET SESSION time_zone = '" + timeZone_ + "'";
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) FailConnecting(mysql);
}

void Connection::Close() {
    transaction_ = false;
    if (handle_ == nullptr) return;
    mysql_close(handle_);
    handle_ = nullptr;
    lost_ = false;
}

MYSQL* Connection::Ready() {
    if (handle_ != nullptr && !lost_) return handle_;
    if (transaction_) throw DatabaseError(LostInTransaction(), CR_SERVER_LOST);
    Close();
    Open();
    return handle_;
}

MYSQL* Connection::Reopen() {
    if (transaction_) {
        lost_ = true;
        throw DatabaseError(LostInTransaction(), CR_SERVER_LOST);
    }
    Close();
    Open();
    return handle_;
}

void Connection::Begin() {
    if (transaction_)
        throw DatabaseError(CodePageMessage("Já há uma transação aberta nesta conexão"));
    static constexpr std::string_view kBegin = "START TRANSACTION";
    const Exchange exchange(*this);
    // Nothing was sent yet: a session found lost or cut off by the first statement is replaced,
    // as for any other first statement of an operation.
    for (int attempt = 0;; ++attempt) {
        MYSQL* mysql = Ready();
        if (mysql_real_query(mysql, kBegin.data(), kBegin.size()) == 0) break;
        if (attempt == 0 && FoundUnusable(mysql_errno(mysql))) continue;
        Fail(Step::Read);
    }
    transaction_ = true;
}

void Connection::Commit() {
    if (!transaction_)
        throw DatabaseError(CodePageMessage("Não há transação aberta nesta conexão"));
    if (lost_ || handle_ == nullptr) {
        transaction_ = false;
        throw DatabaseError(LostInTransaction(), CR_SERVER_LOST);
    }
    transaction_ = false;
    const Exchange exchange(*this);
    if (mysql_commit(handle_) == 0) return;
    // A cluster refuses a commit that lost its certification, and has then undone it whole.
    if (mysql_errno(handle_) == ER_LOCK_DEADLOCK) ++transactionsUndone_;
    Fail(Step::Write);
}

void Connection::Rollback() noexcept {
    if (!transaction_) return;
    transaction_ = false;
    ++transactionsUndone_;
    // On a lost session the server has already undone it.
    if (handle_ != nullptr && !lost_) mysql_rollback(handle_);
}

unsigned long Connection::ServerThreadId() const {
    return handle_ == nullptr ? 0 : mysql_thread_id(handle_);
}

// The session is given up; the next one is tried on the next node first.
void Connection::LeaveNode() {
    givenUp_ = true;
    if (lost_) return;
    lost_ = true;
    node_ = (node_ + 1) % (1 + settings_.otherNodes.size());
}

// A cluster node cut off from the others refuses statements (1047, 1180), and answers a read
// that waits for the cluster with a lock wait time-out at once.
bool Connection::CutOff(unsigned code) {
    if (IsNodeUnavailable(code)) return true;
    return code == ER_LOCK_WAIT_TIMEOUT && cluster_ && handle_ != nullptr && !NodeReady(handle_);
}

bool Connection::FoundUnusable(unsigned code) {
    // A node that did not answer in time is left for the next one when there is one.
    const bool lost = IsConnectionLost(code) && (!TimedOut(code) || !settings_.otherNodes.empty());
    if (lost || CutOff(code)) {
        LeaveNode();
        return true;
    }
    return false;
}

void Connection::Fail(unsigned code, const char* message, Step step) {
    std::string text = message != nullptr ? message : "";
    const bool cutOff = CutOff(code);
    if (code == ER_LOCK_WAIT_TIMEOUT && !cutOff) {
        throw DatabaseError(LockWaitMessage(LockWait(Limit())), code);
    }
    if (TimedOut(code)) {
        LeaveNode();
        throw DatabaseError(NoAnswerMessage(Limit(), step), code,
                            CodePageMessage(NoAnswerText(Limit())));
    }
    // What it means for the change first, in Portuguese, then the server's own text.
    std::string said;
    if (cutOff) {
        LeaveNode();
        said = "O servidor é um nó de cluster fora do componente primário";
        // Refused before it ran; a failed commit may or may not have reached the other nodes.
        if (step == Step::Write && code != ER_ERROR_DURING_COMMIT) {
            said += ": nada foi gravado";
        } else if (step == Step::Write) {
            said += ": a alteração pode ou não ter sido gravada";
        }
    } else if (IsConnectionLost(code)) {
        LeaveNode();
        said = step == Step::Write ? "A conexão com o servidor caiu durante a gravação: a "
                                     "alteração pode ou não ter sido gravada"
                                   : "A conexão com o servidor caiu";
    }
    if (said.empty()) throw DatabaseError(std::move(text), code);
    throw DatabaseError(
        CodePageMessage(said + ". Erro do servidor: ") + text, code,
        CodePageMessage(said.substr(0, said.find(':')) + ". Erro do servidor: ") + text);
}

Connection::Exchange::Exchange(Connection& connection) : connection_(connection) {
    if (connection_.exchanges_++ > 0) return;
    connection_.exchangeStart_ = std::chrono::steady_clock::now();
    if (connection_.busyHook_) connection_.busyHook_(true);
}

Connection::Exchange::~Exchange() {
    if (--connection_.exchanges_ > 0) return;
    if (connection_.busyHook_) connection_.busyHook_(false);
}

bool Connection::TimedOut(unsigned code) const {
    // The client library reports a read time-out as a plain lost connection.
    constexpr auto kSlack = std::chrono::milliseconds(100);
    if (Limit() == 0 || exchanges_ == 0 || !IsConnectionLost(code)) return false;
    return std::chrono::steady_clock::now() - exchangeStart_ >=
           std::chrono::seconds(Limit()) - kSlack;
}

void Connection::Fail(Step step) {
    if (handle_ == nullptr) throw DatabaseError(CodePageMessage("Sem conexão com o servidor"));
    Fail(mysql_errno(handle_), mysql_error(handle_), step);
}

}  // namespace orvanel::data
