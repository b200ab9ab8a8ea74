#include "data/DataSet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "data/CodePage.h"
#include "data/Statement.h"
#include "data/Text.h"

namespace orvanel::data {
namespace {

// Blanks around the digits are allowed: other programs of the suite write codes such as " 7".
std::optional<long long> ParseInteger(std::string_view text) {
    text = Trim(text, " ");
    // One sign at most: "+-7" is no number.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseFloat(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

[[noreturn]] void NotA(const Field& field, const char* what) {
    throw DatabaseError(CodePageMessage("O campo '" + field.Name() + "' não contém " + what));
}

}  // namespace

std::optional<long long> IntegerOfText(std::string_view text) { return ParseInteger(text); }

// ---- Field ------------------------------------------------------------------------------------

Field::Field(DataSet& owner, FieldDef def, std::size_t column)
    : owner_(owner), def_(std::move(def)), column_(column) {}

std::optional<std::string> Field::Value() const { return owner_.CurrentValue(*this); }

bool Field::IsNull() const { return !Value().has_value(); }

std::string Field::AsString() const { return Value().value_or(std::string()); }

std::string Field::OldString() const {
    const std::optional<std::string> value = owner_.HeldValue(*this);
    return value.value_or(std::string());
}

long long Field::AsInteger() const {
    const std::string text = AsString();
    if (text.empty()) return 0;
    if (def_.kind == FieldKind::Float) {
        const auto value = ParseFloat(text);
        if (!value || !std::isfinite(*value)) NotA(*this, "um número");
        return std::llround(*value);
    }
    const auto value = ParseInteger(text);
    if (!value) NotA(*this, "um número inteiro");
    return *value;
}

double Field::AsFloat() const {
    const std::string text = AsString();
    if (text.empty()) return 0;
    const auto value = ParseFloat(text);
    if (!value) NotA(*this, "um número");
    return *value;
}

std::chrono::local_seconds Field::AsDateTime() const {
    const std::string text = AsString();
    if (text.empty()) return {};
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int read = std::sscanf(text.c_str(), "%d-%u-%u %u:%u:%u", &year, &month, &day, &hour,
                                 &minute, &second);
    if (read != 3 && read != 6) NotA(*this, "uma data e hora");
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                           std::chrono::day(day)};
    if (!date.ok()) return {};  // the server's zero date
    return std::chrono::local_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

void Field::SetString(std::string_view value) {
    if (def_.kind == FieldKind::Text) {
        if (def_.size != 0 && value.size() > def_.size) value = value.substr(0, def_.size);
        owner_.SetValue(*this, std::string(value));
        return;
    }
    if (value.empty()) {
        owner_.SetValue(*this, std::nullopt);
        return;
    }
    if (def_.kind == FieldKind::Integer && !ParseInteger(value)) NotA(*this, "um número inteiro");
    if (def_.kind == FieldKind::Float && !ParseFloat(value)) NotA(*this, "um número");
    owner_.SetValue(*this, std::string(value));
}

void Field::SetInteger(long long value) { SetString(std::to_string(value)); }

void Field::Clear() { owner_.SetValue(*this, std::nullopt); }

// ---- DataSet ----------------------------------------------------------------------------------

DataSet::DataSet(Connection& connection, std::vector<FieldDef> fields)
    : connection_(connection), dataFields_(fields.size()) {
    fields_.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields_.push_back(std::unique_ptr<Field>(new Field(*this, std::move(fields[i]), i)));
    }
}

DataSet::~DataSet() = default;

void DataSet::Open() {
    if (Active()) return;
    connection_.Ready();
    ReplacingRows();
    try {
        Fetch();
    } catch (...) {
        rows_.clear();
        rowBlocks_.Clear();
        Discard();
        throw;
    }
    buffer_.assign(columnCount_, std::nullopt);
    assigned_.assign(columnCount_, false);
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    SetState(DataSetState::Browse);
    Notify(DataEvent::RecordChanged);
}

void DataSet::Close() {
    if (!Active()) return;
    ReplacingRows();
    Discard();
    std::vector<Row>().swap(rows_);
    rowBlocks_.Clear();
    buffer_.clear();
    assigned_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    SetState(DataSetState::Inactive);
    Notify(DataEvent::RecordChanged);
}

void DataSet::CheckActive() const {
    if (!Active())
        throw DatabaseError(CodePageMessage(
            "Não é possível realizar esta operação com o conjunto de dados fechado"));
}

void DataSet::CheckBrowse() const {
    CheckActive();
    if (state_ != DataSetState::Browse) {
        throw DatabaseError(
            CodePageMessage("Não é possível realizar esta operação durante a edição: salve ou "
                            "cancele as alterações antes"));
    }
}

void DataSet::CheckEditing() const {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        throw DatabaseError(
            CodePageMessage("O conjunto de dados não está em modo de edição ou de inclusão"));
    }
}

