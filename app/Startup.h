// The program's start-up, from the settings to the end of the event loop, as a library so that
// tests run it in-process with message boxes of their own.
#pragma once

#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "data/Settings.h"

namespace orvanel::accounts {
class AccountHistory;
class HeldAccounts;
}  // namespace orvanel::accounts

namespace orvanel::editor {
class EditorWindow;
}

namespace orvanel::windows {
class AccessDeniedWindow;
class WaitWindow;
}  // namespace orvanel::windows

namespace orvanel::data {
class DataModule;
}

namespace orvanel::desktop {
class MessageBoxService;
}

namespace orvanel::app {

// The application's title and the font substitutes, before the first window. The title is the
// application's name: a display name would be appended to every window caption.
void InitialiseApplication();

// Drops the notices Qt prints that the operator cannot act on: that it chose a runtime directory
// of its own when the session names none (no login session, as under Xvfb or from a service).
// Every other message goes where it went before. Call it before the application object.
void QuietenPlatformNotices();

// The command line as the launchers gave it (argument 1 the token, argument 2 the operator).
QStringList CommandLine(int argc, char** argv);

// Where Admin.ini and Orvanel.ini are: $ORVANEL_CONFIG_DIR, else the executable's directory.
std::string ProgramConfigDirectory();

// Owns the four long-lived objects, and the history of changes when it is on. They are created
// in their fixed order and destroyed in the reverse order.
class Startup {
  public:
    Startup(desktop::MessageBoxService& boxes, QStringList arguments, std::string configDirectory);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // Reads and checks Orvanel.ini before anything connects. A fault is shown in one box and
    // false returned.
    bool LoadSettings();

    // Data, Editor, WaitBanner and AccessDenied, in that order, each created to its end.
    // An error of the data module's creation is shown and start-up goes on.
    void CreateObjects();                                            // with the loaded settings
    void CreateObjects(const data::InstallationSettings& settings);  // with given ones

    // A refused launch has shown its message: 0 at once, the editor never shown and setup_i never
    // read. Otherwise shows the editor and runs the event loop until it is closed.
    int Run();

    data::DataModule* Data() const { return dataModule_.get(); }
    // The accounts the editor shows.
    accounts::HeldAccounts* Accounts() const { return accounts_.get(); }
    editor::EditorWindow* Editor() const { return editor_.get(); }
    windows::WaitWindow* WaitBanner() const { return waitWindow_.get(); }
    windows::AccessDeniedWindow* AccessDenied() const { return accessDeniedWindow_.get(); }
    // The history of account changes, only when the settings turn it on.
    accounts::AccountHistory* History() const { return history_.get(); }

  private:
    void CreateInOrder();
    void StartHistory();

    desktop::MessageBoxService& boxes_;
    QStringList arguments_;
    std::string configDirectory_;
    std::optional<data::InstallationSettings> settings_;
    // Declared in creation order: members die in reverse, so AccessDenied, a child of the
    // editor, goes before its parent and the data module after every data set using it.
    std::unique_ptr<data::DataModule> dataModule_;
    // The accounts the editor shows, handed to it.
    std::unique_ptr<accounts::HeldAccounts> accounts_;
    std::unique_ptr<editor::EditorWindow> editor_;
    // Attached to the accounts' table, which outlives it.
    std::unique_ptr<accounts::AccountHistory> history_;
    std::unique_ptr<windows::WaitWindow> waitWindow_;
    std::unique_ptr<windows::AccessDeniedWindow> accessDeniedWindow_;
};

// The whole start-up as the program runs it; returns the exit code (non-zero only when the
// settings cannot be used).
int RunProgram(desktop::MessageBoxService& boxes, QStringList arguments,
               std::string configDirectory);

}  // namespace orvanel::app
