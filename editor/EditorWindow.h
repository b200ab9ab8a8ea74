// The editor window, the program's main window: one account of setup_i at a time as 103 check
// boxes, with browsing, adding, changing and deleting accounts.
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/DataSet.h"
#include "data/Settings.h"
#include "editor/CatalogueBoxes.h"

class QLabel;
class QAction;
class QPushButton;
class QToolButton;

namespace Ui {
class EditorWindow;
}

namespace orvanel::accounts {
class HeldAccounts;
}

namespace orvanel::data {
class DataModule;
}

namespace orvanel::accounts {
struct FollowerAccount;
struct BatchResult;
struct BatchAccount;
}  // namespace orvanel::accounts

namespace orvanel::editor {
class AccountProfiles;
}

namespace orvanel::report {
struct ProfileFollowing;
class ReportWindow;
class WorkProgress;
}  // namespace orvanel::report

namespace orvanel::desktop {
class MessageBoxService;
class DataBoundEdit;
class ItemCompletion;
class DataBoundLookupCombo;
}  // namespace orvanel::desktop

namespace orvanel::editor {

class AccountTools;

class EditorWindow : public QWidget {
    Q_OBJECT

  public:
    // Builds the window from its form, binds the check boxes to the catalogue (throws
    // std::logic_error when they do not match) and opens the employee list and checks the
    // launch. accounts: the accounts the window shows and edits; it must outlive the window.
    // arguments are the command line as argv has it: arguments.value(1) is the launch token,
    // arguments.value(2) the operator. With settings.keepHistory the report shows the history
    // of changes.
    EditorWindow(data::DataModule& dm, accounts::HeldAccounts& accounts,
                 const data::InstallationSettings& settings, QStringList arguments,
                 desktop::MessageBoxService& boxes, QWidget* parent = nullptr);
    ~EditorWindow() override;

