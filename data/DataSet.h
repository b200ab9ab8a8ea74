// Data sets in the style of classic dataset components, on Connector/C: a table held on the
// client in a chosen order and edited row by row, and a read-only query.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/KeyIndex.h"
#include "data/Row.h"

namespace orvanel::data {

class Collation;
class RowOrder;
namespace detail {
struct RangeStream;
}
class DataSet;
class Table;

enum class FieldKind { Text, Integer, Float, DateTime };

// The integer a text holds, blanks around the digits and one sign allowed (other programs of the
// suite write codes such as " 7" or "+7"); nothing when it holds none.
std::optional<long long> IntegerOfText(std::string_view text);

// A declared field: the column's name, kind and size in characters (0: no limit).
struct FieldDef {
    std::string name;
    FieldKind kind;
    std::size_t size = 0;
    bool autoIncrement = false;
};

// The current row's value of one field of a data set.
class Field {
  public:
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const std::string& Name() const { return def_.name; }
    FieldKind Kind() const { return def_.kind; }
    std::size_t Size() const { return def_.size; }
    bool IsLookup() const { return lookup_ != nullptr; }

    bool IsNull() const;
    std::string AsString() const;  // null, no current row or closed data set: ""
    // The current row as held, whatever an edit has assigned since ("" while inserting).
    std::string OldString() const;
    // Null or empty: 0; blanks around the digits are allowed; throws when the text is no number.
    long long AsInteger() const;
    double AsFloat() const;  // null or empty: 0
    // A date-time read as "YYYY-MM-DD HH:MM:SS" in the server's time zone; null: the epoch.
    std::chrono::local_seconds AsDateTime() const;

    // The data set must be editing or inserting. A text longer than Size() is cut to its size.
    void SetString(std::string_view value);
    void SetInteger(long long value);
    void Clear();  // null

  private:
    friend class DataSet;
    friend class Table;
    struct Lookup {
        std::size_t keyField;  // index of the key field in the owner
        DataSet* dataSet;
        std::string keyName;
        std::string resultName;
    };

    Field(DataSet& owner, FieldDef def, std::size_t column);

    std::optional<std::string> Value() const;

    DataSet& owner_;
    FieldDef def_;
    std::size_t column_;  // the column of the held rows; unused for a lookup field
    std::unique_ptr<Lookup> lookup_;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

// One change of the held rows, in the order the data set made them: the row at position (0-based)
// taken out, a row put in at position (those from there on move one down), or the row at position
// replaced by another.
struct RowEdit {
    enum class Kind : std::uint8_t { Remove, Insert, Replace };
    Kind kind;
    std::size_t position;
    bool operator==(const RowEdit&) const = default;
};
// RecordChanged: opened, closed, moved, refreshed, a row deleted or posted, an edit cancelled.
enum class DataEvent { RecordChanged, StateChanged, FieldChanged };

// What Table and Query share: the held rows, the current row, moves, fields and notifications.
class DataSet {
  public:
    using Listener = std::function<void(DataEvent, const Field* field /* FieldChanged only */)>;

    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    void Open();   // nothing when already open
    void Close();  // drops pending changes
    bool Active() const { return state_ != DataSetState::Inactive; }
    DataSetState State() const { return state_; }

    // Moves need the browse state; moving past either end leaves the current row where it is.
    void First();
    void Prior();
    void Next();
    void Last();
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    int RecordCount() const;  // rows held (a row being inserted is not held yet)
    int RecNo() const;        // 1-based current row, 0 when none (also while inserting)
    void SetRecNo(int recNo);
    std::string ValueAt(int recNo, std::string_view field) const;
    // The held value of a data field (not a lookup field) in row recNo, viewing the row's bytes:
    // valid until the rows change; nullopt for null. For walking many rows without copies.
    std::optional<std::string_view> HeldValue(int recNo, const Field& field) const;
    // Changes whenever the held rows may have changed (every RecordChanged that is not a move),
    // so that what is built from them knows when to build again.
    std::uint64_t RowsVersion() const { return rowsVersion_; }
    // The changes of the held rows since version, in order, so that what is built from them can
    // follow them instead of being built again; nothing when they are not all known (the rows
    // were read anew, reordered or closed, or too many changed since).
    std::optional<std::vector<RowEdit>> RowEditsSince(std::uint64_t version) const;
    // Whoever reads the held rows on another thread: wait is called before anything changes
    // them, the state or the version, and returns once that reading is over. Empty: nobody.
    void SetRowsReaderWait(std::function<void()> wait) { rowsReaderWait_ = std::move(wait); }
    // The first row whose field holds exactly value (bytes compared), 0 when none; no move.
    int FindRecNo(std::string_view field, std::string_view value) const;

