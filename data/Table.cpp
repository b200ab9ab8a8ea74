#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "data/CodePage.h"
#include "data/Collation.h"
#include "data/DataSet.h"
#include "data/Digest.h"
#include "data/RowOrder.h"
#include "data/Statement.h"
#include "data/TableStreams.h"
#include "data/Text.h"

namespace orvanel::data {
namespace {

using detail::Parameter;
using detail::QuoteIdentifier;

constexpr std::size_t kNoColumn = std::numeric_limits<std::size_t>::max();

std::optional<long long> IntegerOf(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> FloatOf(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Numbers as bytes that sort like the numbers, after every empty key.
void AppendOrderedBits(std::uint64_t bits, std::string& key) {
    key += '\x01';
    for (int shift = 56; shift >= 0; shift -= 8) key += static_cast<char>((bits >> shift) & 0xFF);
}

std::optional<std::string_view> View(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return std::string_view(*value);
}

std::optional<std::string> Copy(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return std::string(*value);
}

}  // namespace

// Builds the held rows while the server streams them, and notes the newest TIMESTAMP value.
// With an index, each row goes into it as it arrives, in the order rows came, so that of a key
// held twice the later row is named; with an order, the rows are sorted while they arrive. A
// stream of a parallel opening keys its rows with a collation of its own, makes their entries
// for the index by key (a key is read by one range only, so no key comes twice from two
// streams) and gives up at the next row once another stream has failed.
class Table::Loader : public detail::RowSink {
  public:
    Loader(const Table& table, std::vector<Row>& rows, KeyIndex* index, RowBlocks* blocks,
           RowOrder* order, const Collation* collation, const std::atomic<bool>* stop = nullptr)
        : table_(table),
          rows_(rows),
          index_(index),
          blocks_(blocks),
          order_(order),
          collation_(collation),
          stop_(stop) {}

    void OnColumns(const std::vector<detail::ResultColumn>& columns) override {
        if (columns.size() != table_.columns_.size()) {
            throw DatabaseError(CodePageMessage("A tabela '" + table_.tableName_ +
                                                "' devolveu um número inesperado de colunas"));
        }
    }

    void OnRow(const detail::ResultRow& row) override {
        if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
            throw detail::StreamAbandoned();
        }
        key_.clear();
        if (table_.indexColumn_) {
            table_.AppendOrderKey(row.Get(*table_.indexColumn_), key_, collation_);
        }
        rows_.push_back(Row::Make(
            row.Size(), [&row](std::size_t i) { return row.Get(i); }, key_, blocks_));
        const RowView made = rows_.back().View();
        if (index_ != nullptr) index_->Put(made);
        if (entries_ != nullptr) {
            if (const auto entry = keys_->EntryOf(made)) entries_->push_back(*entry);
        }
        if (order_ != nullptr) order_->Add(table_.NumericTie(made));
        if (table_.timestampColumn_) {
            const auto stamp = row.Get(*table_.timestampColumn_);
            if (stamp && (!newest_ || *stamp > *newest_)) newest_ = std::string(*stamp);
        }
    }

    bool CutsOffOnFailure() const override { return stop_ != nullptr; }

    // Instead of an index, the rows' entries for one, made by keys, in the order rows came.
    void KeepEntries(const KeyIndex& keys, std::vector<KeyIndex::Entry>& entries) {
        keys_ = &keys;
        entries_ = &entries;
    }

    std::optional<std::string> newest_;

  private:
    const Table& table_;
    std::vector<Row>& rows_;
    KeyIndex* index_;
    RowBlocks* blocks_;
    RowOrder* order_;
    const Collation* collation_;
    const std::atomic<bool>* stop_;
    const KeyIndex* keys_ = nullptr;
    std::vector<KeyIndex::Entry>* entries_ = nullptr;
    std::string key_;
};

namespace {

class KeyCollector : public detail::RowSink {
  public:
    void OnColumns(const std::vector<detail::ResultColumn>&) override {}
    void OnRow(const detail::ResultRow& row) override {
        if (const auto key = row.Get(0)) keys.emplace(*key);
    }
    std::unordered_set<std::string> keys;
};

}  // namespace

Table::Table(Connection& connection, std::string tableName, std::vector<FieldDef> fields)
    : DataSet(connection, std::move(fields)), tableName_(std::move(tableName)) {}

Table::~Table() = default;

void Table::SetIndexFieldNames(std::string field) {
    if (!Active()) {
        indexField_ = std::move(field);
        return;
    }
    CheckBrowse();
    const auto key = CurrentKey();
    std::string previous = std::exchange(indexField_, std::move(field));
    try {
        Describe();
    } catch (...) {
        // The held rows are still in the old order: keep the index that made it.
        indexField_ = std::move(previous);
        ResolveIndex();
        throw;
    }
    ReplacingRows();
    DropKeyIndex();  // it views the rows about to be rebuilt
    for (Row& row : rows_) {
        std::vector<std::optional<std::string>> values(columnCount_);
        for (std::size_t i = 0; i < columnCount_; ++i) values[i] = Copy(row.Get(i));
        row = MakeRow(values);
    }
    rowBlocks_.Clear();  // every row now holds its own bytes
    Sort(rows_);
    const auto position = FindByKey(key);
    current_ = position >= 0 ? position : (rows_.empty() ? -1 : 0);
    Notify(DataEvent::RecordChanged);
}

void Table::AddLookupField(std::string name, std::string keyField, DataSet& lookup,
                           std::string lookupKey, std::string lookupResult, std::size_t size) {
    const auto keyIndex = FindFieldIndex(keyField);
    if (!keyIndex || fields_[*keyIndex]->IsLookup()) {
        throw DatabaseError(CodePageMessage("O campo-chave '" + keyField +
                                            "' do campo de pesquisa '" + name +
                                            "' não é um campo da tabela '" + tableName_ + "'"));
    }
    auto field = std::unique_ptr<Field>(
        new Field(*this, FieldDef{std::move(name), FieldKind::Text, size}, kNoColumn));
    field->lookup_ = std::make_unique<Field::Lookup>(
        Field::Lookup{*keyIndex, &lookup, std::move(lookupKey), std::move(lookupResult)});
    fields_.push_back(std::move(field));
}

void Table::SelectLookupRow(std::string_view lookupField, int lookupRecNo) {
    Field* field = FindField(lookupField);
    if (field == nullptr || !field->IsLookup()) {
        throw DatabaseError(CodePageMessage("O campo '" + std::string(lookupField) +
                                            "' não é um campo de pesquisa"));
    }
    CheckEditing();
    const Field::Lookup& lookup = *field->lookup_;
    lookup.dataSet->SetRecNo(lookupRecNo);
    fields_[lookup.keyField]->SetString(lookup.dataSet->FieldByName(lookup.keyName).AsString());
}

void Table::SetGuardedFields(const std::vector<std::string>& names,
                             const std::vector<std::string>& secrets) {
    std::vector<Guard> guards;
    for (const std::string& name : names) {
        const auto index = FindFieldIndex(name);
        if (!index || fields_[*index]->IsLookup()) {
            throw DatabaseError(CodePageMessage("O campo protegido '" + name +
                                                "' não é coluna da tabela '" + tableName_ + "'"));
        }
        const bool secret = std::any_of(secrets.begin(), secrets.end(), [&](const std::string& s) {
            return SameAsciiName(s, name);
        });
        guards.push_back({*index, secret});
    }
    for (const std::string& secret : secrets) {
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& name) { return SameAsciiName(name, secret); })) {
            throw DatabaseError(CodePageMessage(
                "O campo secreto '" + secret + "' não está entre os campos protegidos da tabela '" +
                tableName_ + "'"));
        }
    }
    guardedFields_ = std::move(guards);
}

