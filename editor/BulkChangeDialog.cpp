#include "editor/BulkChangeDialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "desktop/CodePage.h"
#include "desktop/HandlerGuard.h"
#include "desktop/MessageBoxes.h"
#include "rights/Catalogue.h"
#include "ui_BulkChangeDialog.h"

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

// "2 de 3 contas mudam; 1 já está assim."
QString SummaryText(std::size_t changed, std::size_t chosen, std::size_t unchanged) {
    QString text = changed == 1
                       ? QStringLiteral("1 de %1 muda").arg(Accounts(chosen))
                       : QStringLiteral("%1 de %2 mudam").arg(changed).arg(Accounts(chosen));
    if (unchanged == 1) {
        text += QStringLiteral("; 1 já está assim");
    } else if (unchanged > 1) {
        text += QStringLiteral("; %1 já estão assim").arg(unchanged);
    }
    return text + QLatin1Char('.');
}

}  // namespace

BulkChangeDialog::BulkChangeDialog(BulkAccounts accounts, desktop::MessageBoxService& boxes,
                                   QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::BulkChangeDialog>()),
      accounts_(std::move(accounts)),
      boxes_(boxes) {
    ui->setupUi(this);
    SetUpSelection();
    SetUpPermissionTree();
    desktop::ConnectGuarded(boxes_, this, ui->bulkPreviewButton, &QPushButton::clicked,
                            [this] { Preview(); });
    desktop::ConnectGuarded(boxes_, this, ui->bulkApplyButton, &QPushButton::clicked,
                            [this] { Apply(); });
}

BulkChangeDialog::~BulkChangeDialog() = default;

void BulkChangeDialog::SetUpSelection() {
    ui->bulkFindEdit->setText(accounts_.findText);
    ui->bulkFindEdit->setValidator(new desktop::CodePageValidator(ui->bulkFindEdit));
    for (const std::string& sector : accounts_.sectors) {
        ui->bulkSectorCombo->addItem(FromCodePage(sector));
    }
    for (const accounts::Profile& profile : accounts_.profiles) {
        ui->bulkProfileCombo->addItem(FromCodePage(profile.name), QVariant::fromValue(profile.id));
    }
    ui->bulkByProfile->setEnabled(!accounts_.profiles.empty());
    const std::pair<QRadioButton*, QWidget*> rows[] = {{ui->bulkByFind, ui->bulkFindEdit},
                                                       {ui->bulkBySector, ui->bulkSectorCombo},
                                                       {ui->bulkByProfile, ui->bulkProfileCombo}};
    for (const auto& [radio, input] : rows) {
        connect(radio, &QRadioButton::toggled, input, [this, input = input](bool on) {
            input->setEnabled(on);
            Outdated();
        });
    }
    // The rows picked in the grid are a choice only when there are some.
    ui->bulkByPicked->setVisible(!accounts_.pickedKeys.empty());
    connect(ui->bulkByPicked, &QRadioButton::toggled, this, [this] { Outdated(); });
    if (!accounts_.pickedKeys.empty()) {
        ui->bulkByPicked->setText(
            QStringLiteral("Escolhidas na &grade (%1)").arg(Accounts(accounts_.pickedKeys.size())));
        ui->bulkByPicked->setChecked(true);
    } else {
        ui->bulkByFind->setChecked(true);
    }
    connect(ui->bulkFindEdit, &QLineEdit::textChanged, this, [this] { Outdated(); });
    connect(ui->bulkSectorCombo, &QComboBox::currentIndexChanged, this, [this] { Outdated(); });
    connect(ui->bulkProfileCombo, &QComboBox::currentIndexChanged, this, [this] { Outdated(); });
}