    Field& FieldByName(std::string_view name);  // names match without regard to case
    const Field& FieldByName(std::string_view name) const;
    Field* FindField(std::string_view name) const;
    std::size_t FieldCount() const { return fields_.size(); }
    Field& FieldAt(std::size_t index) const { return *fields_[index]; }

    int AddListener(Listener listener);
    void RemoveListener(int id);

  protected:
    DataSet(Connection& connection, std::vector<FieldDef> fields);

    // Reads every row into rows_ (and whatever the subclass keeps about them).
    virtual void Fetch() = 0;
    virtual void Discard() {}  // after Close

    void CheckActive() const;
    void CheckBrowse() const;
    void CheckEditing() const;
    void SetValue(const Field& field, std::optional<std::string> value);
    // Tells the listeners; a RecordChanged also counts as a change of the held rows.
    void Notify(DataEvent event, const Field* field = nullptr);
    void SetState(DataSetState state);
    // Before the held rows change: ChangingRows when the change is then told edit by edit with
    // NoteRowEdit, ReplacingRows when they are read anew. A RecordChanged after no note counts
    // as rows read anew; NoteRowsKept says that the rows stayed as they were.
    void ChangingRows() { WaitForRowsReader(); }
    void ReplacingRows();
    void NoteRowEdit(RowEdit::Kind kind, std::size_t position);
    void NoteRowsKept() { editsNoted_ = true; }
    void MoveTo(std::ptrdiff_t index);  // -1: no current row
    std::size_t DataFieldCount() const { return dataFields_; }
    std::size_t ColumnIndexOf(std::size_t fieldIndex) const { return fields_[fieldIndex]->column_; }
    std::optional<std::size_t> FindFieldIndex(std::string_view name) const;
    std::optional<std::string> LookupValue(const Field& field,
                                           std::optional<std::string_view> key) const;
    int FindIntegerRecNo(const Field& field, long long value) const;
    void NotifyFieldChanged(std::size_t fieldIndex);

    Connection& connection_;
    std::vector<std::unique_ptr<Field>> fields_;
    RowBlocks rowBlocks_;  // where rows read whole are kept; freed with them
    std::vector<Row> rows_;
    std::size_t columnCount_ = 0;  // values per held row, set by Fetch
    std::ptrdiff_t current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    // The values of the row being edited or inserted, one per column, and which were assigned.
    std::vector<std::optional<std::string>> buffer_;
    std::vector<bool> assigned_;

  private:
    friend class Field;
    std::optional<std::string> CurrentValue(const Field& field) const;
    void Broadcast(DataEvent event, const Field* field);
    void WaitForRowsReader() const {
        if (rowsReaderWait_) rowsReaderWait_();
    }
    std::optional<std::string> HeldValue(const Field& field) const;

    DataSetState state_ = DataSetState::Inactive;
    std::size_t dataFields_ = 0;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    std::uint64_t rowsVersion_ = 0;
    // The edits of the held rows, each with the version it led to; complete after journalFrom_.
    static constexpr std::size_t kJournalLimit = 1024;
    std::vector<std::pair<std::uint64_t, RowEdit>> journal_;
    std::uint64_t journalFrom_ = 0;
    bool editsNoted_ = false;
    bool rowsReplaced_ = false;
    std::function<void()> rowsReaderWait_;
};

// How many key ranges a table's opening reads at once on this machine: one where the server and
// the program would share two cores or fewer.
std::size_t ParallelStreamsForThisMachine();

// A change that a post or a delete of a table is about to store: the row before it (none for an
// insert) and after it (none for a delete), read by field name. For an insert, After gives the
// key the server assigned once the change is stored.
class RowChange {
  public:
    enum class Kind { Insert, Update, Delete };

