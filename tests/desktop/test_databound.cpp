// The data-bound edit and lookup combo on a real table of the private test server: they show
// the current row, follow moves, and write what the user types or picks in the edit modes only.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Connection.h"
#include "data/DataSet.h"
#include "desktop/DataBound.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;
using orvanel::data::Connection;
using orvanel::data::ConnectionSettings;
using orvanel::data::FieldKind;
using orvanel::data::Query;
using orvanel::data::Table;
using orvanel::desktop::DataBoundEdit;
using orvanel::desktop::DataBoundLookupCombo;
using orvanel::test::ScriptedMessageBoxes;
using orvanel::test::SettingsFor;
using orvanel::test::TestDatabase;

namespace {

// Three employees and three accounts, names in latin1; ZÉ's employee code matches nobody.
constexpr const char* kRows =
    "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo) VALUES"
    " (1, 'ANA', 'A'), (2, 'JO\xC3O', 'A'), (3, 'M\xC1RCIA', 'S');"
    "INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('ANA', '1'), ('JO\xC3O', '2'), ('Z\xC9', '99');";

// A window with the two boxes and the data sets they are bound to, in the order the editor
// keeps them: data sets first, bindings after them (destroyed first).
struct Bench {
    // Members are built in the order of declaration, whatever the initializer list says. The
    // database must exist before the connection is made from it, and it is destroyed last.
    TestDatabase db;
    Connection connection;
    Query employees;
    Table accounts;
    // Both bindings get this object, so a test can check through Shown() that no message box came
    // up.
    ScriptedMessageBoxes boxes;
    QWidget window;
    // The window owns both widgets and deletes them. The bindings are declared after it and so are
    // gone before their widgets are.
    QLineEdit* login = new QLineEdit(&window);
    QComboBox* employee = new QComboBox(&window);
    std::unique_ptr<DataBoundEdit> loginBinding;
    std::unique_ptr<DataBoundLookupCombo> employeeBinding;

    // The comma expression in the initializer inserts kRows first and then yields the settings, so
    // the rows are there before the connection is built.
    explicit Bench(orvanel::desktop::EntryOrder order = orvanel::desktop::EntryOrder::LookupRows)
        : connection((db.Exec(kRows), SettingsFor(db))),
          employees(connection,
                    {{"codigofuncionario", FieldKind::Integer, 0, true},
                     {"nomefuncionario", FieldKind::Text, 50}},
                    "SELECT codigofuncionario, nomefuncionario FROM Funcionario"),
          accounts(connection, "setup_i",
                   {{"Codigo", FieldKind::Integer, 0, true},
                    {"USUARIO", FieldKind::Text, 15},
                    {"CODFUN", FieldKind::Text, 3}}) {
        // The tests step with Next and Last and count on this order: ANA, JOÃO, ZÉ.
        accounts.SetIndexFieldNames("USUARIO");
        // Func holds no data of its own: it looks for the row's CODFUN among the codigofuncionario
        // values and gives that employee's nomefuncionario. JOÃO's account has '2', so Func reads
        // JOÃO. The key is text on one side and an integer on the other.
        accounts.AddLookupField("Func", "CODFUN", employees, "codigofuncionario", "nomefuncionario",
                                50);
        // Children start at the window's corner; without the move the combo would lie over the
        // login box.
        employee->move(0, 30);
        loginBinding = std::make_unique<DataBoundEdit>(login, accounts, "USUARIO", boxes);
        // Two data sets meet here: the entries come from employees, while the current value is
        // read from and written to the current row of accounts.
        employeeBinding = std::make_unique<DataBoundLookupCombo>(
            employee, accounts, "Func", employees, "nomefuncionario", boxes, order);
    }

    // Prepares the tests that type: employees opens first, so that the lookup has its rows when
    // accounts arrives on its first record.
    void OpenShown() {
        employees.Open();
        accounts.Open();
        window.show();
        window.activateWindow();
        // A child widget has the keyboard focus only while its window is active, so the tests wait
        // for that before sending keys.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    QStringList Entries() const {
        QStringList entries;
        for (int i = 0; i < employee->count(); ++i) entries << employee->itemText(i);
        return entries;
    }

    // The stored CODFUN of the account with that login.
    std::optional<std::string> StoredCode(const std::string& user) {
        // Reads through the test database and not through accounts, so it sees what Post really
        // stored, not what the data set holds in memory.
        for (const auto& row : db.Rows("SELECT USUARIO, CODFUN FROM setup_i")) {
            if (row[0] == user) return row[1];
        }
        // No account has that login. The result then differs from any expected code, so a missing
        // row fails the comparison.
        return std::nullopt;
    }
};

}  // namespace

// Each slot builds its own Bench, so rows added or changed by one test do not reach the next. The
// tests drive either the data set and look at the widgets, or the widgets and look at the field
// and the stored row.
class DataBoundTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void editFollowsTheCurrentRow();
    void typingWritesTheFieldWhileEditing();
    void typingWhileBrowsingIsUndone();
    void editTakesOnlyCodePageCharactersUpToTheFieldSize();
    void comboListsTheLookupRows();
    void comboListsInPortugueseOrder();
    void comboShowsTheCurrentRowsLookupValue();
    void pickingWritesTheKeyWhileInserting();
    void pickingWhileBrowsingIsUndone();
};