std::optional<std::string> Table::KeyColumn() const {
    if (!keyColumn_) return std::nullopt;
    return columns_[*keyColumn_].name;
}

std::optional<std::string> Table::TimestampColumn() const {
    if (!timestampColumn_) return std::nullopt;
    return columns_[*timestampColumn_].name;
}

// ---- opening ----------------------------------------------------------------------------------

// The columns are asked of the server at the first opening only; a later opening that finds the
// table changed fails with the server's error and describes it again the time after.
void Table::Describe() {
    if (!described_) DescribeColumns();
    ResolveIndex();
}

void Table::DescribeColumns() {
    const auto server = detail::DescribeTable(connection_, tableName_);
    std::vector<std::size_t> serverIndex;  // per column held
    columns_.clear();
    for (std::size_t i = 0; i < DataFieldCount(); ++i) {
        const std::string& name = fields_[i]->Name();
        const auto found = std::find_if(server.begin(), server.end(), [&](const auto& column) {
            return SameAsciiName(column.name, name);
        });
        if (found == server.end()) {
            throw DatabaseError(
                CodePageMessage("A tabela '" + tableName_ + "' não tem a coluna '" + name + "'"));
        }
        columns_.push_back({found->name, found->numeric});
        serverIndex.push_back(static_cast<std::size_t>(found - server.begin()));
    }
    // The column held for a server column, added after the declared ones when not declared.
    const auto hold = [&](std::size_t index) {
        const auto held = std::find(serverIndex.begin(), serverIndex.end(), index);
        if (held != serverIndex.end()) return static_cast<std::size_t>(held - serverIndex.begin());
        columns_.push_back({server[index].name, server[index].numeric});
        serverIndex.push_back(index);
        return columns_.size() - 1;
    };

    std::vector<std::size_t> primary, unique;
    std::optional<std::size_t> stamp;
    for (std::size_t i = 0; i < server.size(); ++i) {
        if (detail::IsPrimaryKey(server[i].flags)) primary.push_back(i);
        if (detail::IsUniqueNotNull(server[i].flags)) unique.push_back(i);
        if (!stamp && detail::IsTimestampType(server[i].type)) stamp = i;
    }
    // A key of one column only: a composite key could not address a row by one value.
    std::optional<std::size_t> key;
    if (primary.size() == 1) {
        key = primary.front();
    } else if (primary.empty() && unique.size() == 1) {
        key = unique.front();
    }
    keyColumn_.reset();
    keyAutoIncrement_ = false;
    if (key) {
        keyColumn_ = hold(*key);
        keyAutoIncrement_ = detail::IsAutoIncrement(server[*key].flags);
    }
    timestampColumn_.reset();
    if (stamp) timestampColumn_ = hold(*stamp);
    columnCount_ = columns_.size();
    described_ = true;
}