    Kind GetKind() const { return kind_; }
    const Table& GetTable() const { return table_; }
    // nullopt for a null value, and on the side that has no row.
    std::optional<std::string_view> Before(std::string_view field) const;
    std::optional<std::string_view> After(std::string_view field) const;

  private:
    friend class Table;
    RowChange(Kind kind, const Table& table, const char* before,
              const std::vector<std::optional<std::string>>* after)
        : kind_(kind), table_(table), before_(before), after_(after) {}
    std::size_t Column(std::string_view field) const;  // throws for a column not held

    Kind kind_;
    const Table& table_;
    const char* before_;                                    // a held row, or nullptr
    const std::vector<std::optional<std::string>>* after_;  // the edit buffer, or nullptr
};

// Raised by a write wrapper when the change itself was stored but what was to go with it
// failed: the table takes the change as stored, then raises the error.
class StoredChangeError : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// What must hold of a change at the moment it is stored, checked in the same transaction as its
// statement, so that two programs storing at once cannot both pass: a value that only one row
// may hold, for instance.
class ChangeCheck {
  public:
    virtual ~ChangeCheck() = default;
    // Before any transaction is opened (what cannot run inside one, such as making a table);
    // false when the change needs no check.
    virtual bool Prepare(const RowChange& change) = 0;
    // In the transaction, just before the statement; throws to stop the change.
    virtual void Check(const RowChange& change) = 0;
    // After a conflict with a change made at the same moment elsewhere undid the transaction:
    // throws what that change made of this one, when it can tell.
    virtual void Explain(const RowChange& change) = 0;
};

// A table of the database held on the client. Opening reads every row, in ascending order of the
// index field (texts in Portuguese collation, nulls and empty texts first, ties by the unique
// key). Edits are posted one row at a time, addressed by the table's unique key.
class Table : public DataSet {
  public:
    Table(Connection& connection, std::string tableName, std::vector<FieldDef> fields);
    ~Table() override;

    const std::string& TableName() const { return tableName_; }
    void SetIndexFieldNames(std::string field);  // one declared field, or empty for server order
    const std::string& IndexFieldNames() const { return indexField_; }

    // A field that is no column: the result field of the lookup data set's row whose key field
    // equals (as text) this table's key field.
    void AddLookupField(std::string name, std::string keyField, DataSet& lookup,
                        std::string lookupKey, std::string lookupResult, std::size_t size);
    // Picking in a bound list: makes that lookup row current and writes its key into the key
    // field (the table must be editing or inserting).
    void SelectLookupRow(std::string_view lookupField, int lookupRecNo);

    // Runs first in every post; may change fields; false abandons the post (nothing written,
    // state and values as the hook left them).
    void SetBeforePost(std::function<bool(Table&)> hook) { beforePost_ = std::move(hook); }

    // Runs around the statement of every post that changes the row and of every delete, on the
    // table's connection: it must call store once, which sends the statement and gives the rows
    // it matched. An exception from the wrapper leaves the table as it was before the post or
    // delete (the edit pending), except a StoredChangeError. Empty: the statement alone.
    using StoreChange = std::function<unsigned long long()>;
    using WriteWrapper = std::function<void(const RowChange&, const StoreChange&)>;
    void SetWriteWrapper(WriteWrapper wrapper) { writeWrapper_ = std::move(wrapper); }
    // Checks every insert and update inside the transaction that stores it: the write wrapper's
    // when it opened one, else one of the table's own. nullptr: none. The check must outlive
    // the table or be removed from it.
    void SetChangeCheck(ChangeCheck* check) { changeCheck_ = check; }

