#include "editor/ProfilesWindow.h"

#include <QGroupBox>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>

#include "data/Outcome.h"
#include "desktop/CodePage.h"
#include "desktop/HandlerGuard.h"
#include "desktop/Keyboard.h"
#include "desktop/MessageBoxes.h"
#include "editor/AccountProfiles.h"
#include "rights/Catalogue.h"
#include "ui_ProfilesWindow.h"

namespace orvanel::editor {
namespace {

using desktop::BoxIcon;
using desktop::FromCodePage;
using desktop::ToCodePage;

constexpr int kProfileRole = Qt::UserRole;
constexpr int kExceptionsNamed = 15;

QString Logins(const std::vector<std::string>& logins) {
    QStringList names;
    for (std::size_t i = 0; i < logins.size() && i < kExceptionsNamed; ++i) {
        names << FromCodePage(logins[i]);
    }
    if (logins.size() > kExceptionsNamed) {
        names << QStringLiteral("e mais %1").arg(logins.size() - kExceptionsNamed);
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

ProfilesWindow::ProfilesWindow(AccountProfiles& profiles, ProfileAccounts accounts,
                               rights::Keys keys, desktop::MessageBoxService& boxes,
                               QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::ProfilesWindow>()),
      profiles_(profiles),
      accounts_(std::move(accounts)),
      keys_(std::move(keys)),
      boxes_(boxes),
      shownRights_(accounts::NoRights()) {
    ui->setupUi(this);
    ui->nameEdit->setValidator(new desktop::CodePageValidator(ui->nameEdit));
    accounts_.buildPages(*ui->pagesHolder);
    modules_ = BindCatalogueBoxes(*ui->pagesHolder);
    for (const ModuleBoxes& module : modules_) {
        QCheckBox* access = module.Access();
        if (access == nullptr) continue;
        auto* group = qobject_cast<QGroupBox*>(access->parentWidget());
        if (group != nullptr && group->title().contains(QLatin1Char('&'))) {
            new desktop::GroupAccelerator(group, access);
        }
    }
    setTabOrder(ui->nameEdit, ui->pagesHolder);
    ConnectHandlers();
    FillList(std::nullopt);
    ui->profileList->setFocus();
}

ProfilesWindow::~ProfilesWindow() = default;

void ProfilesWindow::ConnectHandlers() {
    using desktop::ConnectGuarded;
    const std::pair<QPushButton*, void (ProfilesWindow::*)()> clicks[] = {
        {ui->newButton, &ProfilesWindow::NewProfile},
        {ui->fromAccountButton, &ProfilesWindow::NewFromAccount},
        {ui->renameButton, &ProfilesWindow::RenameProfile},
        {ui->deleteButton, &ProfilesWindow::DeleteProfile},
        {ui->saveButton, &ProfilesWindow::SaveProfile},
        {ui->applyButton, &ProfilesWindow::ApplyToAccounts},
    };
    for (const auto& [button, handler] : clicks) {
        ConnectGuarded(boxes_, this, button, &QPushButton::clicked,
                       [this, handler = handler] { (this->*handler)(); });
    }
    connect(ui->closeButton, &QPushButton::clicked, this, &ProfilesWindow::reject);
    ConnectGuarded(boxes_, this, ui->profileList, &QListWidget::currentRowChanged, [this](int row) {
        if (row == shownRow_) return;
        if (!DiscardChanges()) {
            const QSignalBlocker blocker(ui->profileList);
            ui->profileList->setCurrentRow(shownRow_);
            return;
        }
        ShowSelected();
    });
    // The cascade of the editor: clearing a module's access clears and disables the rest of it,
    // granting it grants them all.
    for (const ModuleBoxes& module : modules_) {
        if (QCheckBox* access = module.Access()) {
            connect(access, &QCheckBox::toggled, this, [&module](bool granted) {
                for (QCheckBox* box : module.Dependents()) {
                    box->setEnabled(granted);
                    box->setChecked(granted);
                }
            });
        }
    }
}

void ProfilesWindow::reject() {
    bool close = false;
    desktop::Guarded(boxes_, this, [&] { close = DiscardChanges(); });
    if (close) QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// What is shown

void ProfilesWindow::FillList(std::optional<unsigned long long> select) {
    const QSignalBlocker blocker(ui->profileList);
    ui->profileList->clear();
    int row = -1;
    for (const accounts::Profile& profile : profiles_.Profiles()) {
        auto* item = new QListWidgetItem(FromCodePage(profile.name), ui->profileList);
        item->setData(kProfileRole, QVariant::fromValue(profile.id));
        if (select && profile.id == *select) row = ui->profileList->count() - 1;
    }
    if (row < 0 && !select && ui->profileList->count() > 0) row = 0;
    ui->profileList->setCurrentRow(row);
    ShowSelected();
}

const accounts::Profile* ProfilesWindow::Selected() const {
    const QListWidgetItem* item = ui->profileList->currentItem();
    if (item == nullptr) return nullptr;
    return profiles_.Find(item->data(kProfileRole).toULongLong());
}

void ProfilesWindow::ShowSelected() {
    adding_ = false;
    shownRow_ = ui->profileList->currentRow();
    const accounts::Profile* profile = Selected();
    shownName_ = profile != nullptr ? profile->name : std::string();
    ui->nameEdit->setText(FromCodePage(shownName_));
    ShowRights(profile != nullptr ? profile->rights : accounts::NoRights());
    const bool chosen = profile != nullptr;
    for (QPushButton* button : {ui->renameButton, ui->deleteButton, ui->applyButton}) {
        button->setEnabled(chosen);
    }
    ShowFollowers();
}

void ProfilesWindow::ShowFollowers() {
    const accounts::Profile* profile = adding_ ? nullptr : Selected();
    if (profile == nullptr) {
        ui->followersLabel->setText(adding_ ? QStringLiteral("Perfil novo") : QString());
        return;
    }
    const std::size_t count = profiles_.Followers(profile->id).size();
    ui->followersLabel->setText(
        count == 0 ? QStringLiteral("Nenhuma conta segue este perfil")
                   : QStringLiteral("Contas que seguem este perfil: %1").arg(count));
}

void ProfilesWindow::ShowRights(const accounts::PlainRights& rights) {
    shownRights_ = accounts::Cascaded(rights);
    std::size_t m = 0;
    for (const ModuleBoxes& module : modules_) {
        int position = 1;
        // Position 1 first: its cascade sets the others, which then take their own flags.
        for (QCheckBox* box : module.Positions()) {
            box->setChecked(rights::FlagIsSet(shownRights_[m], position++));
        }
        if (QCheckBox* access = module.Access()) {
            for (QCheckBox* box : module.Dependents()) box->setEnabled(access->isChecked());
        }
        ++m;
    }
}

accounts::PlainRights ProfilesWindow::BoxRights() const {
    accounts::PlainRights plain = accounts::NoRights();
    std::size_t m = 0;
    for (const ModuleBoxes& module : modules_) {
        std::size_t p = 0;
        for (const QCheckBox* box : module.Positions()) {
            plain[m][p++] = box->isChecked() ? 'S' : 'N';
        }
        ++m;
    }
    return plain;
}

bool ProfilesWindow::Dirty() const {
    return adding_ || BoxRights() != shownRights_ || ToCodePage(ui->nameEdit->text()) != shownName_;
}

bool ProfilesWindow::DiscardChanges() {
    if (!Dirty()) return true;
    return boxes_.Show(this, {QStringLiteral("Atenção"),
                              QStringLiteral("As alterações deste perfil não foram gravadas. "
                                             "Descartá-las?"),
                              BoxIcon::Question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No}) == QMessageBox::Yes;
}

// ---------------------------------------------------------------------------------------------
// New, rename, delete

void ProfilesWindow::Start(const accounts::PlainRights& rights) {
    if (!DiscardChanges()) return;
    {
        const QSignalBlocker blocker(ui->profileList);
        ui->profileList->setCurrentRow(-1);
    }
    shownRow_ = -1;
    shownName_.clear();
    ui->nameEdit->clear();
    ShowRights(rights);
    adding_ = true;
    for (QPushButton* button : {ui->renameButton, ui->deleteButton, ui->applyButton}) {
        button->setEnabled(false);
    }
    ShowFollowers();
    ui->nameEdit->setFocus();
}

void ProfilesWindow::NewProfile() { Start(accounts::NoRights()); }

// The cascade as the boxes show it: a module the account may not enter grants nothing of it.
void ProfilesWindow::NewFromAccount() { Start(accounts::Cascaded(accounts_.current())); }

void ProfilesWindow::RenameProfile() {
    const accounts::Profile* profile = Selected();
    if (profile == nullptr) return;
    const unsigned long long id = profile->id;
    profiles_.Store().Change(*profile, ToCodePage(ui->nameEdit->text()), profile->rights);
    const accounts::PlainRights boxes = BoxRights();
    profiles_.Read();
    FillList(id);
    // Only the name was stored: flags changed meanwhile stay on the boxes, not yet saved.
    ShowRights(boxes);
    if (const accounts::Profile* renamed = Selected()) shownRights_ = renamed->rights;
}

void ProfilesWindow::DeleteProfile() {
    const accounts::Profile* profile = Selected();
    if (profile == nullptr) return;
    const std::size_t followers = profiles_.Followers(profile->id).size();
    QString text = QStringLiteral("Deseja excluir o perfil %1?").arg(FromCodePage(profile->name));
    if (followers > 0) {
        text += QStringLiteral(
                    " As contas que o seguem (%1) deixam de segui-lo; nenhuma conta "
                    "é alterada.")
                    .arg(followers);
    }
    if (boxes_.Show(this, {QStringLiteral("Atenção"), text, BoxIcon::Question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) !=
        QMessageBox::Yes) {
        return;
    }
    const unsigned long long id = profile->id;
    Store([&] { profiles_.Store().Remove(id); });
    ReadStored(QStringLiteral("O perfil foi excluído"));
    FillList(std::nullopt);
}

// A name refused is the operator's to mend, and says so; a refusal of the server's says first
// what became of the profile.
void ProfilesWindow::Store(const std::function<void()>& store) {
    try {
        store();
    } catch (const accounts::ProfileNameError&) {
        throw;
    } catch (const data::DatabaseError& error) {
        data::ThrowWithOutcome(error);
    }
}

void ProfilesWindow::ReadStored(const QString& stored) {
    try {
        profiles_.Read();
    } catch (const data::DatabaseError& error) {
        throw data::DatabaseError(
            ToCodePage(stored + QStringLiteral(", mas a lista dos perfis não pôde ser lida de "
                                               "novo agora. ")) +
                error.Detail(),
            error.Code());
    }
}

// ---------------------------------------------------------------------------------------------
// Saving and applying

void ProfilesWindow::SaveProfile() {
    const std::string name = ToCodePage(ui->nameEdit->text());
    const accounts::PlainRights rights = BoxRights();
    if (adding_) {
        unsigned long long id = 0;
        Store([&] { id = profiles_.Store().Add(name, rights); });
        ReadStored(QStringLiteral("O perfil foi gravado"));
        FillList(id);
        return;
    }
    const accounts::Profile* selected = Selected();
    if (selected == nullptr) return;
    const accounts::Profile before = *selected;
    Store([&] { profiles_.Store().Change(before, name, rights); });
    savedFrom_[before.id] = before.rights;
    ReadStored(QStringLiteral("O perfil foi gravado"));
    FillList(before.id);
    const accounts::Profile* saved = Selected();
    if (saved == nullptr || before.rights == saved->rights) return;
    const accounts::Profile stored = *saved;
    try {
        OfferReapply(stored, before.rights);
    } catch (const data::DatabaseError& error) {
        // What became of each: the profile is stored, the accounts are as the error says.
        throw data::DatabaseError(
            ToCodePage(QStringLiteral("O perfil foi gravado. ")) + error.what(), error.Code());
    }
}

void ProfilesWindow::ApplyToAccounts() {
    const accounts::Profile* profile = Selected();
    if (profile == nullptr) return;
    const auto from = savedFrom_.find(profile->id);
    const accounts::Profile chosen = *profile;
    OfferReapply(chosen, from != savedFrom_.end() ? from->second : chosen.rights);
}

void ProfilesWindow::OfferReapply(const accounts::Profile& profile,
                                  const accounts::PlainRights& before) {
    const auto followers = accounts_.followers(profile.id);
    if (followers.empty()) return;
    const QString name = FromCodePage(profile.name);
    const auto keep = accounts::PlanReapply(before, profile.rights, followers, true, keys_);
    const auto overwrite = accounts::PlanReapply(before, profile.rights, followers, false, keys_);
    if (overwrite.batch.empty()) {
        boxes_.Show(this, {QStringLiteral("Perfis de acesso"),
                           QStringLiteral("As contas que seguem o perfil %1 já têm as permissões "
                                          "dele: nada foi gravado nelas.")
                               .arg(name),
                           BoxIcon::Information});
        return;
    }
    QString text =
        QStringLiteral("Contas que seguem o perfil %1: %2.").arg(name).arg(followers.size());
    if (keep.withExceptions.empty()) {
        text += QStringLiteral(
                    " Contas que mudam: %1.\n\nAplicar as permissões do perfil a elas "
                    "agora?")
                    .arg(overwrite.batch.size());
        if (boxes_.Show(this, {QStringLiteral("Aplicar perfil"), text, BoxIcon::Question,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes}) ==
            QMessageBox::Yes) {
            Apply(profile, overwrite);
        }
        return;
    }
    text += QStringLiteral(
                "\nContas com exceções ao perfil (%1): %2.\n\nAplicar as "
                "permissões do perfil a elas agora?\nSim: mantendo as exceções "
                "(contas que mudam: %3).\nNão: sobrescrevendo as exceções (contas que "
                "mudam: %4).\nCancelar: não aplicar agora.")
                .arg(keep.withExceptions.size())
                .arg(Logins(keep.withExceptions))
                .arg(keep.batch.size())
                .arg(overwrite.batch.size());
    const auto answer = boxes_.Show(
        this, {QStringLiteral("Aplicar perfil"), text, BoxIcon::Question,
               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel});
    if (answer == QMessageBox::Yes) Apply(profile, keep);
    if (answer == QMessageBox::No) Apply(profile, overwrite);
}

void ProfilesWindow::Apply(const accounts::Profile& profile, const accounts::ReapplyPlan& plan) {
    if (plan.batch.empty()) {
        boxes_.Show(
            this, {QStringLiteral("Perfis de acesso"),
                   QStringLiteral("Nenhuma conta muda: nada foi gravado."), BoxIcon::Information});
        return;
    }
    const auto total = static_cast<int>(plan.batch.size());
    QProgressDialog progress(
        QStringLiteral("Aplicando o perfil %1 às contas…").arg(FromCodePage(profile.name)),
        QStringLiteral("Cancelar"), 0, total, this);
    progress.setWindowTitle(QStringLiteral("Perfis de acesso"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const auto result = accounts_.apply(plan.batch, "Perfil " + profile.name + " aplicado",
                                        [&progress](std::size_t done, std::size_t) {
                                            progress.setValue(static_cast<int>(done));
                                            return !progress.wasCanceled();
                                        });
    progress.reset();
    if (result.cancelled) {
        boxes_.Show(this, {QStringLiteral("Perfis de acesso"),
                           QStringLiteral("Aplicação cancelada: nada foi gravado nas contas."),
                           BoxIcon::Information});
        return;
    }
    savedFrom_.erase(profile.id);
    boxes_.Show(this, {QStringLiteral("Perfis de acesso"),
                       QStringLiteral("O perfil %1 foi aplicado; contas gravadas: %2.")
                           .arg(FromCodePage(profile.name))
                           .arg(result.changed),
                       BoxIcon::Information});
}

}  // namespace orvanel::editor