void Table::ResolveIndex() {
    indexColumn_.reset();
    if (!indexField_.empty()) {
        const auto index = FindFieldIndex(indexField_);
        if (!index || fields_[*index]->IsLookup()) {
            throw DatabaseError(CodePageMessage("O campo de índice '" + indexField_ +
                                                "' não é um campo da tabela '" + tableName_ + "'"));
        }
        indexColumn_ = ColumnIndexOf(*index);
        indexKind_ = fields_[*index]->Kind();
        if (indexKind_ == FieldKind::Text && !collation_) {
            collation_ = std::make_unique<Collation>();
        }
    }
}

std::string Table::SelectList() const {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) sql += ',';
        sql += QuoteIdentifier(columns_[i].name);
    }
    return sql + " FROM " + QuoteIdentifier(tableName_);
}

std::optional<std::string> Table::LoadRows(std::vector<Row>& rows, const std::string& sql,
                                           std::span<const Parameter> parameters, KeyIndex* index,
                                           RowBlocks* blocks, bool inOrder) {
    std::optional<RowOrder> order;
    if (inOrder && indexColumn_) order.emplace(MakeOrder(rows));
    Loader loader(*this, rows, index, blocks, order ? &*order : nullptr, collation_.get());
    if (!parameters.empty()) {
        detail::StreamStatement(connection_, sql, parameters, loader);
    } else {
        detail::StreamQuery(connection_, sql, loader);
    }
    if (order) order->Finish();
    return std::move(loader.newest_);
}

std::optional<std::string> Table::LoadAll(std::vector<Row>& rows, KeyIndex* index,
                                          RowBlocks& blocks) {
    if (auto newest = LoadInParallel(rows, index, blocks)) return std::move(*newest);
    return LoadRows(rows, SelectList(), {}, index, &blocks, true);
}

// One key range's rows on the stream's own session and thread, keyed, hashed for the index by
// key and sorted there. ICU's collators are not shared between threads: the stream has its own.
void Table::ReadRange(detail::RangeStream& stream, const std::atomic<bool>& stop) const {
    std::optional<Collation> collation;
    if (indexColumn_ && indexKind_ == FieldKind::Text) collation.emplace();
    RowOrder order = MakeOrder(stream.rows);
    Loader loader(*this, stream.rows, nullptr, &stream.blocks, &order,
                  collation ? &*collation : nullptr, &stop);
    const KeyIndex keys(keyColumn_.value_or(0));
    if (keyColumn_ && stream.index != nullptr) loader.KeepEntries(keys, stream.entries);
    detail::StreamQuery(*stream.connection, stream.sql, loader);
    // The entries go before the sort's last pass adds its own vectors: less memory at once.
    if (stream.index != nullptr) stream.index->Put(stream.entries);
    order.Finish(&stream.prefixes);
    stream.newest = std::move(loader.newest_);
}

// The key index is made with the rows: the first save after opening then costs what every later
// one does, instead of a pass over every row.
void Table::Fetch() {
    Describe();
    DropKeyIndex();
    KeyIndex* index = nullptr;
    if (keyColumn_) {
        byKey_ = KeyIndex(*keyColumn_);
        index = &byKey_;
    }
    try {
        newestTimestamp_ = LoadAll(rows_, index, rowBlocks_);
    } catch (const DatabaseError&) {
        DropKeyIndex();
        described_ = false;
        throw;
    }
    keyIndexBuilt_ = index != nullptr;
}

void Table::Discard() {
    DropKeyIndex();
    newestTimestamp_.reset();
}

// ---- order ------------------------------------------------------------------------------------

void Table::AppendOrderKey(std::optional<std::string_view> value, std::string& key,
                           const Collation* collation) const {
    if (!value || value->empty()) return;  // nulls and empty texts first
    switch (indexKind_) {
        case FieldKind::Text:
            collation->AppendSortKey(*value, key);
            return;
        case FieldKind::Integer:
            if (const auto number = IntegerOf(*value)) {
                AppendOrderedBits(static_cast<std::uint64_t>(*number) ^ (1ULL << 63), key);
                return;
            }
            break;
        case FieldKind::Float:
            if (const auto number = FloatOf(*value)) {
                const auto bits = std::bit_cast<std::uint64_t>(*number);
                AppendOrderedBits((bits & (1ULL << 63)) != 0 ? ~bits : bits ^ (1ULL << 63), key);
                return;
            }
            break;
        case FieldKind::DateTime:
            break;
    }
    key += '\x02';  // texts the kind cannot read, and date-times, by their bytes
    key.append(*value);
}

Row Table::MakeRow(const std::vector<std::optional<std::string>>& values) const {
    std::string key;
    if (indexColumn_) AppendOrderKey(View(values[*indexColumn_]), key, collation_.get());
    return Row::Make(
        columns_.size(), [&values](std::size_t i) { return View(values[i]); }, key);
}

int Table::CompareTies(RowView a, RowView b) const {
    if (!keyColumn_) return 0;
    const auto x = a.Get(*keyColumn_);
    const auto y = b.Get(*keyColumn_);
    if (!x || !y) return (x ? 1 : 0) - (y ? 1 : 0);
    if (columns_[*keyColumn_].numeric) {
        const auto m = IntegerOf(*x);
        const auto n = IntegerOf(*y);
        if (m && n) return *m < *n ? -1 : (*m > *n ? 1 : 0);
    }
    return x->compare(*y);
}

