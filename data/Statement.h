// The layer's only contact with Connector/C statements: reading results as a stream of rows and
// sending statements whose values are all bound as parameters. Internal to data/.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/Connection.h"

struct st_mysql_stmt;

namespace orvanel::data::detail {

// A column of a result, from the server's metadata.
struct ResultColumn {
    std::string name;
    unsigned type = 0;   // enum_field_types
    unsigned flags = 0;  // NOT_NULL_FLAG, PRI_KEY_FLAG, ...
    bool numeric = false;
};

// One row of a result, valid only during the call that hands it over.
class ResultRow {
  public:
    ResultRow(const char* const* values, const unsigned long* lengths, std::size_t count)
        : values_(values), lengths_(lengths), count_(count) {}
    std::size_t Size() const { return count_; }
    std::optional<std::string_view> Get(std::size_t column) const {
        if (values_[column] == nullptr) return std::nullopt;
        return std::string_view(values_[column], lengths_[column]);
    }

  private:
    const char* const* values_;
    const unsigned long* lengths_;
    std::size_t count_;
};

// Receives a result: its columns first, then its rows one by one as they arrive.
class RowSink {
  public:
    virtual ~RowSink() = default;
    virtual void OnColumns(const std::vector<ResultColumn>& columns) = 0;
    virtual void OnRow(const ResultRow& row) = 0;
    // True when a failure of OnRow is to cut the session off at once instead of reading the
    // rest of the result first: for a session of its own that is closed afterwards anyway.
    virtual bool CutsOffOnFailure() const { return false; }
};

using Parameter = std::optional<std::string_view>;  // nullopt binds NULL

// Runs a statement without parameters and streams its rows (mysql_use_result): the rows are
// never held twice. Throws DatabaseError, also when the statement gives no result.
void StreamQuery(Connection& connection, const std::string& sql, RowSink& sink);

// Prepares and runs a statement with every value bound as a parameter, and streams its rows.
void StreamStatement(Connection& connection, const std::string& sql,
                     std::span<const Parameter> parameters, RowSink& sink);

// Prepares and runs a writing statement. Returns the rows matched (found rows). A statement that
// lost a deadlock or a cluster's certification conflict was rolled back and is sent again, up to
// the connection's conflictRetries times; after the last it is an error that says nothing was
// stored.
struct WriteResult {
    unsigned long long rows = 0;
    unsigned long long insertId = 0;
};
WriteResult Write(Connection& connection, const std::string& sql,
                  std::span<const Parameter> parameters);

// True for the error of a statement rolled back by a deadlock or a certification conflict.
bool IsWriteConflict(unsigned code);
// Between two attempts of a write that lost a conflict (times the attempt's number): long enough
// for the other writer's commit to finish, short enough to go unnoticed.
inline constexpr std::chrono::milliseconds kConflictPause{20};

// A writing statement prepared once and run many times, for the many rows of one transaction:
// one exchange per run instead of three. A conflict is never sent again here, since inside a
// transaction it undid everything sent before it.
class PreparedWrite {
  public:
    PreparedWrite(Connection& connection, const std::string& sql);
    ~PreparedWrite();
    PreparedWrite(const PreparedWrite&) = delete;
    PreparedWrite& operator=(const PreparedWrite&) = delete;
    WriteResult Run(std::span<const Parameter> parameters);

  private:
    Connection& connection_;
    st_mysql_stmt* statement_ = nullptr;
};

// The condition a guarded update adds for one column: the column, as the session's character
// set gives it, still holds byte for byte the value read (NULL matches NULL only); a secret is
// compared by a digest salted afresh for each statement, so that a server's log of statements
// holds neither it nor a digest that a table of common passwords would undo.
std::string GuardCondition(std::string_view column, bool secret);
// The values the condition binds for the value read: salt is the statement's for a secret,
// nullptr otherwise. The parameters view salt and texts, which must hold room for one more text
// (no reallocation) and live until the statement has run.
void AppendGuardValues(std::optional<std::string_view> read, const std::string* salt,
                       std::vector<Parameter>& parameters, std::vector<std::string>& texts);

// The columns of a table as the server describes them, without reading a row.
std::vector<ResultColumn> DescribeTable(Connection& connection, const std::string& table);

// `name` with backquotes doubled: table and column names are the program's own, never input.
std::string QuoteIdentifier(std::string_view name);

// The SQL type codes the layer tells apart.
bool IsTimestampType(unsigned type);
bool IsPrimaryKey(unsigned flags);
bool IsUniqueNotNull(unsigned flags);
bool IsAutoIncrement(unsigned flags);

}  // namespace orvanel::data::detail
