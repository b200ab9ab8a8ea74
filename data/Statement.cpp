#include "data/Statement.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "data/CodePage.h"
#include "data/Digest.h"
#include "data/Errors.h"

namespace orvanel::data::detail {
namespace {

constexpr std::size_t kMinimumBuffer = 16;
constexpr std::size_t kMaximumFirstBuffer = 4096;

struct ResultFree {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using ResultHandle = std::unique_ptr<MYSQL_RES, ResultFree>;

struct StatementClose {
    void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};
using StatementHandle = std::unique_ptr<MYSQL_STMT, StatementClose>;

std::vector<ResultColumn> ColumnsOf(MYSQL_RES* result) {
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::vector<ResultColumn> columns;
    columns.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const auto type = static_cast<unsigned>(fields[i].type);
        columns.push_back({std::string(fields[i].name, fields[i].name_length), type,
                           fields[i].flags, IS_NUM(fields[i].type) != 0});
    }
    return columns;
}

[[noreturn]] void FailStatement(Connection& connection, MYSQL_STMT* statement,
                                Connection::Step step) {
    connection.Fail(mysql_stmt_errno(statement), mysql_stmt_error(statement), step);
}

// Preparing changes nothing on the server: a session found lost meanwhile is replaced and the
// statement prepared again.
StatementHandle Prepare(Connection& connection, const std::string& sql) {
    for (int attempt = 0;; ++attempt) {
        StatementHandle statement(mysql_stmt_init(connection.Ready()));
        if (!statement) connection.Fail(Connection::Step::Read);
        if (mysql_stmt_prepare(statement.get(), sql.data(), sql.size()) == 0) return statement;
        const unsigned code = mysql_stmt_errno(statement.get());
        if (attempt == 0 && connection.FoundUnusable(code)) {
            statement.reset();
            connection.Reopen();
            continue;
        }
        FailStatement(connection, statement.get(), Connection::Step::Read);
    }
}

// Sends a statement that only reads, on a new session when the first finds its session lost.
MYSQL* SendRead(Connection& connection, const std::string& sql) {
    MYSQL* mysql = connection.Ready();
    if (mysql_real_query(mysql, sql.data(), sql.size()) == 0) return mysql;
    const unsigned code = mysql_errno(mysql);
    const std::string message = mysql_error(mysql);  // asking about the node would replace it
    if (!connection.FoundUnusable(code))
        connection.Fail(code, message.c_str(), Connection::Step::Read);
    mysql = connection.Reopen();
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
        connection.Fail(Connection::Step::Read);
    }
    return mysql;
}

// Binds the parameters and runs the statement; the binds need only live until it has run.
// False when the server or the library refused it (its error is the statement's).
bool TryExecute(MYSQL_STMT* statement, std::span<const Parameter> parameters) {
    static const char kEmpty[] = "";
    if (mysql_stmt_param_count(statement) != parameters.size()) {
        throw DatabaseError(CodePageMessage(
            "O comando espera " + std::to_string(mysql_stmt_param_count(statement)) +
            " parâmetros, não " + std::to_string(parameters.size())));
    }
    std::vector<MYSQL_BIND> binds(parameters.size());
    std::vector<unsigned long> lengths(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        MYSQL_BIND& bind = binds[i];
        if (!parameters[i]) {
            bind.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        lengths[i] = parameters[i]->size();
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = const_cast<char*>(parameters[i]->empty() ? kEmpty : parameters[i]->data());
        bind.buffer_length = lengths[i];
        bind.length = &lengths[i];
    }
    if (!binds.empty() && mysql_stmt_bind_param(statement, binds.data()) != 0) return false;
    return mysql_stmt_execute(statement) == 0;
}

void Execute(Connection& connection, MYSQL_STMT* statement, std::span<const Parameter> parameters,
             Connection::Step step) {
    if (!TryExecute(statement, parameters)) FailStatement(connection, statement, step);
}

// Fetches the rows of a prepared statement into buffers that grow when a value does not fit.
class StatementRows {
  public:
    StatementRows(MYSQL_STMT* statement, MYSQL_RES* metadata)
        : statement_(statement),
          count_(mysql_num_fields(metadata)),
          binds_(count_),
          buffers_(count_),
          lengths_(count_),
          nulls_(count_),
          errors_(count_),
          values_(count_) {
        const MYSQL_FIELD* fields = mysql_fetch_fields(metadata);
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t wanted = static_cast<std::size_t>(fields[i].length) + 1;
            buffers_[i].resize(std::clamp(wanted, kMinimumBuffer, kMaximumFirstBuffer));
            Bind(i);
        }
    }

    // False when the rows are all read; throws on an error.
    bool Fetch(Connection& connection) {
        if (count_ > 0 && !bound_) {
            if (mysql_stmt_bind_result(statement_, binds_.data()) != 0) {
                FailStatement(connection, statement_, Connection::Step::Read);
            }
            bound_ = true;
        }
        const int status = mysql_stmt_fetch(statement_);
        if (status == MYSQL_NO_DATA) return false;
        if (status == 1) FailStatement(connection, statement_, Connection::Step::Read);
        for (std::size_t i = 0; i < count_; ++i) {
            if (nulls_[i]) {
                values_[i] = nullptr;
                continue;
            }
            if (lengths_[i] > buffers_[i].size()) FetchWhole(connection, i);
            values_[i] = buffers_[i].data();
        }
        return true;
    }

    ResultRow Current() const { return ResultRow(values_.data(), lengths_.data(), count_); }

  private:
    void Bind(std::size_t i) {
        MYSQL_BIND& bind = binds_[i];
        bind = MYSQL_BIND{};
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = buffers_[i].data();
        bind.buffer_length = buffers_[i].size();
        bind.length = &lengths_[i];
        bind.is_null = &nulls_[i];
        bind.error = &errors_[i];
    }

    void FetchWhole(Connection& connection, std::size_t i) {
        buffers_[i].resize(lengths_[i] + 1);
        Bind(i);
        if (mysql_stmt_fetch_column(statement_, &binds_[i], static_cast<unsigned>(i), 0) != 0) {
            FailStatement(connection, statement_, Connection::Step::Read);
        }
        bound_ = false;  // the next fetch must see the larger buffer
    }

    MYSQL_STMT* statement_;
    std::size_t count_;
    std::vector<MYSQL_BIND> binds_;
    std::vector<std::vector<char>> buffers_;
    std::vector<unsigned long> lengths_;
    std::vector<my_bool> nulls_;
    std::vector<my_bool> errors_;
    std::vector<const char*> values_;
    bool bound_ = false;
};

bool InTransaction(Connection& connection) {
    unsigned status = 0;
    if (mariadb_get_infov(connection.Ready(), MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) {
        return true;  // unknown: do not send it again
    }
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

std::string ConflictMessage(unsigned attempts) {
    return CodePageMessage(
        "Outra estação alterou o mesmo registro ao mesmo tempo e a gravação "
        "não pôde ser concluída depois de " +
        std::to_string(attempts) + (attempts == 1 ? " tentativa" : " tentativas") +
        ": nada foi gravado. Confira os dados e grave de novo");
}

}  // namespace

bool IsWriteConflict(unsigned code) { return code == ER_LOCK_DEADLOCK; }

PreparedWrite::PreparedWrite(Connection& connection, const std::string& sql)
    : connection_(connection) {
    const Connection::Exchange exchange(connection);
    statement_ = Prepare(connection, sql).release();
}

PreparedWrite::~PreparedWrite() { mysql_stmt_close(statement_); }

WriteResult PreparedWrite::Run(std::span<const Parameter> parameters) {
    const Connection::Exchange exchange(connection_);
    Execute(connection_, statement_, parameters, Connection::Step::Write);
    return {mysql_stmt_affected_rows(statement_), mysql_stmt_insert_id(statement_)};
}

// The value read came through the session's character set, so that is where the two are
// compared: a utf8mb4 column holds other bytes for the same accented letter.
std::string GuardCondition(std::string_view column, bool secret) {
    const std::string held = "CAST(CONVERT(" + QuoteIdentifier(column) + " USING " +
                             kSessionCharacterSet + ") AS BINARY)";
    if (secret) return "SHA2(CONCAT(?, " + held + "), 256) <=> ?";
    return held + " <=> CAST(? AS BINARY)";
}

void AppendGuardValues(std::optional<std::string_view> read, const std::string* salt,
                       std::vector<Parameter>& parameters, std::vector<std::string>& texts) {
    if (salt == nullptr) {
        parameters.push_back(read);
        return;
    }
    parameters.push_back(std::string_view(*salt));
    if (read) {
        parameters.push_back(std::string_view(texts.emplace_back(SaltedDigest(*salt, *read))));
    } else {
        parameters.push_back(std::nullopt);  // NULL holds only while the column is NULL
    }
}

void StreamQuery(Connection& connection, const std::string& sql, RowSink& sink) {
    const Connection::Exchange exchange(connection);
    MYSQL* mysql = SendRead(connection, sql);
    ResultHandle result(mysql_use_result(mysql));
    if (!result) {
        if (mysql_field_count(mysql) == 0) {
            throw DatabaseError(CodePageMessage("O comando não devolve registros"));
        }
        connection.Fail(Connection::Step::Read);
    }
    const auto columns = ColumnsOf(result.get());
    try {
        sink.OnColumns(columns);
        while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
            sink.OnRow(ResultRow(row, mysql_fetch_lengths(result.get()), columns.size()));
        }
    } catch (...) {
        // Freeing an unfinished result reads every row left; a cut-off session reads none.
        if (sink.CutsOffOnFailure()) mariadb_cancel(mysql);
        throw;
    }
    if (mysql_errno(mysql) != 0) connection.Fail(Connection::Step::Read);
}

void StreamStatement(Connection& connection, const std::string& sql,
                     std::span<const Parameter> parameters, RowSink& sink) {
    const Connection::Exchange exchange(connection);
    StatementHandle statement = Prepare(connection, sql);
    // A read changes nothing: refused by a session found lost or cut off from its cluster while
    // it ran, it goes at once to a new session, on the next node when there is one.
    if (!TryExecute(statement.get(), parameters)) {
        const unsigned code = mysql_stmt_errno(statement.get());
        if (!connection.FoundUnusable(code))
            FailStatement(connection, statement.get(), Connection::Step::Read);
        statement.reset();
        connection.Reopen();
        statement = Prepare(connection, sql);
        Execute(connection, statement.get(), parameters, Connection::Step::Read);
    }
    ResultHandle metadata(mysql_stmt_result_metadata(statement.get()));
    if (!metadata) {
        if (mysql_stmt_field_count(statement.get()) == 0) {
            throw DatabaseError(CodePageMessage("O comando não devolve registros"));
        }
        FailStatement(connection, statement.get(), Connection::Step::Read);
    }
    sink.OnColumns(ColumnsOf(metadata.get()));
    StatementRows rows(statement.get(), metadata.get());
    while (rows.Fetch(connection)) sink.OnRow(rows.Current());
}

WriteResult Write(Connection& connection, const std::string& sql,
                  std::span<const Parameter> parameters) {
    const Connection::Exchange exchange(connection);
    StatementHandle statement = Prepare(connection, sql);
    // A deadlock or a cluster's certification conflict rolls the statement back whole, and the
    // server retries only text statements by itself: send it again, a bounded number of times,
    // while no transaction is open around it.
    const unsigned attempts = 1 + connection.Settings().conflictRetries;
    for (unsigned attempt = 1;; ++attempt) {
        try {
            Execute(connection, statement.get(), parameters, Connection::Step::Write);
            break;
        } catch (const DatabaseError& error) {
            // A conflict inside a transaction of ours undid the whole transaction, and the
            // server may already show none open: this statement alone must not go again.
            if (!IsWriteConflict(error.Code()) || connection.InTransaction() ||
                InTransaction(connection)) {
                throw;
            }
            if (attempt >= attempts) throw DatabaseError(ConflictMessage(attempts), error.Code());
            std::this_thread::sleep_for(kConflictPause * attempt);
        }
    }
    return {mysql_stmt_affected_rows(statement.get()), mysql_stmt_insert_id(statement.get())};
}

std::vector<ResultColumn> DescribeTable(Connection& connection, const std::string& table) {
    const Connection::Exchange exchange(connection);
    MYSQL* mysql = SendRead(connection, "SELECT * FROM " + QuoteIdentifier(table) + " LIMIT 0");
    ResultHandle result(mysql_store_result(mysql));
    if (!result) connection.Fail(Connection::Step::Read);
    return ColumnsOf(result.get());
}

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "`";
    for (const char c : name) {
        if (c == '`') quoted += '`';
        quoted += c;
    }
    quoted += '`';
    return quoted;
}

bool IsTimestampType(unsigned type) {
    return type == MYSQL_TYPE_TIMESTAMP || type == MYSQL_TYPE_TIMESTAMP2;
}
bool IsPrimaryKey(unsigned flags) { return (flags & PRI_KEY_FLAG) != 0; }
bool IsUniqueNotNull(unsigned flags) {
    return (flags & UNIQUE_KEY_FLAG) != 0 && (flags & NOT_NULL_FLAG) != 0;
}
bool IsAutoIncrement(unsigned flags) { return (flags & AUTO_INCREMENT_FLAG) != 0; }

}  // namespace orvanel::data::detail