void BulkChangeDialog::SetUpPermissionTree() {
    QTreeWidget* tree = ui->bulkPermissionTree;
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    const auto catalogue = rights::Catalogue();
    for (std::size_t m = 0; m < catalogue.size(); ++m) {
        auto* module = new QTreeWidgetItem(tree, {FromUtf8(rights::ModuleCaption(catalogue[m]))});
        for (int p = 1; p <= catalogue[m].n; ++p) {
            auto* flag = new QTreeWidgetItem(
                module, {FromUtf8(catalogue[m].flags[static_cast<std::size_t>(p - 1)].caption)});
            flag->setData(0, kModuleRole, static_cast<qulonglong>(m));
            flag->setData(0, kPositionRole, p);
            flag->setData(0, kMarkRole, kKeep);
        }
    }
    tree->setCurrentItem(tree->topLevelItem(0));
    tree->installEventFilter(this);
}

bool BulkChangeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ui->bulkPermissionTree || event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    QTreeWidgetItem* item = ui->bulkPermissionTree->currentItem();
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
    if (!plan_ && ui->bulkPreviewTree->topLevelItemCount() == 0) return;
    plan_.reset();
    ui->bulkPreviewTree->clear();
    ui->bulkApplyButton->setEnabled(false);
    ui->bulkSummaryLabel->setText(
        QStringLiteral("A escolha mudou: Visualizar de novo antes de Aplicar."));
}

bool BulkChangeDialog::PickedChosen() const {
    return !accounts_.pickedKeys.empty() && ui->bulkByPicked->isChecked();
}

std::vector<int> BulkChangeDialog::ChosenRows() const {
    if (PickedChosen()) return accounts_.ofKeys(accounts_.pickedKeys);
    if (ui->bulkBySector->isChecked()) {
        if (ui->bulkSectorCombo->currentIndex() < 0) return {};
        return accounts_.inSector(
            accounts_.sectors[static_cast<std::size_t>(ui->bulkSectorCombo->currentIndex())]);
    }
    if (ui->bulkByProfile->isChecked()) {
        if (ui->bulkProfileCombo->currentIndex() < 0) return {};
        return accounts_.following(ui->bulkProfileCombo->currentData().toULongLong());
    }
    return accounts_.found(ToCodePage(ui->bulkFindEdit->text()));
}

QString BulkChangeDialog::ChosenText() const {
    if (PickedChosen()) return QStringLiteral("contas da grade");
    if (ui->bulkBySector->isChecked())
        return QStringLiteral("setor %1").arg(ui->bulkSectorCombo->currentText());
    if (ui->bulkByProfile->isChecked()) {
        return QStringLiteral("perfil %1").arg(ui->bulkProfileCombo->currentText());
    }
    return QStringLiteral("busca \"%1\"").arg(ui->bulkFindEdit->text());
}

accounts::RightsChange BulkChangeDialog::ChosenChange() const {
    accounts::RightsChange change;
    for (int m = 0; m < ui->bulkPermissionTree->topLevelItemCount(); ++m) {
        const QTreeWidgetItem* module = ui->bulkPermissionTree->topLevelItem(m);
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
        ui->bulkSummaryLabel->setText(
            change.Empty() ? QStringLiteral("Marque na árvore as permissões a conceder ou "
                                            "recusar.")
                           : QStringLiteral("Nenhuma conta escolhida."));
        return;
    }
    plan_ = accounts_.plan(rows, change);
    for (const accounts::BulkLine& line : plan_->lines) {
        auto* account =
            new QTreeWidgetItem(ui->bulkPreviewTree, {FromCodePage(line.login).trimmed()});
        for (const accounts::FlagChange& flag : line.changes) {
            new QTreeWidgetItem(account,
                                {QStringLiteral("%1: %2 → %3")
                                     .arg(FromUtf8(accounts::FlagCaption(flag.flag)),
                                          flag.before ? QStringLiteral("S") : QStringLiteral("N"),
                                          flag.after ? QStringLiteral("S") : QStringLiteral("N"))});
        }
    }
    ui->bulkPreviewTree->expandAll();
    ui->bulkSummaryLabel->setText(SummaryText(plan_->lines.size(), rows.size(), plan_->unchanged));
    ui->bulkApplyButton->setEnabled(!plan_->lines.empty());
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
