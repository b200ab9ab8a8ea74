// The window that manages the access profiles: the list, a new profile (empty or from the
// account on screen), renaming, deleting, the 103 boxes as the editor lays them out with the
// same cascade, and a changed profile applied again to the accounts that follow it.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "accounts/AccountBatch.h"
#include "accounts/ProfileRights.h"
#include "accounts/ProfileStore.h"
#include "editor/CatalogueBoxes.h"

namespace Ui {
class ProfilesWindow;
}

namespace orvanel::desktop {
class MessageBoxService;
}

namespace orvanel::editor {

class AccountProfiles;

// What the window needs of the editor's accounts, handed in by the editor.
struct ProfileAccounts {
    // The flags of the account on screen, as stored.
    std::function<accounts::PlainRights()> current;
    // The accounts that follow the profile, as the editor holds them.
    std::function<std::vector<accounts::FollowerAccount>(unsigned long long profile)> followers;
    // Stores the batch (the editor then shows the accounts as stored); a description for the
    // history.
    std::function<accounts::BatchResult(std::span<const accounts::BatchAccount> batch,
                                        const std::string& description,
                                        const accounts::AccountBatch::Progress& progress)>
        apply;
    // Builds the editor's permission pages inside the holder: the same boxes in the same places.
    std::function<void(QWidget& holder)> buildPages;
};

class ProfilesWindow : public QDialog {
    Q_OBJECT

  public:
    ProfilesWindow(AccountProfiles& profiles, ProfileAccounts accounts, rights::Keys keys,
                   desktop::MessageBoxService& boxes, QWidget* parent = nullptr);
    ~ProfilesWindow() override;

    // Handlers, run inside the handler guard.
    void NewProfile();
    void NewFromAccount();
    void RenameProfile();
    void DeleteProfile();
    void SaveProfile();
    void ApplyToAccounts();

  protected:
    void reject() override;

  private:
    void ConnectHandlers();
    void FillList(std::optional<unsigned long long> select);
    void ShowSelected();
    void ShowRights(const accounts::PlainRights& rights);
    accounts::PlainRights BoxRights() const;
    const accounts::Profile* Selected() const;
    bool Dirty() const;
    bool DiscardChanges();
    // Runs a write of the profiles' store; an error says first what became of the profile.
    static void Store(const std::function<void()>& store);
    // Reads the profiles again after a write: `stored` says what the write did when that fails.
    void ReadStored(const QString& stored);
    void Start(const accounts::PlainRights& rights);
    void OfferReapply(const accounts::Profile& profile, const accounts::PlainRights& before);
    void Apply(const accounts::Profile& profile, const accounts::ReapplyPlan& plan);
    void ShowFollowers();

    std::unique_ptr<Ui::ProfilesWindow> ui;
    AccountProfiles& profiles_;
    ProfileAccounts accounts_;
    rights::Keys keys_;
    desktop::MessageBoxService& boxes_;
    std::vector<ModuleBoxes> modules_;
    bool adding_ = false;
    std::string shownName_;  // what the boxes and the name showed when loaded
    accounts::PlainRights shownRights_;
    int shownRow_ = -1;
    // The flags each profile had before it was last saved here: re-applying later still knows
    // which of an account's flags were its own exceptions.
    std::map<unsigned long long, accounts::PlainRights> savedFrom_;
};

}  // namespace orvanel::editor