void DataSet::MoveTo(std::ptrdiff_t index) {
    current_ = index;
    Broadcast(DataEvent::RecordChanged, nullptr);
}

void DataSet::First() {
    CheckBrowse();
    bof_ = true;
    eof_ = rows_.empty();
    MoveTo(rows_.empty() ? -1 : 0);
}

void DataSet::Last() {
    CheckBrowse();
    eof_ = true;
    bof_ = rows_.empty();
    MoveTo(static_cast<std::ptrdiff_t>(rows_.size()) - 1);
}

void DataSet::Next() {
    CheckBrowse();
    if (current_ + 1 < static_cast<std::ptrdiff_t>(rows_.size())) {
        bof_ = eof_ = false;
        MoveTo(current_ + 1);
        return;
    }
    eof_ = true;
    bof_ = rows_.empty();
    MoveTo(current_);
}

void DataSet::Prior() {
    CheckBrowse();
    if (current_ > 0) {
        bof_ = eof_ = false;
        MoveTo(current_ - 1);
        return;
    }
    bof_ = true;
    eof_ = rows_.empty();
    MoveTo(current_);
}

int DataSet::RecordCount() const { return static_cast<int>(rows_.size()); }

int DataSet::RecNo() const {
    if (state_ == DataSetState::Insert) return 0;
    return static_cast<int>(current_ + 1);
}

void DataSet::SetRecNo(int recNo) {
    CheckBrowse();
    if (recNo < 1 || recNo > RecordCount()) {
        throw DatabaseError(
            CodePageMessage("O registro " + std::to_string(recNo) + " está fora do intervalo"));
    }
    bof_ = eof_ = false;
    MoveTo(recNo - 1);
}

std::optional<std::size_t> DataSet::FindFieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (SameAsciiName(fields_[i]->Name(), name)) return i;
    }
    return std::nullopt;
}

Field* DataSet::FindField(std::string_view name) const {
    const auto index = FindFieldIndex(name);
    return index ? fields_[*index].get() : nullptr;
}

Field& DataSet::FieldByName(std::string_view name) {
    if (Field* field = FindField(name)) return *field;
    throw DatabaseError(CodePageMessage("Campo '" + std::string(name) + "' não encontrado"));
}

const Field& DataSet::FieldByName(std::string_view name) const {
    if (const Field* field = FindField(name)) return *field;
    throw DatabaseError(CodePageMessage("Campo '" + std::string(name) + "' não encontrado"));
}

std::string DataSet::ValueAt(int recNo, std::string_view name) const {
    CheckActive();
    if (recNo < 1 || recNo > RecordCount()) {
        throw DatabaseError(
            CodePageMessage("O registro " + std::to_string(recNo) + " está fora do intervalo"));
    }
    const Field& field = FieldByName(name);
    const Row& row = rows_[static_cast<std::size_t>(recNo - 1)];
    if (field.lookup_) {
        const Field& key = *fields_[field.lookup_->keyField];
        return LookupValue(field, row.Get(key.column_)).value_or(std::string());
    }
    return std::string(row.Get(field.column_).value_or(std::string_view()));
}

std::optional<std::string_view> DataSet::HeldValue(int recNo, const Field& field) const {
    CheckActive();
    if (recNo < 1 || recNo > RecordCount()) {
        throw DatabaseError(
            CodePageMessage("O registro " + std::to_string(recNo) + " está fora do intervalo"));
    }
    if (&field.owner_ != this || field.lookup_) {
        throw DatabaseError(CodePageMessage("O campo '" + field.Name() +
                                            "' não é um campo de dados deste conjunto"));
    }
    return rows_[static_cast<std::size_t>(recNo - 1)].Get(field.column_);
}

int DataSet::FindRecNo(std::string_view name, std::string_view value) const {
    CheckActive();
    const Field& field = FieldByName(name);
    if (field.lookup_)
        throw DatabaseError(
            CodePageMessage("O campo '" + field.Name() + "' é um campo de pesquisa"));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto held = rows_[i].Get(field.column_);
        if (held && *held == value) return static_cast<int>(i + 1);
    }
    return 0;
}