void DataBoundTest::editFollowsTheCurrentRow() {
    Bench bench;
    // The binding exists but its data set is still closed, and a closed data set shows as an empty
    // box.
    QCOMPARE(bench.login->text(), QString());
    bench.accounts.Open();
    // Ordered by USUARIO: ANA, JOÃO, ZÉ.
    QCOMPARE(bench.login->text(), QStringLiteral("ANA"));
    bench.accounts.Next();
    QCOMPARE(bench.login->text(), QStringLiteral("JOÃO"));
    bench.accounts.Last();
    QCOMPARE(bench.login->text(), QStringLiteral("ZÉ"));
    bench.accounts.Edit();
    // The value is set by code, not typed: the box must follow the field, and Cancel must bring
    // back the old value in both.
    bench.accounts.FieldByName("USUARIO").SetString("ZECA");
    QCOMPARE(bench.login->text(), QStringLiteral("ZECA"));
    bench.accounts.Cancel();
    QCOMPARE(bench.login->text(), QStringLiteral("ZÉ"));
    bench.accounts.Close();
    QCOMPARE(bench.login->text(), QString());
}

void DataBoundTest::typingWritesTheFieldWhileEditing() {
    Bench bench;
    bench.OpenShown();
    bench.accounts.Next();  // JOÃO
    bench.accounts.Edit();
    bench.login->setFocus();
    // Puts the cursor behind JOÃO with nothing selected, so that the keys add to the name instead
    // of replacing it.
    bench.login->end(false);
    QTest::keyClicks(bench.login, QStringLiteral("ÉX"));
    // The field has the typed text before Post, already as code page bytes: É is the single byte
    // C9.
    QCOMPARE(bench.accounts.FieldByName("USUARIO").AsString(), std::string("JO\xC3O\xC9X"));
    QVERIFY(bench.accounts.Post());
    // The row is found under its new login and still has code 2, so the edit changed the existing
    // account and its other field stayed as it was.
    QCOMPARE(bench.StoredCode("JO\xC3O\xC9X"), std::optional<std::string>("2"));
    QCOMPARE(bench.login->text(), QStringLiteral("JOÃOÉX"));
    QVERIFY(bench.boxes.Shown().empty());
}

void DataBoundTest::typingWhileBrowsingIsUndone() {
    Bench bench;
    bench.OpenShown();
    bench.login->setFocus();
    // There was no call to Edit, so the key must neither change the field nor put the data set
    // into an edit mode; the box falls back to the field's value.
    QTest::keyClicks(bench.login, QStringLiteral("Q"));
    QCOMPARE(bench.login->text(), QStringLiteral("ANA"));
    QCOMPARE(bench.accounts.FieldByName("USUARIO").AsString(), std::string("ANA"));
    QCOMPARE(bench.accounts.State(), orvanel::data::DataSetState::Browse);
}

void DataBoundTest::editTakesOnlyCodePageCharactersUpToTheFieldSize() {
    Bench bench;
    bench.OpenShown();
    // The limit is the size given for USUARIO when Bench defines the table's fields.
    QCOMPARE(bench.login->maxLength(), 15);
    bench.accounts.Append();
    bench.login->setFocus();
    QTest::keyClicks(bench.login, QStringLiteral("A"));
    // Cyrillic Zhe has no byte in the code page (keyClicks takes Latin-1 only).
    QTest::sendKeyEvent(QTest::Click, bench.login, Qt::Key_unknown, QStringLiteral("\u0416"),
                        Qt::NoModifier);
    // Typed after the refused character to show that the box still takes input and that nothing,
    // not even a question mark, was left between A and B.
    QTest::keyClicks(bench.login, QStringLiteral("B"));
    QCOMPARE(bench.login->text(), QStringLiteral("AB"));
    // Twenty more letters for a box that already has two: C to O are thirteen and fill it to 15,
    // and P to V are dropped.
    QTest::keyClicks(bench.login, QStringLiteral("CDEFGHIJKLMNOPQRSTUV"));
    QCOMPARE(bench.accounts.FieldByName("USUARIO").AsString(), std::string("ABCDEFGHIJKLMNO"));
}

void DataBoundTest::comboListsTheLookupRows() {
    Bench bench;
    // Only employees is opened in this test; the list depends on the lookup data set and not on
    // accounts.
    QCOMPARE(bench.employee->count(), 0);
    bench.employees.Open();
    const QStringList three{QStringLiteral("ANA"), QStringLiteral("JOÃO"),
                            QStringLiteral("MÁRCIA")};
    QCOMPARE(bench.Entries(), three);
    // Reopened after a change of the employee table, the list follows it.
    bench.db.Exec("INSERT INTO Funcionario (codigofuncionario, nomefuncionario) VALUES (4, 'BIA')");
    bench.employees.Close();
    QCOMPARE(bench.employee->count(), 0);
    bench.employees.Open();
    // BIA comes last, as in the query's rows. Sorted by name it would stand between ANA and JOÃO.
    QCOMPARE(bench.Entries(), three + QStringList{QStringLiteral("BIA")});
}

