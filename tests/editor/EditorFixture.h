#pragma once

// What the editor's tests share: a fresh database holding a company and its employees, the data
// module connected to it through Admin.ini as the program does, and the editor window built as
// the program builds it.

#include <QCheckBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/AccountHistory.h"
#include "accounts/HeldAccounts.h"
#include "data/DataModule.h"
#include "data/Settings.h"
#include "desktop/MessageBoxes.h"
#include "editor/EditorWindow.h"
#include "rights/Scrambler.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/TestDatabase.h"

using orvanel::editor::EditorWindow;

namespace orvanel::test {

// The installation's keys in these tests (the exception character of the pair is "`").
inline const rights::Keys kKeys{"12/34", "K"};
inline const QString kToken = QStringLiteral("QVSIST2021X");
inline const QString kCompany = QStringLiteral("Ótica Exemplo");

// The stored form of a plain text: how the suite keeps flags and passwords.
std::string Stored(std::string_view plain);
// Types into a widget character by character, accented letters included (keyClicks takes
// ASCII only).
void Type(QWidget* widget, const QString& text);
// A byte string as an SQL literal in the connection's latin1, written in hex, so that every byte
// reaches the table as the program would send it, whatever the column's character set.
std::string Hex(std::string_view bytes);

// Employees of the fixture: code, name, ativo, nickname (latin1 bytes).
struct Employee {
    int code;
    std::string name;
    std::string active;
    std::string nickname;
};
const std::vector<Employee>& Employees();

struct Account {
    std::string login;
    std::vector<std::pair<std::string, std::string>> rights;  // column, plain flags
    std::string password;                                     // plain; SENHA holds it scrambled
    std::string employeeCode;                                 // CODFUN
};

// Every column of a row by name, as the connection reads it; nullopt for NULL.
using StoredRow = std::map<std::string, std::optional<std::string>>;

class EditorFixture {
  public:
    explicit EditorFixture(const Schema& schema = DefaultSchema());
    ~EditorFixture();

    void Insert(const Account& account);
    int AccountCount();
    // The one row of setup_i that the condition selects, every column of the schema; empty when
    // it selects no row or several.
    StoredRow Row(const std::string& where);

    static QStringList LaunchArguments();
    // Builds the window on fresh held accounts (the employee list opens and the launch is
    // checked); boxes defaults to the scripted ones.
    EditorWindow& Build(const QStringList& arguments = LaunchArguments(),
                        desktop::MessageBoxService* service = nullptr);
    // The accounts the window was built on.
    data::Table& Accounts() const { return accounts->Table(); }

    // What the window shows of its mode: browsing (the action and navigation tool bars), adding
    // (the save tool bar and the employee list in place of the login) or changing (the save tool
    // bar and the login). Inactive when the accounts' table is in another state than shown.
    data::DataSetState ShownMode() const;
    // True when the six edit panels are enabled, false when all are disabled, nothing when some
    // are and some are not.
    std::optional<bool> EditPanelsEnabled() const;
    // Builds the window unless built, shows it and waits until it is active.
    bool Show();
    // Keeps the history of account changes, as HISTORICO=S does: operator "GERENTE", machine
    // "CAIXA-07". A window already built is built again (with the default arguments), since a
    // window learns at its making whether the history is kept. Reset history before the window
    // goes.
    void KeepHistory();

    template <typename T = QWidget>
    T* Find(const QString& name) const {
        return editor->findChild<T*>(name);
    }
    QCheckBox* Box(std::string_view name) const;
    // A mouse click on a tool button, as the operator makes it.
    void Click(const char* button) const;
    // Chooses an employee in the lookup with the arrow keys, as the operator does.
    void PickEmployee(const QString& name) const;

    TestDatabase db;
    ScriptedMessageBoxes boxes;
    data::InstallationSettings settings;
    QTemporaryDir config;
    std::unique_ptr<data::DataModule> dm;
    std::unique_ptr<accounts::HeldAccounts> accounts;
    std::unique_ptr<EditorWindow> editor;
    std::unique_ptr<accounts::AccountHistory> history;
};

}  // namespace orvanel::test
