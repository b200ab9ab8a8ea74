#include "editor/BulkChangeDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/CodePage.h"
#include "desktop/HandlerGuard.h"
#include "desktop/MessageBoxes.h"
#include "rights/Catalogue.h"

namespace orvanel::editor {
namespace {

using desktop::FromCodePage;
using desktop::FromUtf8;
using desktop::ToCodePage;

constexpr int kKeep = 0;
constexpr int kGrant = 1;
constexpr int kRefuse = 2;
constexpr int kMarkRole = Qt::UserRole;
constexpr int kModuleRole = Qt::UserRole + 1;
constexpr int kPositionRole = Qt::UserRole + 2;
constexpr std::size_t kDescriptionSize = 100;

QString MarkText(int mark) {
    switch (mark) {
        case kGrant:
            return QStringLiteral("Conceder");
        case kRefuse:
            return QStringLiteral("Recusar");
        default:
            return {};
    }
}

QString Accounts(std::size_t count) {
    return count == 1 ? QStringLiteral("1 conta") : QStringLiteral("%1 contas").arg(count);
}

}  // namespace

BulkChangeDialog::BulkChangeDialog(BulkAccounts accounts, desktop::MessageBoxService& boxes,
                                   QWidget* parent)
    : QDialog(parent), accounts_(std::move(accounts)), boxes_(boxes) {
    setObjectName(QStringLiteral("bulkChangeDialog"));
    setWindowTitle(QStringLiteral("Alteração em lote"));
    resize(760, 560);
    auto* layout = new QGridLayout(this);
    layout->addWidget(MakeSelection(), 0, 0, 1, 2);
    layout->addWidget(MakePermissionTree(), 1, 0);
    preview_ = new QTreeWidget(this);
    preview_->setObjectName(QStringLiteral("bulkPreviewTree"));
    preview_->setHeaderLabels({QStringLiteral("Conta / o que muda")});
    layout->addWidget(preview_, 1, 1);
    summary_ = new QLabel(QStringLiteral("Escolha as contas e as permissões, e Visualizar."), this);
    summary_->setObjectName(QStringLiteral("bulkSummaryLabel"));
    layout->addWidget(summary_, 2, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(this);
    auto* preview = buttons->addButton(QStringLiteral("&Visualizar"), QDialogButtonBox::ActionRole);
    preview->setObjectName(QStringLiteral("bulkPreviewButton"));
    applyButton_ = buttons->addButton(QStringLiteral("&Aplicar"), QDialogButtonBox::ActionRole);
    applyButton_->setObjectName(QStringLiteral("bulkApplyButton"));
    applyButton_->setEnabled(false);
    auto* close = buttons->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
    for (QPushButton* button : {preview, applyButton_, close}) button->setAutoDefault(false);
    layout->addWidget(buttons, 3, 0, 1, 2);
    desktop::ConnectGuarded(boxes_, this, preview, &QPushButton::clicked, [this] { Preview(); });
    desktop::ConnectGuarded(boxes_, this, applyButton_, &QPushButton::clicked, [this] { Apply(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* BulkChangeDialog::MakeSelection() {
    auto* group = new QGroupBox(QStringLiteral("Contas"), this);
    auto* grid = new QGridLayout(group);
    auto* choice = new QButtonGroup(group);
    byFind_ = new QRadioButton(QStringLiteral("&Encontradas por:"), group);
    byFind_->setObjectName(QStringLiteral("bulkByFind"));
    findEdit_ = new QLineEdit(accounts_.findText, group);
    findEdit_->setObjectName(QStringLiteral("bulkFindEdit"));
    findEdit_->setValidator(new desktop::CodePageValidator(findEdit_));
    bySector_ = new QRadioButton(QStringLiteral("Set&or:"), group);
    bySector_->setObjectName(QStringLiteral("bulkBySector"));
    sectorCombo_ = new QComboBox(group);
    sectorCombo_->setObjectName(QStringLiteral("bulkSectorCombo"));
    for (const std::string& sector : accounts_.sectors) sectorCombo_->addItem(FromCodePage(sector));
    byProfile_ = new QRadioButton(QStringLiteral("&Perfil:"), group);
    byProfile_->setObjectName(QStringLiteral("bulkByProfile"));
    profileCombo_ = new QComboBox(group);
    profileCombo_->setObjectName(QStringLiteral("bulkProfileCombo"));
    for (const accounts::Profile& profile : accounts_.profiles) {
        profileCombo_->addItem(FromCodePage(profile.name), QVariant::fromValue(profile.id));
    }
    byProfile_->setEnabled(!accounts_.profiles.empty());
    const std::pair<QRadioButton*, QWidget*> rows[] = {
        {byFind_, findEdit_}, {bySector_, sectorCombo_}, {byProfile_, profileCombo_}};
    int row = 0;
    for (const auto& [radio, input] : rows) {
        choice->addButton(radio);
        grid->addWidget(radio, row, 0);
        grid->addWidget(input, row++, 1);
        input->setEnabled(false);
        connect(radio, &QRadioButton::toggled, input, [this, input = input](bool on) {
            input->setEnabled(on);
            Outdated();
        });
    }
    if (!accounts_.pickedKeys.empty()) {
        byPicked_ = new QRadioButton(
            QStringLiteral("Escolhidas na &grade (%1)").arg(Accounts(accounts_.pickedKeys.size())),
            group);
        byPicked_->setObjectName(QStringLiteral("bulkByPicked"));
        choice->addButton(byPicked_);
        grid->addWidget(byPicked_, row, 0, 1, 2);
        connect(byPicked_, &QRadioButton::toggled, this, [this] { Outdated(); });
        byPicked_->setChecked(true);
    } else {
        byFind_->setChecked(true);
    }
    connect(findEdit_, &QLineEdit::textChanged, this, [this] { Outdated(); });
    connect(sectorCombo_, &QComboBox::currentIndexChanged, this, [this] { Outdated(); });
    connect(profileCombo_, &QComboBox::currentIndexChanged, this, [this] { Outdated(); });
    return group;
}

QWidget* BulkChangeDialog::MakePermissionTree() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Per&missões (Espaço, + ou -: conceder ou recusar; "
                                            "Del: manter):"),
                             box);
    permissions_ = new QTreeWidget(box);
    permissions_->setObjectName(QStringLiteral("bulkPermissionTree"));
    permissions_->setHeaderLabels({QStringLiteral("Permissão"), QStringLiteral("Alteração")});
    permissions_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    label->setBuddy(permissions_);
    const auto catalogue = rights::Catalogue();
    for (std::size_t m = 0; m < catalogue.size(); ++m) {
        auto* module =
            new QTreeWidgetItem(permissions_, {FromUtf8(rights::ModuleCaption(catalogue[m]))});
        for (int p = 1; p <= catalogue[m].n; ++p) {
            auto* flag = new QTreeWidgetItem(
                module, {FromUtf8(catalogue[m].flags[static_cast<std::size_t>(p - 1)].caption)});
            flag->setData(0, kModuleRole, static_cast<qulonglong>(m));
            flag->setData(0, kPositionRole, p);
            flag->setData(0, kMarkRole, kKeep);
        }
    }
    permissions_->setCurrentItem(permissions_->topLevelItem(0));
    permissions_->installEventFilter(this);
    layout->addWidget(label);
    layout->addWidget(permissions_);
    return box;
}

bool BulkChangeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != permissions_ || event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    QTreeWidgetItem* item = permissions_->currentItem();
    if (item == nullptr || item->parent() == nullptr) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int mark = item->data(0, kMarkRole).toInt();
    if (key == Qt::Key_Space) {
        SetMark(item, (mark + 1) % 3);
    } else if (key == Qt::Key_Plus) {
        SetMark(item, kGrant);
    } else if (key == Qt::Key_Minus) {
        SetMark(item, kRefuse);
    } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        SetMark(item, kKeep);
    } else {
        return QDialog::eventFilter(watched, event);
    }
    return true;
}

void BulkChangeDialog::SetMark(QTreeWidgetItem* item, int mark) {
    item->setData(0, kMarkRole, mark);
    item->setText(1, MarkText(mark));
    QFont font = item->font(0);
    font.setBold(mark != kKeep);
    item->setFont(0, font);
    item->setFont(1, font);
    QTreeWidgetItem* module = item->parent();
    int marked = 0;
    for (int i = 0; i < module->childCount(); ++i) {
        if (module->child(i)->data(0, kMarkRole).toInt() != kKeep) ++marked;
    }
    module->setText(1, marked == 0 ? QString() : QStringLiteral("%1 marcada(s)").arg(marked));
    Outdated();
}

void BulkChangeDialog::Outdated() {
    // The choices are made before the preview exists.
    if (preview_ == nullptr || (!plan_ && preview_->topLevelItemCount() == 0)) return;
    plan_.reset();
    preview_->clear();
    applyButton_->setEnabled(false);
    summary_->setText(QStringLiteral("A escolha mudou: Visualizar de novo antes de Aplicar."));
}

std::vector<int> BulkChangeDialog::ChosenRows() const {
    if (byPicked_ != nullptr && byPicked_->isChecked())
        return accounts_.ofKeys(accounts_.pickedKeys);
    if (bySector_->isChecked()) {
        if (sectorCombo_->currentIndex() < 0) return {};
        return accounts_.inSector(
            accounts_.sectors[static_cast<std::size_t>(sectorCombo_->currentIndex())]);
    }
    if (byProfile_->isChecked()) {
        if (profileCombo_->currentIndex() < 0) return {};
        return accounts_.following(profileCombo_->currentData().toULongLong());
    }
    return accounts_.found(ToCodePage(findEdit_->text()));
}

QString BulkChangeDialog::ChosenText() const {
    if (byPicked_ != nullptr && byPicked_->isChecked()) return QStringLiteral("contas da grade");
    if (bySector_->isChecked()) return QStringLiteral("setor %1").arg(sectorCombo_->currentText());
    if (byProfile_->isChecked()) {
        return QStringLiteral("perfil %1").arg(profileCombo_->currentText());
    }
    return QStringLiteral("busca \"%1\"").arg(findEdit_->text());
}

accounts::RightsChange BulkChangeDialog::ChosenChange() const {
    accounts::RightsChange change;
    for (int m = 0; m < permissions_->topLevelItemCount(); ++m) {
        const QTreeWidgetItem* module = permissions_->topLevelItem(m);
        for (int i = 0; i < module->childCount(); ++i) {
            const QTreeWidgetItem* flag = module->child(i);
            const accounts::FlagRef ref{
                static_cast<std::size_t>(flag->data(0, kModuleRole).toULongLong()),
                flag->data(0, kPositionRole).toInt()};
            const int mark = flag->data(0, kMarkRole).toInt();
            if (mark == kGrant) change.grants.insert(ref);
            if (mark == kRefuse) change.refusals.insert(ref);
        }
    }
    return change;
}

void BulkChangeDialog::Preview() {
    const accounts::RightsChange change = ChosenChange();
    const std::vector<int> rows = ChosenRows();
    Outdated();
    if (change.Empty() || rows.empty()) {
        summary_->setText(change.Empty()
                              ? QStringLiteral("Marque na árvore as permissões a conceder ou "
                                               "recusar.")
                              : QStringLiteral("Nenhuma conta escolhida."));
        return;
    }
    plan_ = accounts_.plan(rows, change);
    for (const accounts::BulkLine& line : plan_->lines) {
        auto* account = new QTreeWidgetItem(preview_, {FromCodePage(line.login).trimmed()});
        for (const accounts::FlagChange& flag : line.changes) {
            new QTreeWidgetItem(account,
                                {QStringLiteral("%1: %2 → %3")
                                     .arg(FromUtf8(accounts::FlagCaption(flag.flag)),
                                          flag.before ? QStringLiteral("S") : QStringLiteral("N"),
                                          flag.after ? QStringLiteral("S") : QStringLiteral("N"))});
        }
    }
    preview_->expandAll();
    summary_->setText(QStringLiteral("%1 de %2 mudam; %3 já estão assim.")
                          .arg(Accounts(plan_->lines.size()), Accounts(rows.size()))
                          .arg(plan_->unchanged));
    applyButton_->setEnabled(!plan_->lines.empty());
}

void BulkChangeDialog::Apply() {
    if (!plan_ || plan_->lines.empty()) return;
    const QString what = ChosenText();
    std::string description = ToCodePage(QStringLiteral("Alteração em lote: %1").arg(what));
    if (description.size() > kDescriptionSize) description.resize(kDescriptionSize);
    QProgressDialog progress(QStringLiteral("Gravando %1…").arg(Accounts(plan_->batch.size())),
                             QStringLiteral("Cancelar"), 0, static_cast<int>(plan_->batch.size()),
                             this);
    progress.setWindowTitle(QStringLiteral("Alteração em lote"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    accounts::BatchResult result;
    try {
        result = accounts_.apply(plan_->batch, description,
                                 [&progress](std::size_t done, std::size_t total) {
                                     progress.setValue(static_cast<int>(done));
                                     if (progress.wasCanceled()) return false;
                                     // The commit follows: from here it can no longer be
                                     // cancelled.
                                     if (done == total) progress.setCancelButton(nullptr);
                                     return true;
                                 });
    } catch (const accounts::BatchRefusedError& error) {
        progress.reset();
        // The accounts were read again: what was previewed no longer holds.
        plan_.reset();
        Outdated();
        boxes_.Show(this, {QStringLiteral("Atenção"), FromCodePage(error.what()),
                           desktop::BoxIcon::Exclamation});
        return;
    } catch (...) {
        progress.reset();
        plan_.reset();
        Outdated();
        throw;
    }
    progress.reset();
    if (result.cancelled) {
        boxes_.Show(this, {QStringLiteral("Alteração em lote"),
                           QStringLiteral("Nada foi gravado: a alteração em lote foi cancelada."),
                           desktop::BoxIcon::Information});
        return;
    }
    applied_ = result;
    accept();
}

}  // namespace orvanel::editor
