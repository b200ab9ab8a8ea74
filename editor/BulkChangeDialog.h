// "Alteração em lote": permissions granted and refused over many accounts at once. The operator
// chooses the accounts (those a find shows, a sector, a profile, or rows picked elsewhere) and the
// permissions in the catalogue's tree, sees what changes for each account, and applies it all in
// one transaction.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "accounts/AccountBatch.h"
#include "accounts/BulkChange.h"
#include "accounts/ProfileStore.h"

class QTreeWidgetItem;

namespace Ui {
class BulkChangeDialog;
}

namespace orvanel::desktop {
class MessageBoxService;
}

namespace orvanel::editor {

// What the dialog asks of the editor.
struct BulkAccounts {
    QString findText;                  // the find to start with
    std::vector<std::string> sectors;  // code page
    std::vector<accounts::Profile> profiles;
    std::vector<std::string> pickedKeys;  // rows picked elsewhere; none: no such choice
    std::function<std::vector<int>(const std::string& text)> found;
    std::function<std::vector<int>(const std::string& sector)> inSector;
    std::function<std::vector<int>(unsigned long long profile)> following;
    std::function<std::vector<int>(std::span<const std::string> keys)> ofKeys;
    std::function<accounts::BulkPlan(std::span<const int> rows,
                                     const accounts::RightsChange& change)>
        plan;
    std::function<accounts::BatchResult(std::span<const accounts::BatchAccount> batch,
                                        const std::string& description,
                                        const accounts::AccountBatch::Progress& progress)>
        apply;
};

class BulkChangeDialog : public QDialog {
    Q_OBJECT

  public:
    BulkChangeDialog(BulkAccounts accounts, desktop::MessageBoxService& boxes,
                     QWidget* parent = nullptr);
    ~BulkChangeDialog() override;

    // What the last "Aplicar" stored; nullopt until one did.
    const std::optional<accounts::BatchResult>& Applied() const { return applied_; }

    // Handlers, run inside the handler guard.
    void Preview();
    void Apply();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetUpSelection();
    void SetUpPermissionTree();
    void SetMark(QTreeWidgetItem* item, int mark);
    void Outdated();
    bool PickedChosen() const;
    std::vector<int> ChosenRows() const;
    QString ChosenText() const;
    accounts::RightsChange ChosenChange() const;

    std::unique_ptr<Ui::BulkChangeDialog> ui;
    BulkAccounts accounts_;
    desktop::MessageBoxService& boxes_;
    std::optional<accounts::BulkPlan> plan_;
    std::optional<accounts::BatchResult> applied_;
};

}  // namespace orvanel::editor
