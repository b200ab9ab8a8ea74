// The small modal window that picks the account whose permissions are copied: the accounts the
// editor holds (login, employee, sector) with the same find as the editor's bar.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CopyPermissionsDialog;
}

namespace orvanel::accounts {
class AccountSearch;
}

namespace orvanel::data {
class DataSet;
}

namespace orvanel::desktop {
class MessageBoxService;
}

namespace orvanel::editor {

class CopyPermissionsDialog : public QDialog {
    Q_OBJECT

  public:
    // accounts: the rows the editor holds, listed in their order; current (1-based, 0 for none)
    // is selected at first. Both must stay unchanged while the window is open.
    CopyPermissionsDialog(const orvanel::data::DataSet& accounts,
                          orvanel::accounts::AccountSearch& search, int current,
                          orvanel::desktop::MessageBoxService& boxes, QWidget* parent = nullptr);
    ~CopyPermissionsDialog() override;

    // The same list picking an account for another purpose: the window's title and the caption
    // of its button.
    void SetPurpose(const QString& title, const QString& action);

    // The row picked (1-based); 0 while none is selected.
    int ChosenRecNo() const;

    void FindFromTop();
    void FindNext();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Select(int recNo);
    void FollowSelection();

    std::unique_ptr<Ui::CopyPermissionsDialog> ui;
    orvanel::accounts::AccountSearch& search_;
    class AccountListModel;
    std::unique_ptr<AccountListModel> model_;
};

}  // namespace orvanel::editor
