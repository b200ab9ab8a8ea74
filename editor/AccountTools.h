// What the editor does with accounts beyond the one shown: two accounts compared, and a change
// of the history taken back. Works on the editor's accounts table, so an undo is stored, guarded
// and recorded like any save of the window.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "report/ReportDocument.h"
#include "rights/Scrambler.h"

class QWidget;

namespace orvanel::accounts {
class HeldAccounts;
}

namespace orvanel::data {
class Connection;
}

namespace orvanel::desktop {
class MessageBoxService;
}

namespace orvanel::editor {

class AccountTools {
  public:
    struct Window {
        std::function<report::ReportHeading()> heading;  // for what is printed
        std::function<void()> showAccount;  // the table's current row changed or was read again
        std::function<void(const QString&)> tell;  // what was done, on the account bar
    };

    AccountTools(accounts::HeldAccounts& accounts, data::Connection& connection, rights::Keys keys,
                 desktop::MessageBoxService& boxes, Window window);

    // Picks another account and shows it beside held row recNo.
    void CompareWithAnother(int recNo, QWidget* parent);
    // Held rows a and b side by side.
    void Compare(int a, int b, QWidget* parent);
    // The held accounts with keys a and b (setup_i's) side by side.
    void CompareKeys(const std::string& a, const std::string& b, QWidget* parent);

    // Takes back change `change` of the history after asking; what was done, as the bar says
    // it, or empty when nothing was stored.
    QString UndoChange(unsigned long long change, QWidget* parent);

  private:
    bool Ask(QWidget* parent, const QString& text);
    void Refuse(QWidget* parent, const QString& text);
    // The new password of an account added back; empty when the operator gave up.
    std::string AskPassword(QWidget* parent, const QString& login);

    accounts::HeldAccounts& accounts_;
    data::Connection& connection_;
    rights::Keys keys_;
    desktop::MessageBoxService& boxes_;
    Window window_;
};

}  // namespace orvanel::editor