bool Table::Before(RowView a, RowView b) const {
    const int order = CompareSortKeys(a.OrderKey(), b.OrderKey());
    if (order != 0) return order < 0;
    return CompareTies(a, b) < 0;
}

// A numeric key breaks ties as a number, taken once per row so that a comparison reads no row.
std::optional<long long> Table::NumericTie(RowView row) const {
    if (!keyColumn_ || !columns_[*keyColumn_].numeric) return std::nullopt;
    const auto value = row.Get(*keyColumn_);
    if (!value) return std::nullopt;
    return IntegerOf(*value);
}

RowOrder Table::MakeOrder(std::vector<Row>& rows) const {
    return RowOrder(rows, [this](RowView a, RowView b) { return CompareTies(a, b); });
}

void Table::Sort(std::vector<Row>& rows) const {
    if (!indexColumn_) return;
    RowOrder order = MakeOrder(rows);
    for (const Row& row : rows) order.Add(NumericTie(row.View()));
    order.Finish();
}

// Rows whose order keys are equal may still differ in their bytes (texts the collator weighs
// alike): every row of the value's key is compared.
int Table::FindIndexRecNo(std::string_view value) const {
    CheckActive();
    if (!indexColumn_) {
        throw DatabaseError(
            CodePageMessage("A tabela '" + tableName_ + "' não está ordenada por um campo"));
    }
    std::string key;
    AppendOrderKey(value, key, collation_.get());
    auto it = std::lower_bound(rows_.begin(), rows_.end(), key,
                               [](const Row& held, const std::string& k) {
                                   return CompareSortKeys(held.OrderKey(), k) < 0;
                               });
    for (; it != rows_.end() && CompareSortKeys(it->OrderKey(), key) == 0; ++it) {
        if (it->Get(*indexColumn_) == value) return static_cast<int>(it - rows_.begin()) + 1;
    }
    return 0;
}

std::ptrdiff_t Table::PositionOf(RowView row) const {
    if (indexColumn_) {
        auto it =
            std::lower_bound(rows_.begin(), rows_.end(), row,
                             [&](const Row& held, RowView r) { return Before(held.View(), r); });
        for (; it != rows_.end() && !Before(row, it->View()); ++it) {
            if (it->Identity() == row.Identity()) return it - rows_.begin();
        }
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].Identity() == row.Identity()) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

std::size_t Table::Place(Row row, std::optional<std::size_t> replacing) {
    if (replacing) {
        const std::size_t at = *replacing;
        const bool fits = !indexColumn_ ||
                          ((at == 0 || !Before(row.View(), rows_[at - 1].View())) &&
                           (at + 1 >= rows_.size() || !Before(rows_[at + 1].View(), row.View())));
        if (fits) {
            rows_[at] = std::move(row);
            NoteRowEdit(RowEdit::Kind::Replace, at);
            return at;
        }
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
        NoteRowEdit(RowEdit::Kind::Remove, at);
    }
    std::size_t position = rows_.size();
    if (indexColumn_) {
        position = static_cast<std::size_t>(
            std::upper_bound(rows_.begin(), rows_.end(), row.View(),
                             [&](RowView r, const Row& held) { return Before(r, held.View()); }) -
            rows_.begin());
    }
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position), std::move(row));
    NoteRowEdit(RowEdit::Kind::Insert, position);
    return position;
}

// ---- rows by key ------------------------------------------------------------------------------

void Table::Remember(RowView row) {
    if (keyColumn_ && keyIndexBuilt_) byKey_.Put(row);
}

void Table::Forget(RowView row) {
    if (keyColumn_ && keyIndexBuilt_) byKey_.Remove(row);
}

void Table::DropKeyIndex() {
    byKey_.Clear();
    keyIndexBuilt_ = false;
}

// After a change of order the rows are new: the index is built again when next needed. A key
// held twice (a row inserted again after another program deleted it) names the later row.
void Table::BuildKeyIndex() const {
    if (keyIndexBuilt_ || !keyColumn_) return;
    byKey_ = KeyIndex(*keyColumn_);
    for (const Row& row : rows_) byKey_.Put(row.View());
    keyIndexBuilt_ = true;
}

std::optional<std::string> Table::CurrentKey() const {
    if (!keyColumn_ || current_ < 0) return std::nullopt;
    return Copy(rows_[static_cast<std::size_t>(current_)].Get(*keyColumn_));
}

std::ptrdiff_t Table::FindByKey(std::optional<std::string_view> key) const {
    if (!key || !keyColumn_) return -1;
    BuildKeyIndex();
    const char* found = byKey_.Find(*key);
    if (found == nullptr) return -1;
    return PositionOf(RowView(found));
}

void Table::CheckKey(std::string_view operation) const {
    if (!keyColumn_) {
        throw DatabaseError(CodePageMessage("A tabela '" + tableName_ +
                                            "' não tem chave única de uma só coluna: não é "
                                            "possível " +
                                            std::string(operation) + " um registro"));
    }
}

// ---- editing ----------------------------------------------------------------------------------