    // Columns an update writes only while the server still holds what this table read for
    // them; when another program changed one meanwhile, Post writes nothing and throws
    // RowChangedError. Columns not named here never stop an update. The guard of a column among
    // secrets (which must be among names) compares a salted digest that the server computes
    // with the digest of what was read, so the value read is never sent.
    void SetGuardedFields(const std::vector<std::string>& names,
                          const std::vector<std::string>& secrets = {});

    void Append();
    void Edit();    // on a table without rows: Append
    void Cancel();  // nothing in browse state
    bool Post();    // false when the before-post hook abandoned it
    // The last Post found the server already holding what it was to write (an earlier save
    // whose answer was lost) and took the edit as stored without writing.
    bool PostFoundStored() const { return postFoundStored_; }
    void Delete();   // the following row, or the new last, becomes current
    void Refresh();  // reads all rows again; the current row is kept by its key
    // Reads the current row again by its key; a row no longer there is dropped, as Delete would.
    void RefreshCurrent();
    // Re-reads the rows whose TIMESTAMP column is at or after the newest value read, merges them
    // in order and keeps the current row by its key (else the first). With checkDeleted, rows no
    // longer on the server are dropped as well.
    void RefreshQuick(bool checkDeleted);

    // An ordered table whose integer key spans at least minimumKeys values is opened (and
    // refreshed whole) over `streams` key ranges read at once, each on a session of its own to
    // the node this one uses; streams 0 follows the machine's cores, 1 reads on this session
    // alone. The order and the rows held are the same either way.
    // Measured: at 1,000 rows the extra sessions cost more than the ranges save; at 10,000 the
    // ranges take about three quarters of one session's time.
    static constexpr std::size_t kParallelMinimumKeys = 8000;
    void SetParallelReading(std::size_t minimumKeys, std::size_t streams = 0) {
        parallelMinimumKeys_ = minimumKeys;
        parallelStreams_ = streams;
    }

    // The first held row whose index field holds exactly value (bytes compared), 0 when none;
    // found through the order, so that it reads a few rows, not every one. No move.
    int FindIndexRecNo(std::string_view value) const;

    // What the server's metadata told at the last opening (for tests and tools).
    std::optional<std::string> KeyColumn() const;
    std::optional<std::string> TimestampColumn() const;

  protected:
    void Fetch() override;
    void Discard() override;

  private:
    struct Column {
        std::string name;
        bool numeric = false;
    };
    class Loader;
    friend class Loader;