void DataBoundTest::comboListsInPortugueseOrder() {
    Bench bench(orvanel::desktop::EntryOrder::Portuguese);
    // The new names are chosen to be awkward: Á is the byte C1, which lies after Z, lower-case a
    // also lies after Z, and a second ANA with code 7 makes two entries equal.
    bench.db.Exec(
        "INSERT INTO Funcionario (codigofuncionario, nomefuncionario) VALUES (4, 'BIA'), "
        "(5, '\xC1LVARO'), (6, 'alice'), (7, 'ANA')");
    bench.OpenShown();
    // Accents and case do not scatter the names; equal names keep the lookup's order.
    QCOMPARE(bench.Entries(), (QStringList{u"alice"_s, u"ÁLVARO"_s, u"ANA"_s, u"ANA"_s, u"BIA"_s,
                                           u"JOÃO"_s, u"MÁRCIA"_s}));
    QCOMPARE(bench.employee->currentText(), u"ANA"_s);
    // The query's rows keep their order: the list maps each entry to its row.
    QCOMPARE(bench.employees.RecordCount(), 7);
    bench.accounts.Append();
    bench.accounts.FieldByName("USUARIO").SetString("NOVA");
    bench.employee->setFocus();
    // A new row has no entry selected, so the first Down goes to entry 0 and the second to entry
    // 1.
    QTest::keyClick(bench.employee, Qt::Key_Down);  // alice
    QTest::keyClick(bench.employee, Qt::Key_Down);  // ÁLVARO
    QCOMPARE(bench.employee->currentText(), u"ÁLVARO"_s);
    // ÁLVARO is the second entry but not the second row. Using the list index as the row number
    // would give JOÃO's code 2 instead of 5.
    QCOMPARE(bench.accounts.FieldByName("CODFUN").AsString(), std::string("5"));
    QVERIFY(bench.accounts.Post());
    QCOMPARE(bench.StoredCode("NOVA"), std::optional<std::string>("5"));
    QVERIFY(bench.boxes.Shown().empty());
}

void DataBoundTest::comboShowsTheCurrentRowsLookupValue() {
    Bench bench;
    bench.OpenShown();
    QCOMPARE(bench.employee->currentText(), QStringLiteral("ANA"));
    bench.accounts.Next();
    QCOMPARE(bench.employee->currentText(), QStringLiteral("JOÃO"));
    // The default order is that of the lookup rows, so JOÃO, the second employee, has index 1.
    QCOMPARE(bench.employee->currentIndex(), 1);
    bench.accounts.Next();  // ZÉ: employee 99 is nobody
    // A code without an employee must clear the selection; otherwise the combo would go on showing
    // JOÃO from the row before.
    QCOMPARE(bench.employee->currentIndex(), -1);
    QCOMPARE(bench.employee->currentText(), QString());
}

void DataBoundTest::pickingWritesTheKeyWhileInserting() {
    Bench bench;
    bench.OpenShown();
    bench.accounts.Append();
    // The appended row has no CODFUN yet, so there is no name to show.
    QCOMPARE(bench.employee->currentIndex(), -1);
    bench.accounts.FieldByName("USUARIO").SetString("NOVO");
    bench.employee->setFocus();
    QTest::keyClick(bench.employee, Qt::Key_Down);  // ANA
    QTest::keyClick(bench.employee, Qt::Key_Down);  // JOÃO
    // Picking a name writes the key and not the name: JOÃO becomes the text 2 in CODFUN, and Func
    // then reads JOÃO from it.
    QCOMPARE(bench.accounts.FieldByName("CODFUN").AsString(), std::string("2"));
    QCOMPARE(bench.employee->currentText(), QStringLiteral("JOÃO"));
    QVERIFY(bench.accounts.Post());
    QCOMPARE(bench.StoredCode("NOVO"), std::optional<std::string>("2"));
    QVERIFY(bench.boxes.Shown().empty());
}

void DataBoundTest::pickingWhileBrowsingIsUndone() {
    Bench bench;
    bench.OpenShown();
    bench.employee->setFocus();
    // Down would move on to JOÃO. As the data set is only browsing, the combo goes back to ANA and
    // the code stays 1.
    QTest::keyClick(bench.employee, Qt::Key_Down);
    QCOMPARE(bench.employee->currentText(), QStringLiteral("ANA"));
    QCOMPARE(bench.accounts.FieldByName("CODFUN").AsString(), std::string("1"));
    QCOMPARE(bench.accounts.State(), orvanel::data::DataSetState::Browse);
}

// Creates a full QApplication, which the widgets need.
QTEST_MAIN(DataBoundTest)
#include "test_databound.moc"
