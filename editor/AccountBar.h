// The bar along the bottom of the editor window: where the operator is among the accounts,
// finding an account by part of its login or employee name, and copying the permissions of
// another account into the one being added or changed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class AccountBar;
}

namespace orvanel::accounts {
class HeldAccounts;
}

namespace orvanel::desktop {
class MessageBoxService;
}

class QAbstractButton;
class QShortcut;

namespace orvanel::editor {

class AccountBar : public QWidget {
    Q_OBJECT

  public:
    // What the bar asks of the window it belongs to.
    struct WindowActions {
        std::function<void()> showAccount;          // after the bar moved to another account
        std::function<void(int recNo)> copyRights;  // the account picked in "Copiar de…"
    };

    explicit AccountBar(QWidget* parent = nullptr);
    ~AccountBar() override;

    // Follows the accounts from now on; handlers run inside the handler guard, with the bar's
    // window as the parent of their boxes.
    void Attach(accounts::HeldAccounts& accounts, desktop::MessageBoxService& boxes,
                WindowActions actions);
    // Stops following them: before the accounts go.
    void Detach();

    // Another button at the right end of the bar.
    void AddButton(QAbstractButton* button);

    // What the last command did, in the place of the find until the next command clears it.
    void ShowMessage(const QString& text);
    void ClearMessage();
    // Empties the find box: an addition or a change has ended.
    void ClearFind();
    // What the find box holds.
    QString FindText() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Handlers, named for what they do.
    void FindFromTop();  // the find text changed
    void FindNext();     // Enter, F3
    void FocusFind();    // Ctrl+F
    void LeaveFind();    // Esc
    void CopyRights();   // "Copiar de…"

    void ShowMessageElided();
    void ShowPosition();
    void FollowState();
    // Shows held row recNo; nothing for none or 0.
    void GoTo(std::optional<int> recNo);
    void ConnectHandlers(desktop::MessageBoxService& boxes);

    std::unique_ptr<Ui::AccountBar> ui;
    accounts::HeldAccounts* accounts_ = nullptr;
    desktop::MessageBoxService* boxes_ = nullptr;
    WindowActions actions_;
    int listener_ = -1;
    QPointer<QWidget> focusBeforeFind_;
    QString message_;
    // The find label's accelerator while the message hides the label, and so its own.
    QShortcut* findWhileMessage_ = nullptr;
};

}  // namespace orvanel::editor
