// The bar along the bottom of the editor window: where the operator is among the accounts,
// finding an account by part of its login or employee name, and copying the permissions of
// another account into the one being added or changed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class AccountBar;
}

namespace orvanel::data {
class AccountSearch;
}

namespace orvanel::desktop {
class MessageBoxService;
}

class EditorWindow;
class QAbstractButton;

class AccountBar : public QWidget {
    Q_OBJECT

  public:
    explicit AccountBar(QWidget* parent = nullptr);
    ~AccountBar() override;

    // Follows the editor's accounts from now on; handlers run inside the handler guard.
    void Attach(EditorWindow& editor, orvanel::desktop::MessageBoxService& boxes);
    // Stops following them: before the editor's data sets go.
    void Detach();

    // Another button (or label) at the right end of the bar.
    void AddButton(QWidget* button);

    // Handlers, named for what they do.
    void FindFromTop();  // the find text changed
    void FindNext();     // Enter, F3
    void FocusFind();    // Ctrl+F
    void LeaveFind();    // Esc
    void CopyRights();   // "Copiar de…"

    // The find over the held accounts, made on first use.
    orvanel::data::AccountSearch& Search();

  private:
    void ShowPosition();
    void FollowState();
    void GoTo(int recNo);
    void ConnectHandlers(orvanel::desktop::MessageBoxService& boxes);

    std::unique_ptr<Ui::AccountBar> ui;
    EditorWindow* editor_ = nullptr;
    orvanel::desktop::MessageBoxService* boxes_ = nullptr;
    std::unique_ptr<orvanel::data::AccountSearch> search_;
    int listener_ = -1;
    QPointer<QWidget> focusBeforeFind_;
};