void Table::Append() {
    CheckBrowse();
    buffer_.assign(columnCount_, std::nullopt);
    assigned_.assign(columnCount_, false);
    SetState(DataSetState::Insert);
    NoteRowsKept();
    Notify(DataEvent::RecordChanged);
}

void Table::Edit() {
    CheckActive();
    if (State() != DataSetState::Browse) return;
    if (rows_.empty()) {
        Append();
        return;
    }
    const Row& row = rows_[static_cast<std::size_t>(current_)];
    for (std::size_t i = 0; i < columnCount_; ++i) buffer_[i] = Copy(row.Get(i));
    assigned_.assign(columnCount_, false);
    SetState(DataSetState::Edit);
}

void Table::Cancel() {
    if (State() != DataSetState::Edit && State() != DataSetState::Insert) return;
    buffer_.assign(columnCount_, std::nullopt);
    assigned_.assign(columnCount_, false);
    SetState(DataSetState::Browse);
    NoteRowsKept();
    Notify(DataEvent::RecordChanged);
}

bool Table::Post() {
    CheckActive();
    CheckEditing();
    postFoundStored_ = false;
    if (beforePost_ && !beforePost_(*this)) return false;
    CheckEditing();
    connection_.Ready();
    if (State() == DataSetState::Insert) {
        InsertRow();
    } else if (!UpdateRow()) {
        // Nothing changed: nothing to write.
        Cancel();
    }
    return true;
}

void Table::InsertRow() {
    std::vector<std::size_t> written;
    for (std::size_t i = 0; i < columnCount_; ++i) {
        if (!assigned_[i] || i == timestampColumn_) continue;
        const bool serverAssigns = (i == keyColumn_ && keyAutoIncrement_) ||
                                   (i < DataFieldCount() && fields_[i]->def_.autoIncrement);
        if (!buffer_[i] && serverAssigns) continue;
        written.push_back(i);
    }
    std::string sql = "INSERT INTO " + QuoteIdentifier(tableName_) + " (";
    std::string marks;
    std::vector<Parameter> parameters;
    for (const std::size_t i : written) {
        if (!parameters.empty()) {
            sql += ',';
            marks += ',';
        }
        sql += QuoteIdentifier(columns_[i].name);
        marks += '?';
        parameters.push_back(View(buffer_[i]));
    }
    sql += ") VALUES (" + marks + ")";
    const bool serverKey = keyColumn_ && keyAutoIncrement_ && !buffer_[*keyColumn_];
    const RowChange change(RowChange::Kind::Insert, *this, nullptr, &buffer_);
    std::optional<StoredChangeError> storedError;
    try {
        StoreThroughWrapper(
            change,
            [&] {
                const auto result = detail::Write(connection_, sql, parameters);
                if (serverKey && result.insertId != 0) {
                    buffer_[*keyColumn_] = std::to_string(result.insertId);
                }
                return result.rows;
            },
            storedError);
    } catch (...) {
        // Undone after all: the pending row must not keep a key the server gave it meanwhile.
        if (serverKey) buffer_[*keyColumn_].reset();
        throw;
    }
    FinishPost(MakeRow(buffer_), std::nullopt);
    if (storedError) throw *storedError;
}

bool Table::UpdateRow() {
    CheckKey("alterar");
    const std::size_t at = static_cast<std::size_t>(current_);
    const RowView original = rows_[at].View();
    std::string sql = "UPDATE " + QuoteIdentifier(tableName_) + " SET ";
    std::vector<Parameter> parameters;
    for (std::size_t i = 0; i < columnCount_; ++i) {
        // The TIMESTAMP column is the server's: writing it would stop it marking the change.
        if (!assigned_[i] || i == timestampColumn_ || View(buffer_[i]) == original.Get(i)) continue;
        if (!parameters.empty()) sql += ',';
        sql += QuoteIdentifier(columns_[i].name) + "=?";
        parameters.push_back(View(buffer_[i]));
    }
    if (parameters.empty()) return false;
    const auto key = original.Get(*keyColumn_);
    if (!key) {
        throw DatabaseError(
            CodePageMessage("O registro atual da tabela '" + tableName_ + "' não tem chave"));
    }
    sql += " WHERE " + QuoteIdentifier(columns_[*keyColumn_].name) + "=?";
    parameters.push_back(key);
    std::vector<std::string> digests;
    AppendGuards(original, sql, parameters, digests);
    const RowChange change(RowChange::Kind::Update, *this, original.Identity(), &buffer_);
    std::optional<StoredChangeError> storedError;
    StoreThroughWrapper(
        change,
        [&] {
            const auto result = detail::Write(connection_, sql, parameters);
            if (result.rows == 0 && !guardedFields_.empty() && HoldsEdit(*key)) {
                // An earlier save whose answer never came was stored after all: the row is
                // already what this edit writes. Nothing more is written or recorded.
                postFoundStored_ = true;
                return result.rows;
            }
            if (result.rows == 0 && !guardedFields_.empty() && RowOnServer(*key)) {
                throw RowChangedError(
                    CodePageMessage("Outro programa alterou o registro da tabela '" + tableName_ +
                                    "' enquanto ele era editado. Nada foi gravado"));
            }
            if (result.rows == 0) {
                throw DatabaseError(CodePageMessage(
                    "O registro a alterar não está mais na tabela '" + tableName_ +
                    "': outro programa o excluiu ou mudou sua chave. A alteração não foi gravada"));
            }
            return result.rows;
        },
        storedError);
    FinishPost(MakeRow(buffer_), at);
    if (storedError) throw *storedError;
    return true;
}