    void Describe();
    void DescribeColumns();
    void ResolveIndex();
    std::string SelectList() const;
    // Reads rows, each with its order key, into rows (and into index when given; their bytes in
    // blocks when given; in the index's order when inOrder); gives the newest TIMESTAMP value
    // among them.
    std::optional<std::string> LoadRows(std::vector<Row>& rows, const std::string& sql,
                                        std::span<const std::optional<std::string_view>> parameters,
                                        KeyIndex* index = nullptr, RowBlocks* blocks = nullptr,
                                        bool inOrder = false);
    // Every row of the table, in order: over parallel key ranges when that pays, else on this
    // session alone.
    std::optional<std::string> LoadAll(std::vector<Row>& rows, KeyIndex* index, RowBlocks& blocks);
    // Nothing when the table is not to be read in parallel; then nothing was read.
    std::optional<std::optional<std::string>> LoadInParallel(std::vector<Row>& rows,
                                                             KeyIndex* index, RowBlocks& blocks);
    std::optional<std::pair<long long, long long>> KeyBounds();
    void ReadRange(detail::RangeStream& stream, const std::atomic<bool>& stop) const;
    void MergeRanges(std::vector<detail::RangeStream>& streams, std::vector<Row>& rows,
                     RowBlocks& blocks) const;
    void AppendOrderKey(std::optional<std::string_view> value, std::string& key,
                        const Collation* collation) const;
    Row MakeRow(const std::vector<std::optional<std::string>>& values) const;
    bool Before(RowView a, RowView b) const;
    int CompareTies(RowView a, RowView b) const;
    std::optional<long long> NumericTie(RowView row) const;
    RowOrder MakeOrder(std::vector<Row>& rows) const;
    void Sort(std::vector<Row>& rows) const;
    std::ptrdiff_t PositionOf(RowView row) const;
    std::size_t Place(Row row, std::optional<std::size_t> replacing);
    void Forget(RowView row);
    void Remember(RowView row);
    void DropKeyIndex();
    void BuildKeyIndex() const;
    std::optional<std::string> CurrentKey() const;
    std::ptrdiff_t FindByKey(std::optional<std::string_view> key) const;
    void CheckKey(std::string_view operation) const;
    friend class RowChange;
    std::optional<std::size_t> HeldColumn(std::string_view field) const;
    // Sends the statement through the write wrapper; true when a StoredChangeError is to be
    // raised once the table has taken the change.
    void StoreThroughWrapper(const RowChange& change, const StoreChange& store,
                             std::optional<StoredChangeError>& storedError);
    void StoreWrapped(const RowChange& change, const StoreChange& store,
                      std::optional<StoredChangeError>& storedError);
    // The statement with the change check before it, in one transaction.
    unsigned long long StoreChecked(const RowChange& change, const StoreChange& store);
    void InsertRow();
    bool UpdateRow();
    // texts holds the digests the parameters view; it must not grow once they are added.
    void AppendGuards(RowView original, std::string& sql,
                      std::vector<std::optional<std::string_view>>& parameters,
                      std::vector<std::string>& texts) const;
    bool RowOnServer(std::string_view key) const;
    bool HoldsEdit(std::string_view key) const;
    void AppendSame(std::size_t column, std::optional<std::string_view> value, bool secret,
                    std::string& sql, std::vector<std::optional<std::string_view>>& parameters,
                    std::vector<std::string>& texts, const std::string*& salt) const;
    void FinishPost(Row row, std::optional<std::size_t> replacing);
    // Tells the edits that turn held into fresh, both in order.
    void NoteChanges(const std::vector<Row>& held, const std::vector<Row>& fresh);
    std::unordered_set<std::string> KeysOnServer() const;
    void DropRowsNotIn(const std::unordered_set<std::string>& keys);

    std::string tableName_;
    std::string indexField_;
    bool postFoundStored_ = false;
    std::function<bool(Table&)> beforePost_;
    WriteWrapper writeWrapper_;
    ChangeCheck* changeCheck_ = nullptr;
    struct Guard {
        std::size_t field;  // field index
        bool secret;
    };
    std::vector<Guard> guardedFields_;
    std::unique_ptr<Collation> collation_;

    // Known after opening: every column read (the declared ones first, then the key and the
    // TIMESTAMP column when not declared), the index, key and TIMESTAMP columns.
    std::vector<Column> columns_;
    bool described_ = false;
    std::optional<std::size_t> indexColumn_;
    FieldKind indexKind_ = FieldKind::Text;
    std::optional<std::size_t> keyColumn_;
    bool keyAutoIncrement_ = false;
    std::optional<std::size_t> timestampColumn_;
    std::optional<std::string> newestTimestamp_;
    // The rows held by their key; filled while opening, kept up to date by every change.
    mutable KeyIndex byKey_;
    mutable bool keyIndexBuilt_ = false;
    std::size_t parallelMinimumKeys_ = kParallelMinimumKeys;
    std::size_t parallelStreams_ = 0;
};

// A read-only query: SQL text (with "?" for parameters), all rows fetched on opening.
class Query : public DataSet {
  public:
    Query(Connection& connection, std::vector<FieldDef> fields, std::string sql = {});

    void SetSql(std::string sql);  // closes the query
    const std::string& Sql() const { return sql_; }
    // Values for the "?" of the text, each bound as a parameter; closes the query.
    void SetParameters(std::vector<std::string> values);

    // Exact, case-sensitive search of a field from the first row; the found row becomes current.
    bool Locate(std::string_view field, std::string_view value);

  protected:
    void Fetch() override;

  private:
    class Loader;
    std::string sql_;
    std::vector<std::string> parameters_;
};

}  // namespace orvanel::data
