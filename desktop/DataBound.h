#pragma once

// Widgets bound to the fields of a data set: they show the current row and write what the user
// types or picks while the data set is editing or inserting. A binding listens to its data sets,
// so it must be destroyed before them (a window holds it as a member declared after its tables).

#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "data/Collation.h"
#include "data/DataSet.h"
#include "desktop/MessageBoxes.h"

namespace orvanel::desktop {

// A line edit showing a text field. Its maximum length is the field's size, and unless the
// window gave it a validator of its own it accepts only characters of the code page. Typing
// while the data set only browses is undone.
class DataBoundEdit {
  public:
    DataBoundEdit(QLineEdit* edit, data::DataSet& dataSet, std::string_view field,
                  MessageBoxService& boxes);
    ~DataBoundEdit();
    DataBoundEdit(const DataBoundEdit&) = delete;
    DataBoundEdit& operator=(const DataBoundEdit&) = delete;

  private:
    void OnData(data::DataEvent event, const data::Field* field);
    void OnTextEdited(const QString& text);
    void ShowField();

    QPointer<QLineEdit> edit_;
    data::DataSet& dataSet_;
    data::Field& field_;
    MessageBoxService& boxes_;
    int listener_ = 0;
    bool writing_ = false;
    QMetaObject::Connection edited_;
};

// The order of a lookup combo's list: the lookup data set's, or the Portuguese order of the
// texts shown (accents and case do not scatter them), which leaves the data set as it is.
enum class EntryOrder { LookupRows, Portuguese };

// A combo box showing a lookup field of a table. Its list is the lookup data set's result field,
// one entry per row; picking an entry makes its lookup row current and writes its key into the
// table's key field.
class DataBoundLookupCombo {
  public:
    // lookup and lookupResult are the data set and result field the lookup field was declared on.
    DataBoundLookupCombo(QComboBox* combo, data::Table& table, std::string_view lookupField,
                         data::DataSet& lookup, std::string lookupResult, MessageBoxService& boxes,
                         EntryOrder order = EntryOrder::LookupRows);
    ~DataBoundLookupCombo();
    DataBoundLookupCombo(const DataBoundLookupCombo&) = delete;
    DataBoundLookupCombo& operator=(const DataBoundLookupCombo&) = delete;

  private:
    void Refill();
    void Fill();
    void ShowCurrent();
    void OnActivated(int index);

    QPointer<QComboBox> combo_;
    data::Table& table_;
    data::Field& field_;
    data::DataSet& lookup_;
    std::string lookupResult_;
    MessageBoxService& boxes_;
    std::unique_ptr<data::Collation> collation_;  // only for the Portuguese order
    std::vector<std::string> listed_;             // the result values listed, in lookup order
    int tableListener_ = 0;
    int lookupListener_ = 0;
    QMetaObject::Connection activated_;
};

}  // namespace orvanel::desktop