// The guarded columns must still hold, byte for byte, what was read: the comparison is made in
// the update itself, so that no other program's change can slip in between. It is made in the
// session's character set, in which the values were read: a utf8mb4 column holds other bytes for
// the same letters, a binary one holds them as they are, and a CHAR column gives its value
// without the padding either way. A secret is compared by a digest salted afresh for each
// statement, so that a server's log of statements holds neither it nor a digest that a table of
// common passwords would undo.
void Table::AppendGuards(RowView original, std::string& sql,
                         std::vector<std::optional<std::string_view>>& parameters,
                         std::vector<std::string>& texts) const {
    texts.reserve(guardedFields_.size() + 1);
    const std::string* salt = nullptr;
    for (const Guard& guard : guardedFields_) {
        const std::size_t column = ColumnIndexOf(guard.field);
        AppendSame(column, original.Get(column), guard.secret, sql, parameters, texts, salt);
    }
}

// " AND" the column's value, in the session's character set, equal byte for byte to value; a
// secret by its salted digest, with one salt per statement (made at its first secret).
void Table::AppendSame(std::size_t column, std::optional<std::string_view> value, bool secret,
                       std::string& sql, std::vector<std::optional<std::string_view>>& parameters,
                       std::vector<std::string>& texts, const std::string*& salt) const {
    // The same condition as a batch of many rows builds (data/Statement.h).
    sql += " AND " + detail::GuardCondition(columns_[column].name, secret);
    if (secret && salt == nullptr) salt = &texts.emplace_back(RandomSalt());
    detail::AppendGuardValues(value, secret ? salt : nullptr, parameters, texts);
}

// True when the server's row of the key holds, byte for byte, the edit buffer's value of every
// guarded column and of every column the edit assigned.
bool Table::HoldsEdit(std::string_view key) const {
    std::string sql = "SELECT " + QuoteIdentifier(columns_[*keyColumn_].name) + " FROM " +
                      QuoteIdentifier(tableName_) + " WHERE " +
                      QuoteIdentifier(columns_[*keyColumn_].name) + "=?";
    std::vector<Parameter> parameters{key};
    std::vector<std::string> texts;
    texts.reserve(columnCount_ + 1);  // the parameters view them: no reallocation
    const std::string* salt = nullptr;
    for (std::size_t i = 0; i < columnCount_; ++i) {
        const auto guard =
            std::find_if(guardedFields_.begin(), guardedFields_.end(),
                         [&](const Guard& g) { return ColumnIndexOf(g.field) == i; });
        const bool guarded = guard != guardedFields_.end();
        if (i == timestampColumn_ || (!guarded && !assigned_[i])) continue;
        AppendSame(i, View(buffer_[i]), guarded && guard->secret, sql, parameters, texts, salt);
    }
    KeyCollector collector;
    detail::StreamStatement(connection_, sql, parameters, collector);
    return !collector.keys.empty();
}

bool Table::RowOnServer(std::string_view key) const {
    KeyCollector collector;
    const Parameter parameters[] = {key};
    detail::StreamStatement(connection_,
                            "SELECT " + QuoteIdentifier(columns_[*keyColumn_].name) + " FROM " +
                                QuoteIdentifier(tableName_) + " WHERE " +
                                QuoteIdentifier(columns_[*keyColumn_].name) + "=?",
                            parameters, collector);
    return !collector.keys.empty();
}

void Table::FinishPost(Row row, std::optional<std::size_t> replacing) {
    ChangingRows();
    if (replacing) Forget(rows_[*replacing].View());
    const std::size_t position = Place(std::move(row), replacing);
    Remember(rows_[position].View());
    current_ = static_cast<std::ptrdiff_t>(position);
    bof_ = eof_ = false;
    buffer_.assign(columnCount_, std::nullopt);
    assigned_.assign(columnCount_, false);
    SetState(DataSetState::Browse);
    Notify(DataEvent::RecordChanged);
}