std::optional<std::string> DataSet::CurrentValue(const Field& field) const {
    if (field.lookup_) {
        return LookupValue(field, CurrentValue(*fields_[field.lookup_->keyField]));
    }
    switch (state_) {
        case DataSetState::Inactive:
            return std::nullopt;
        case DataSetState::Edit:
        case DataSetState::Insert:
            return buffer_[field.column_];
        case DataSetState::Browse:
            break;
    }
    if (current_ < 0) return std::nullopt;
    const auto value = rows_[static_cast<std::size_t>(current_)].Get(field.column_);
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::optional<std::string> DataSet::HeldValue(const Field& field) const {
    if (field.lookup_) {
        return LookupValue(field, HeldValue(*fields_[field.lookup_->keyField]));
    }
    if (state_ == DataSetState::Inactive || state_ == DataSetState::Insert || current_ < 0) {
        return std::nullopt;
    }
    const auto value = rows_[static_cast<std::size_t>(current_)].Get(field.column_);
    if (!value) return std::nullopt;
    return std::string(*value);
}

int DataSet::FindIntegerRecNo(const Field& field, long long value) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto held = rows_[i].Get(field.column_);
        if (held && ParseInteger(*held) == value) return static_cast<int>(i + 1);
    }
    return 0;
}

std::optional<std::string> DataSet::LookupValue(const Field& field,
                                                std::optional<std::string_view> key) const {
    const Field::Lookup& lookup = *field.lookup_;
    if (!key || !lookup.dataSet->Active()) return std::nullopt;
    // An integer key matches by its number, so that a code stored as "007" finds employee 7.
    const Field& keyField = lookup.dataSet->FieldByName(lookup.keyName);
    int recNo = 0;
    if (keyField.Kind() == FieldKind::Integer) {
        const auto number = ParseInteger(*key);
        if (number) recNo = lookup.dataSet->FindIntegerRecNo(keyField, *number);
    } else {
        recNo = lookup.dataSet->FindRecNo(lookup.keyName, *key);
    }
    if (recNo == 0) return std::nullopt;
    std::string value = lookup.dataSet->ValueAt(recNo, lookup.resultName);
    if (field.Size() != 0 && value.size() > field.Size()) value.resize(field.Size());
    return value;
}

void DataSet::SetValue(const Field& field, std::optional<std::string> value) {
    CheckEditing();
    if (field.lookup_) {
        throw DatabaseError(CodePageMessage("O campo '" + field.Name() +
                                            "' é um campo de pesquisa: escolha o valor na lista"));
    }
    buffer_[field.column_] = std::move(value);
    assigned_[field.column_] = true;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].get() == &field) NotifyFieldChanged(i);
    }
}

void DataSet::NotifyFieldChanged(std::size_t fieldIndex) {
    Notify(DataEvent::FieldChanged, fields_[fieldIndex].get());
    for (const auto& field : fields_) {
        if (field->lookup_ && field->lookup_->keyField == fieldIndex) {
            Notify(DataEvent::FieldChanged, field.get());
        }
    }
}

void DataSet::SetState(DataSetState state) {
    if (state_ == state) return;
    WaitForRowsReader();
    state_ = state;
    Notify(DataEvent::StateChanged);
}

int DataSet::AddListener(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void DataSet::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void DataSet::ReplacingRows() {
    ChangingRows();
    rowsReplaced_ = true;
}

// Edits are told before the RecordChanged that ends them: they lead to the version it makes.
void DataSet::NoteRowEdit(RowEdit::Kind kind, std::size_t position) {
    editsNoted_ = true;
    journal_.emplace_back(rowsVersion_ + 1, RowEdit{kind, position});
    if (journal_.size() <= kJournalLimit) return;
    // The older half goes; whoever has not followed it builds again.
    const auto kept = journal_.begin() + static_cast<std::ptrdiff_t>(kJournalLimit / 2);
    journalFrom_ = std::prev(kept)->first;
    journal_.erase(journal_.begin(), kept);
}

std::optional<std::vector<RowEdit>> DataSet::RowEditsSince(std::uint64_t version) const {
    if (version < journalFrom_ || version > rowsVersion_) return std::nullopt;
    std::vector<RowEdit> edits;
    const auto first =
        std::upper_bound(journal_.begin(), journal_.end(), version,
                         [](std::uint64_t v, const auto& entry) { return v < entry.first; });
    for (auto it = first; it != journal_.end() && it->first <= rowsVersion_; ++it) {
        edits.push_back(it->second);
    }
    return edits;
}

void DataSet::Notify(DataEvent event, const Field* field) {
    if (event == DataEvent::RecordChanged) {
        WaitForRowsReader();
        ++rowsVersion_;
        if (rowsReplaced_ || !editsNoted_) {
            journal_.clear();
            journalFrom_ = rowsVersion_;
        }
        rowsReplaced_ = editsNoted_ = false;
    }
    Broadcast(event, field);
}

void DataSet::Broadcast(DataEvent event, const Field* field) {
    if (listeners_.empty()) return;
    // A listener may add or remove listeners while it runs.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) listener(event, field);
}

}  // namespace orvanel::data
