#include "desktop/DataBound.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>
#include <vector>

#include "data/CodePage.h"
#include "desktop/CodePage.h"
#include "desktop/HandlerGuard.h"

namespace orvanel::desktop {

namespace {

bool Editing(const data::DataSet& dataSet) {
    return dataSet.State() == data::DataSetState::Edit ||
           dataSet.State() == data::DataSetState::Insert;
}

int MaxLengthOf(const data::Field& field) {
    constexpr auto unlimited = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return field.Size() == 0 || field.Size() > unlimited ? std::numeric_limits<int>::max()
                                                         : static_cast<int>(field.Size());
}

}  // namespace

DataBoundEdit::DataBoundEdit(QLineEdit* edit, data::DataSet& dataSet, std::string_view field,
                             MessageBoxService& boxes)
    : edit_(edit), dataSet_(dataSet), field_(dataSet.FieldByName(field)), boxes_(boxes) {
    edit->setMaxLength(MaxLengthOf(field_));
    if (edit->validator() == nullptr) {
        edit->setValidator(new CodePageValidator(edit));
    }
    listener_ = dataSet_.AddListener(
        [this](data::DataEvent event, const data::Field* changed) { OnData(event, changed); });
    // textEdited comes from the user only, never from setText.
    edited_ = QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString& text) {
        Guarded(boxes_, edit_ ? edit_->window() : nullptr, [&] { OnTextEdited(text); });
    });
    ShowField();
}

DataBoundEdit::~DataBoundEdit() {
    QObject::disconnect(edited_);
    dataSet_.RemoveListener(listener_);
}

void DataBoundEdit::OnData(data::DataEvent event, const data::Field* field) {
    if (event == data::DataEvent::FieldChanged && field != &field_) {
        return;
    }
    // The field changed because the user typed: the box already shows it.
    if (writing_) {
        return;
    }
    ShowField();
}

void DataBoundEdit::OnTextEdited(const QString& text) {
    if (!Editing(dataSet_)) {
        ShowField();
        return;
    }
    const QScopedValueRollback<bool> writing(writing_, true);
    field_.SetString(ToCodePage(text));
}

void DataBoundEdit::ShowField() {
    if (edit_ == nullptr) {
        return;
    }
    const QString text = FromCodePage(field_.AsString());
    if (edit_->text() != text) {
        edit_->setText(text);
    }
}

DataBoundLookupCombo::DataBoundLookupCombo(QComboBox* combo, data::Table& table,
                                           std::string_view lookupField, data::DataSet& lookup,
                                           std::string lookupResult, MessageBoxService& boxes,
                                           EntryOrder order)
    : combo_(combo),
      table_(table),
      field_(table.FieldByName(lookupField)),
      lookup_(lookup),
      lookupResult_(std::move(lookupResult)),
      boxes_(boxes),
      collation_(order == EntryOrder::Portuguese ? std::make_unique<data::Collation>() : nullptr) {
    if (!field_.IsLookup()) {
        throw data::DatabaseError(
            data::CodePageMessage("O campo '" + field_.Name() + "' não é um campo de pesquisa"));
    }
    tableListener_ = table_.AddListener([this](data::DataEvent event, const data::Field* field) {
        if (event != data::DataEvent::FieldChanged || field == &field_) {
            ShowCurrent();
        }
    });
    lookupListener_ = lookup_.AddListener([this](data::DataEvent event, const data::Field*) {
        if (event == data::DataEvent::RecordChanged) {
            Refill();
        }
    });
    // activated comes from the user only, never from setCurrentIndex.
    activated_ = QObject::connect(combo, &QComboBox::activated, combo, [this](int index) {
        Guarded(boxes_, combo_ ? combo_->window() : nullptr, [&] { OnActivated(index); });
    });
    Refill();
}

DataBoundLookupCombo::~DataBoundLookupCombo() {
    QObject::disconnect(activated_);
    lookup_.RemoveListener(lookupListener_);
    table_.RemoveListener(tableListener_);
}

void DataBoundLookupCombo::Refill() {
    if (combo_ == nullptr) {
        return;
    }
    std::vector<std::string> values;
    if (lookup_.Active()) {
        for (int recNo = 1; recNo <= lookup_.RecordCount(); ++recNo) {
            values.push_back(lookup_.ValueAt(recNo, lookupResult_));
        }
    }
    // The lookup data set also reports every move; the list changes only with its rows.
    if (values != listed_ || combo_->count() != static_cast<int>(values.size())) {
        listed_ = std::move(values);
        Fill();
    }
    ShowCurrent();
}

void DataBoundLookupCombo::Fill() {
    struct Entry {
        std::string key;  // the sort key, in the Portuguese order only
        int recNo;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        entries.push_back({collation_ ? collation_->SortKey(listed_[i]) : std::string(),
                           static_cast<int>(i) + 1});
    }
    if (collation_) {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return data::CompareSortKeys(a.key, b.key) < 0;
        });
    }
    const QSignalBlocker quiet(combo_.data());
    combo_->clear();
    for (const Entry& entry : entries) {
        combo_->addItem(FromCodePage(listed_[static_cast<std::size_t>(entry.recNo - 1)]),
                        entry.recNo);
    }
}

void DataBoundLookupCombo::ShowCurrent() {
    if (combo_ == nullptr) {
        return;
    }
    const QString text = FromCodePage(field_.AsString());
    const QSignalBlocker quiet(combo_.data());
    // Equal names look the same: the entry picked stays, else the first of them stands for all.
    if (text.isEmpty() || combo_->currentText() != text) {
        combo_->setCurrentIndex(text.isEmpty() ? -1 : combo_->findText(text, Qt::MatchExactly));
    }
    if (combo_->isEditable()) {
        combo_->setEditText(text);
    }
}

void DataBoundLookupCombo::OnActivated(int index) {
    if (!Editing(table_) || index < 0) {
        ShowCurrent();
        return;
    }
    table_.SelectLookupRow(field_.Name(), combo_->itemData(index).toInt());
}

}  // namespace orvanel::desktop