void Table::Delete() {
    CheckActive();
    if (State() == DataSetState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    if (rows_.empty()) {
        throw DatabaseError(
            CodePageMessage("Não é possível realizar esta operação com o conjunto de dados vazio"));
    }
    CheckKey("excluir");
    const std::size_t at = static_cast<std::size_t>(current_);
    const RowView row = rows_[at].View();
    const auto key = row.Get(*keyColumn_);
    if (!key) {
        throw DatabaseError(
            CodePageMessage("O registro atual da tabela '" + tableName_ + "' não tem chave"));
    }
    connection_.Ready();
    const Parameter parameters[] = {key};
    const std::string sql = "DELETE FROM " + QuoteIdentifier(tableName_) + " WHERE " +
                            QuoteIdentifier(columns_[*keyColumn_].name) + "=?";
    const RowChange change(RowChange::Kind::Delete, *this, row.Identity(), nullptr);
    std::optional<StoredChangeError> storedError;
    StoreThroughWrapper(
        change, [&] { return detail::Write(connection_, sql, parameters).rows; }, storedError);
    ChangingRows();
    Forget(row);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
    NoteRowEdit(RowEdit::Kind::Remove, at);
    current_ = std::min(current_, static_cast<std::ptrdiff_t>(rows_.size()) - 1);
    bof_ = eof_ = rows_.empty();
    Notify(DataEvent::RecordChanged);
    if (storedError) throw *storedError;
}

void Table::StoreThroughWrapper(const RowChange& change, const StoreChange& store,
                                std::optional<StoredChangeError>& storedError) {
    if (changeCheck_ == nullptr || change.GetKind() == RowChange::Kind::Delete ||
        !changeCheck_->Prepare(change)) {
        StoreWrapped(change, store, storedError);
        return;
    }
    try {
        StoreWrapped(
            change, [&] { return StoreChecked(change, store); }, storedError);
    } catch (const DatabaseError& error) {
        if (!detail::IsWriteConflict(error.Code()) || connection_.InTransaction()) throw;
        changeCheck_->Explain(change);
        throw;
    }
}

unsigned long long Table::StoreChecked(const RowChange& change, const StoreChange& store) {
    if (connection_.InTransaction()) {
        changeCheck_->Check(change);
        return store();
    }
    connection_.Begin();
    try {
        changeCheck_->Check(change);
        const unsigned long long rows = store();
        connection_.Commit();
        return rows;
    } catch (const DatabaseError& error) {
        connection_.Rollback();
        if (!detail::IsWriteConflict(error.Code())) throw;
        throw DatabaseError(
            CodePageMessage("Outra estação alterou o mesmo registro ao mesmo tempo: nada foi "
                            "gravado. Confira os dados e grave de novo"),
            error.Code());
    } catch (...) {
        connection_.Rollback();
        throw;
    }
}

void Table::StoreWrapped(const RowChange& change, const StoreChange& store,
                         std::optional<StoredChangeError>& storedError) {
    if (!writeWrapper_) {
        store();
        return;
    }
    bool stored = false;
    // Sent again only after the transaction that held it was undone whole.
    unsigned long undoneWhenStored = 0;
    const StoreChange once = [&] {
        if (stored && connection_.TransactionsUndone() == undoneWhenStored)
            throw DatabaseError(CodePageMessage("Uma alteração da tabela '" + tableName_ +
                                                "' foi enviada duas vezes"));
        const auto rows = store();
        stored = true;
        undoneWhenStored = connection_.TransactionsUndone();
        return rows;
    };
    try {
        writeWrapper_(change, once);
    } catch (const StoredChangeError& error) {
        if (!stored) throw;
        storedError = error;
        return;
    }
    if (!stored) {
        throw DatabaseError(CodePageMessage("A alteração da tabela '" + tableName_ +
                                            "' não foi enviada ao servidor"));
    }
}

std::optional<std::size_t> Table::HeldColumn(std::string_view field) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (SameAsciiName(columns_[i].name, field)) return i;
    }
    return std::nullopt;
}

std::size_t RowChange::Column(std::string_view field) const {
    const auto column = table_.HeldColumn(field);
    if (!column) {
        throw DatabaseError(CodePageMessage("A tabela '" + table_.TableName() +
                                            "' não tem a coluna '" + std::string(field) + "'"));
    }
    return *column;
}

std::optional<std::string_view> RowChange::Before(std::string_view field) const {
    const std::size_t column = Column(field);
    if (before_ == nullptr) return std::nullopt;
    return RowView(before_).Get(column);
}

std::optional<std::string_view> RowChange::After(std::string_view field) const {
    const std::size_t column = Column(field);
    if (after_ == nullptr) return std::nullopt;
    return View((*after_)[column]);
}

// ---- refreshing -------------------------------------------------------------------------------

void Table::Refresh() {
    CheckBrowse();
    connection_.Ready();
    const auto key = CurrentKey();
    const auto before = current_;
    RowBlocks freshBlocks;
    std::vector<Row> fresh;
    KeyIndex freshIndex(keyColumn_.value_or(0));
    if (keyColumn_) freshIndex.Reserve(rows_.size());  // about as many as are held come back
    auto newest = LoadAll(fresh, keyColumn_ ? &freshIndex : nullptr, freshBlocks);
    ChangingRows();
    NoteChanges(rows_, fresh);
    rows_.swap(fresh);
    std::swap(rowBlocks_, freshBlocks);  // the old rows and their blocks go at the end
    byKey_ = std::move(freshIndex);      // the old index views the old rows
    keyIndexBuilt_ = keyColumn_.has_value();
    newestTimestamp_ = std::move(newest);
    const auto position = FindByKey(key);
    const auto last = static_cast<std::ptrdiff_t>(rows_.size()) - 1;
    current_ = position >= 0 ? position : std::min(before, last);
    if (current_ < 0 && last >= 0) current_ = 0;
    bof_ = eof_ = rows_.empty();
    Notify(DataEvent::RecordChanged);
}

