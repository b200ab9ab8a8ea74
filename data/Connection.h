// The one connection to the MariaDB/MySQL server that every data set of the program shares.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "data/Errors.h"

struct st_mysql;

namespace orvanel::data {

// MariaDB's port when none is named, and the highest a port can be.
inline constexpr unsigned kDefaultPort = 3306;
inline constexpr unsigned kHighestPort = 65535;

struct ServerAddress {
    std::string host;
    unsigned port = 0;
    bool operator==(const ServerAddress&) const = default;
};

// Seconds connecting may take when no longer limit is set: a server far away or slow to start.
inline constexpr unsigned kConnectTimeout = 120;

struct ConnectionSettings {
    std::string user = "root";
    std::string password;
    std::string server;                         // empty: 127.0.0.1
    unsigned port = 0;                          // 0: 3306
    std::string database;                       // empty: no current database
    unsigned connectTimeout = kConnectTimeout;  // seconds
    // How often a write rolled back by a deadlock or certification conflict is sent again.
    unsigned conflictRetries = 3;
    // Seconds below the newest TIMESTAMP held that a quick refresh reads again: clocks of the
    // writers a little apart, and transactions that commit late.
    unsigned refreshMargin = 5;
    // Seconds a statement may wait for the server, 0 for no limit. Lock waits in the session end
    // a second earlier, so that the server's own error, which says nothing was written, comes
    // before the client gives up on an answer.
    unsigned timeout = 15;
    // Further nodes of a cluster, tried in order after server:port.
    std::vector<ServerAddress> otherNodes{};
    // An encrypted link (TLS) or none; when required, the server's certificate must be signed by
    // the authority in tlsCaFile and name the host connected to.
    bool tlsRequired = false;
    std::string tlsCaFile{};
};

// The character set of every session, the system's single-byte code page: the bytes the layer
// sends and reads are in it, whatever a column's own character set.
inline constexpr const char* kSessionCharacterSet = "latin1";

// The longest and shortest time limits a setting may give (seconds).
inline constexpr unsigned kMinimumTimeout = 2;
inline constexpr unsigned kMaximumTimeout = 3600;

// A connection over TCP with character set latin1 (the system's single-byte code page) and
// found-rows counting, so that an update of an unchanged row still counts as matched. It never
// asks anyone for a name or password. A closed connection is opened by the first data set that
// needs it. A session found lost (server restarted, idle time-out, killed), or on a cluster node
// cut off from the primary component, is replaced by a new one, on the next node when there are
// other nodes: at once when the statement that found it changed nothing (a read, or the
// preparing of a write), else at the next operation, after the error was raised.
class Connection {
  public:
    explicit Connection(ConnectionSettings settings = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void SetPort(unsigned port) { settings_.port = port; }
    void SetServer(std::string server) { settings_.server = std::move(server); }
    void SetDatabase(std::string database) { settings_.database = std::move(database); }
    void SetRefreshMargin(unsigned seconds) { settings_.refreshMargin = seconds; }
    void SetTimeout(unsigned seconds) { settings_.timeout = seconds; }
    // Added to the text of every failure to connect: where the address came from.
    void SetOrigin(std::string origin) { origin_ = std::move(origin); }
    const ConnectionSettings& Settings() const { return settings_; }
    // The host and port connecting goes to: the defaults in place of an empty server and port 0.
    std::string Host() const;
    unsigned Port() const;

    void Open();  // nothing when already open; throws DatabaseError
    void Close();
    bool Connected() const { return handle_ != nullptr; }
    // True when no connection was ever opened and the last attempt failed: what start-up
    // reported once, and does not try again on its own.
    bool NeverOpened() const { return !openedOnce_ && openFailed_; }
    // Open and not found lost: a statement can be sent without connecting first.
    bool Usable() const { return handle_ != nullptr && !lost_; }

    // For the data sets, at the start of each operation: the open connection, connecting when
    // it is closed or was found lost.
    st_mysql* Ready();
    // A new session in place of one found lost; only for a step that changed nothing on the
    // server, so that doing it again is safe.
    st_mysql* Reopen();
    // The server's id of this session (for KILL in tests), 0 when closed.
    unsigned long ServerThreadId() const;
    // The node the session is on, or is tried first when closed: index 0 is server:port.
    ServerAddress Node(std::size_t index) const;
    ServerAddress CurrentNode() const { return Node(node_); }
    // True when `code` says this session cannot go on but the step that found it, having changed
    // nothing, may be tried again on a new one: the session was lost (by a time-out only where
    // other nodes are set), or its cluster node was cut off from the primary component. The
    // next session goes to the next node. With other nodes, the time limit of a statement is at
    // most the time the cluster takes to drop a silent node, plus a second.
    bool FoundUnusable(unsigned code);

    // A transaction: the statements between Begin and Commit are stored together or not at all
    // (on tables that support transactions). While one is open a session found lost is not
    // replaced: what was sent in it is gone with it, so the next operation fails instead of
    // going on half done. Commit ends it, also when it fails; Rollback never throws.
    void Begin();
    void Commit();
    void Rollback() noexcept;
    bool InTransaction() const { return transaction_; }
    // How many transactions were undone whole, by Rollback or by the server refusing their
    // commit for a conflict: what was sent in them is known not to be stored.
    unsigned long TransactionsUndone() const { return transactionsUndone_; }

    // Raises the error the server or the client library reported. A lost connection is noted so
    // that the next Ready() reconnects; when it was lost while a change was being written, the
    // message says the change may or may not have been stored, and nothing is sent again.
    enum class Step { Read, Write };
    [[noreturn]] void Fail(unsigned code, const char* message, Step step);
    [[noreturn]] void Fail(Step step);  // the connection's own last error

    // Told true when the program starts waiting for the server and false when the wait is over
    // (a screen cursor, for instance). Nested waits are told once.
    void SetBusyHook(std::function<void(bool busy)> hook) { busyHook_ = std::move(hook); }

    // Brackets one exchange with the server, for the busy hook and for telling a time-out from
    // another lost connection.
    class Exchange {
      public:
        explicit Exchange(Connection& connection);
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

      private:
        Connection& connection_;
    };

    // True when `code` says the session was lost and the current exchange has lasted the whole
    // time limit: the server did not answer in time. Such a step is not tried again.
    bool TimedOut(unsigned code) const;

  private:
    void OpenOnSomeNode();
    st_mysql* ConnectTo(const ServerAddress& node);
    bool CutOff(unsigned code);
    void LeaveNode();
    void KeepTimeZone(st_mysql* mysql);
    unsigned Limit() const;

    ConnectionSettings settings_;
    st_mysql* handle_ = nullptr;
    bool lost_ = false;
    std::function<void(bool)> busyHook_;
    int exchanges_ = 0;
    std::chrono::steady_clock::time_point exchangeStart_;
    bool transaction_ = false;
    unsigned long transactionsUndone_ = 0;
    bool cluster_ = false;  // the session is on a Galera node
    // A session was given up (timed out, lost, cut off): connecting again happens while the
    // program works, and must not keep it waiting longer than a statement may.
    bool givenUp_ = false;
    bool openedOnce_ = false;  // a later failure to connect happens while the program works
    bool openFailed_ = false;  // the last attempt to connect failed
    std::string timeZone_;     // the first session's offset from UTC, with other nodes
    unsigned detection_ = 0;   // seconds the cluster takes to drop a silent node, 0 unknown
    bool detectionAsked_ = false;
    std::string origin_;
    std::size_t node_ = 0;  // index of the node in use or to try first
};

// True for the client and server errors that mean the session is gone.
bool IsConnectionLost(unsigned code);
// True for the errors of a cluster node that left the primary component (1047, 1180).
bool IsNodeUnavailable(unsigned code);

}  // namespace orvanel::data