    // True when the launch check refused the launch; the program then ends without showing the
    // window.
    bool LaunchRefused() const { return launchRefused_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The permission pages of the form built anew inside another window's holder: the same
    // boxes in the same places, with the editor's fonts and looks, and no behaviour.
    static void BuildPermissionPages(QWidget& holder);
    // Event handlers and routines of the window, named for what they do. The handlers the
    // widgets and events call run inside the handler guard.
    void OpenEmployeesAndCheckLaunch();
    void OpenAccounts();
    void SelectFirstPages();
    void CloseAccounts();
    void AddAccount();
    void ChangeAccount();
    void DeleteAccount();
    void SaveAccount();
    void CancelEdit();
    void ReloadAccounts();
    void CloseWindow();
    // Opens the permissions report on the accounts held, while browsing only; with
    // accountHistory, on the history of the account shown, to undo a change of it.
    void ShowReport(bool accountHistory = false);
    // The account shown beside another the operator picks, while browsing.
    void CompareAccounts();
    // "Alteração em lote", while browsing; picked keys are rows chosen elsewhere, findText the
    // find to start with. What was stored, as the bar says it; empty when nothing was.
    QString ChangeManyAccounts(QWidget* parent, const QString& findText,
                               std::vector<std::string> pickedKeys = {});
    // The report's window made from the accounts held; nothing when the operator cancelled.
    std::unique_ptr<orvanel::report::ReportWindow> MakeReport(
        orvanel::report::WorkProgress& progress);
    void FirstAccount();
    void PriorAccount();
    void NextAccount();
    void LastAccount();
    // Enables the edit panels while an account is added or changed, disables them otherwise.
    void SetEditPanelsEnabled();
    void CheckAllBoxes();
    void LoadAccountRights();
    void ShowAccount();
    // The access cascade of one module, the click handler of its access box.
    void ApplyAccessCascade(const ModuleBoxes& module);
    // Sets the 103 boxes to the flags stored in held row recNo as the operator
    // would set them one by one: while adding, a module whose access is refused keeps its other
    // boxes cleared and greyed. Nothing else of the account changes.
    void CopyAccountRights(int recNo);
    // The before-post completion of the accounts table; false abandons the post.
    bool CompleteBeforePost();

    // The access profiles: their window ("Perfis…", while browsing), and while adding or
    // changing, "Aplicar perfil…": the boxes set to a profile's flags and the account linked to
    // it (or to none) when it is saved.
    void ShowProfiles();
    void ApplyProfile(std::optional<unsigned long long> profile);

    // True while an account is added or changed.
    bool Editing() const;
    // The panels that the edit modes enable and disable together.
    std::array<QWidget*, 6> EditPanels() const;
    void ShowEditLayout();
    void CheckLaunch();
    void ApplyFonts();
    void AddReportButton();
    // The employees' names by code, for the report's history.
    std::unordered_map<std::string, std::string> EmployeeNames() const;
    void FitCrowdedBoxes();
    void FillEntriesFromBackdrop();
    void ClearMessageOnEveryCommand();
    void ConnectHandlers();
    void EnableAllBoxes();
    void HideDroppingFocus(QWidget* widget);
    void StoreAccountRights();
    // How many boxes differ from the flags the account was read with.
    int ChangedFlags() const;
    // The employee's lookup and the columns it fills; false when no active employee has the code.
    bool CompleteFromEmployee(const std::string& digits);
    // True when another account already holds the login a completion would store.
    bool LoginHeldElsewhere(const std::string& login);
    // False, after saying which character, when the password would not read back as typed.
    bool PasswordReadsBack();
    // The post; false when abandoned or refused because another program changed the account.
    bool PostAccount();
    // Back to browsing once the account is stored; saved goes to the account bar.
    void LeaveEditMode(const QString& saved);
    void SaveAccountSteps();
    // The size of the login column: the employee's name is cut to it.
    std::size_t LoginSize() const;
    void Refuse(const QString& text);
    void Guard(const std::function<void()>& handler);
    void AddProfileControls();
    void FillProfileMenu();
    orvanel::report::ProfileFollowing ProfileFollowing() const;
    void ReadProfiles();
    void ShowAccountProfile();
    void LinkSavedAccount();
    void SetBoxesTo(const std::array<std::string, 24>& plain);
    std::array<std::string, 24> BoxRights() const;
    std::vector<orvanel::accounts::FollowerAccount> Followers(unsigned long long profile);
    orvanel::accounts::BatchResult ApplyBatch(
        std::span<const orvanel::accounts::BatchAccount> batch, const std::string& description,
        const std::function<bool(std::size_t, std::size_t)>& progress);

    std::unique_ptr<Ui::EditorWindow> ui;
    data::DataModule& dataModule_;
    accounts::HeldAccounts& accounts_;
    data::Table& accountsTable_;
    data::Query& employeeList_;
    data::InstallationSettings settings_;
    QStringList arguments_;
    desktop::MessageBoxService& boxes_;
    QString operatorName_;
    std::array<std::string, rights::kModuleCount>
        heldRights_;  // plain permission strings, catalogue order
    std::vector<ModuleBoxes> modules_;
    std::vector<QCheckBox*> formBoxes_;  // every check box, in the order of the form
    std::unique_ptr<desktop::DataBoundEdit> loginBinding_;
    std::unique_ptr<desktop::DataBoundLookupCombo> employeeBinding_;
    desktop::ItemCompletion* sector_ = nullptr;  // owned by the sector box
    QPushButton* reportButton_ = nullptr;        // on the account bar
    QToolButton* manyButton_ = nullptr;  // on the account bar: Comparar…, Alteração em lote…
    QAction* compareAction_ = nullptr;
    QAction* bulkAction_ = nullptr;
    QAction* undoAction_ = nullptr;  // with the history on
    std::unique_ptr<AccountTools> tools_;
    int stateListener_ = -1;
    bool launchRefused_ = false;
    bool placed_ = false;
    bool activatedSinceShow_ = false;
    std::string checkedLogin_;       // the login the last save of an addition found free
    bool changedElsewhere_ = false;  // a save was refused: another program changed the account
    std::unique_ptr<orvanel::editor::AccountProfiles> profiles_;
    QPushButton* profilesButton_ = nullptr;      // on the account bar, while browsing
    QPushButton* applyProfileButton_ = nullptr;  // on the account bar, while editing
    QLabel* profileLabel_ = nullptr;
    // Chosen by "Aplicar perfil…" during this edit: the profile, or none; linked when saved.
    std::optional<std::optional<unsigned long long>> pendingProfile_;
    bool completeFromWindow_ = true;  // false while a tool stores values of its own
};

}  // namespace orvanel::editor