void Table::RefreshCurrent() {
    CheckBrowse();
    CheckKey("ler de novo");
    const auto key = CurrentKey();
    if (!key) return;
    connection_.Ready();
    std::vector<Row> fresh;
    // The newest TIMESTAMP stays: rows changed before this one must still come with the next
    // quick refresh.
    const Parameter parameters[] = {std::string_view(*key)};
    LoadRows(fresh, SelectList() + " WHERE " + QuoteIdentifier(columns_[*keyColumn_].name) + "=?",
             parameters);
    const std::size_t at = static_cast<std::size_t>(current_);
    ChangingRows();
    Forget(rows_[at].View());
    if (fresh.empty()) {
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
        NoteRowEdit(RowEdit::Kind::Remove, at);
        current_ = std::min(current_, static_cast<std::ptrdiff_t>(rows_.size()) - 1);
    } else {
        const std::size_t position = Place(std::move(fresh.front()), at);
        Remember(rows_[position].View());
        current_ = static_cast<std::ptrdiff_t>(position);
    }
    bof_ = eof_ = rows_.empty();
    Notify(DataEvent::RecordChanged);
}

void Table::RefreshQuick(bool checkDeleted) {
    CheckBrowse();
    if (!timestampColumn_) {
        throw DatabaseError(CodePageMessage("A tabela '" + tableName_ +
                                            "' não tem coluna TIMESTAMP: a atualização rápida "
                                            "não consegue saber quais registros mudaram"));
    }
    if (!keyColumn_) {
        throw DatabaseError(CodePageMessage(
            "A tabela '" + tableName_ +
            "' não tem chave única de uma só coluna: a atualização rápida não consegue "
            "identificar os registros que lê de novo"));
    }
    connection_.Ready();
    const auto key = CurrentKey();
    std::vector<Row> fresh;
    std::optional<std::string> newest;
    if (newestTimestamp_) {
        // A margin below the newest stamp held: a row stamped by a clock a little behind, or by
        // a transaction that committed after that stamp was read, is still read again. A stamp
        // from a clock ahead of the server's is not trusted past the server's own time.
        const std::string margin = std::to_string(connection_.Settings().refreshMargin);
        const Parameter parameters[] = {*newestTimestamp_, margin};
        newest =
            LoadRows(fresh,
                     SelectList() + " WHERE " + QuoteIdentifier(columns_[*timestampColumn_].name) +
                         ">=LEAST(CAST(? AS DATETIME),NOW())-INTERVAL ? SECOND",
                     parameters);
    } else {
        newest = LoadRows(fresh, SelectList(), {});
    }
    // Everything is read before the held rows change, so a failed read leaves them as they were.
    std::optional<std::unordered_set<std::string>> present;
    if (checkDeleted) present = KeysOnServer();
    ChangingRows();
    NoteRowsKept();  // when nothing came back
    for (Row& row : fresh) {
        const auto held = FindByKey(row.Get(*keyColumn_));
        std::optional<std::size_t> replacing;
        if (held >= 0) {
            // Most rows of the margin come back as they were: those stay, and count as kept.
            if (rows_[static_cast<std::size_t>(held)].View().SameBytes(row.View())) continue;
            replacing = static_cast<std::size_t>(held);
            Forget(rows_[*replacing].View());
        }
        const std::size_t position = Place(std::move(row), replacing);
        Remember(rows_[position].View());
    }
    if (newest && (!newestTimestamp_ || *newest > *newestTimestamp_)) {
        newestTimestamp_ = std::move(newest);
    }
    if (present) DropRowsNotIn(*present);
    const auto position = FindByKey(key);
    current_ = position >= 0 ? position : (rows_.empty() ? -1 : 0);
    bof_ = eof_ = rows_.empty();
    Notify(DataEvent::RecordChanged);
}

// Both runs are in the table's order, so that one walk through them tells which rows went, came
// or changed; a row kept must be the same to the byte. Without an order, the rows count as read
// anew.
void Table::NoteChanges(const std::vector<Row>& held, const std::vector<Row>& fresh) {
    if (!indexColumn_) {
        ReplacingRows();
        return;
    }
    NoteRowsKept();
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t position = 0;
    while (i < held.size() || j < fresh.size()) {
        if (j == fresh.size() || (i < held.size() && Before(held[i].View(), fresh[j].View()))) {
            NoteRowEdit(RowEdit::Kind::Remove, position);
            ++i;
        } else if (i == held.size() || Before(fresh[j].View(), held[i].View())) {
            NoteRowEdit(RowEdit::Kind::Insert, position++);
            ++j;
        } else {
            if (!held[i].View().SameBytes(fresh[j].View())) {
                NoteRowEdit(RowEdit::Kind::Replace, position);
            }
            ++position;
            ++i;
            ++j;
        }
    }
}

std::unordered_set<std::string> Table::KeysOnServer() const {
    KeyCollector collector;
    detail::StreamQuery(connection_,
                        "SELECT " + QuoteIdentifier(columns_[*keyColumn_].name) + " FROM " +
                            QuoteIdentifier(tableName_),
                        collector);
    return std::move(collector.keys);
}

void Table::DropRowsNotIn(const std::unordered_set<std::string>& keys) {
    std::size_t kept = 0;  // rows before the one looked at, once the dropped ones are out
    std::erase_if(rows_, [&](const Row& row) {
        const auto key = row.Get(*keyColumn_);
        if (key && keys.contains(std::string(*key))) {
            ++kept;
            return false;
        }
        Forget(row.View());
        NoteRowEdit(RowEdit::Kind::Remove, kept);
        return true;
    });
}

}  // namespace orvanel::data
