#include "editor/CopyPermissionsDialog.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

#include <array>

#include "accounts/AccountSearch.h"
#include "accounts/Columns.h"
#include "data/DataSet.h"
#include "desktop/CodePage.h"
#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "desktop/Keyboard.h"
#include "desktop/PasteGuard.h"
#include "editor/TypedFind.h"
#include "ui_CopyPermissionsDialog.h"

namespace orvanel::editor {

using desktop::FromCodePage;

// The held rows as a list: texts are converted only for the rows on screen, so opening costs
// the same with a hundred accounts or a hundred thousand.
class CopyPermissionsDialog::AccountListModel : public QAbstractTableModel {
  public:
    AccountListModel(const orvanel::data::DataSet& accounts,
                     orvanel::accounts::AccountSearch& search)
        : accounts_(accounts),
          search_(search),
          login_(accounts.FieldByName(orvanel::accounts::account::kLogin)),
          sector_(accounts.FieldByName(orvanel::accounts::account::kSector)) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() || !accounts_.Active() ? 0 : accounts_.RecordCount();
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        const int recNo = index.row() + 1;
        switch (index.column()) {
            case 0:
                return FromCodePage(accounts_.HeldValue(recNo, login_).value_or(""));
            case 1:
                return FromCodePage(search_.EmployeeName(recNo));
            default:
                return FromCodePage(accounts_.HeldValue(recNo, sector_).value_or(""));
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const std::array<QString, 3> kHeaders = {
            QStringLiteral("Login"), QStringLiteral("Funcionário"), QStringLiteral("Setor")};
        return section >= 0 && section < 3 ? kHeaders[static_cast<std::size_t>(section)]
                                           : QVariant();
    }

  private:
    const orvanel::data::DataSet& accounts_;
    orvanel::accounts::AccountSearch& search_;
    const orvanel::data::Field& login_;
    const orvanel::data::Field& sector_;
};

CopyPermissionsDialog::CopyPermissionsDialog(const orvanel::data::DataSet& accounts,
                                             orvanel::accounts::AccountSearch& search, int current,
                                             orvanel::desktop::MessageBoxService& boxes,
                                             QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::CopyPermissionsDialog>()),
      search_(search),
      model_(std::make_unique<AccountListModel>(accounts, search)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Under the editor's style sheet fonts do not pass to children: each widget gets its own.
    const QFont font = orvanel::desktop::WindowsFont(QStringLiteral("MS Sans Serif"), 11);
    setFont(font);
    for (QWidget* widget : findChildren<QWidget*>()) widget->setFont(font);
    ui->findEdit->setValidator(new orvanel::desktop::CodePageValidator(ui->findEdit));
    ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Copiar"));
    ui->buttons->button(QDialogButtonBox::Ok)->setDefault(true);  // Enter picks
    ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));

    ui->accountList->setModel(model_.get());
    QHeaderView* header = ui->accountList->header();
    header->setStretchLastSection(true);
    header->setSectionsMovable(false);
    // Measuring the contents would read every row.
    ui->accountList->setColumnWidth(0, 140);
    ui->accountList->setColumnWidth(1, 230);

    using orvanel::desktop::ConnectGuarded;
    ConnectGuarded(boxes, this, ui->findEdit, &QLineEdit::textEdited, [this] { FindFromTop(); });
    auto* findNext = new QShortcut(QKeySequence(Qt::Key_F3), this);
    ConnectGuarded(boxes, this, findNext, &QShortcut::activated, [this] { FindNext(); });
    ConnectGuarded(boxes, this, ui->accountList, &QAbstractItemView::doubleClicked,
                   [this] { accept(); });
    ConnectGuarded(boxes, this, ui->buttons, &QDialogButtonBox::accepted, [this] { accept(); });
    ConnectGuarded(boxes, this, ui->buttons, &QDialogButtonBox::rejected, [this] { reject(); });
    ConnectGuarded(boxes, this, ui->accountList->selectionModel(),
                   &QItemSelectionModel::currentRowChanged, [this] { FollowSelection(); });
    // Arrow and page keys in the find box move through the list.
    ui->findEdit->installEventFilter(this);
    orvanel::desktop::RefuseAltText(this);
    orvanel::desktop::GuardPastes(this);

    Select(current > 0 ? current : (model_->rowCount({}) > 0 ? 1 : 0));
    FollowSelection();
    ui->findEdit->setFocus(Qt::OtherFocusReason);
}

CopyPermissionsDialog::~CopyPermissionsDialog() {
    // The view lets go of the model before the model goes.
    ui->accountList->setModel(nullptr);
}

void CopyPermissionsDialog::SetPurpose(const QString& title, const QString& action) {
    setWindowTitle(title);
    ui->buttons->button(QDialogButtonBox::Ok)->setText(action);
}

int CopyPermissionsDialog::ChosenRecNo() const {
    const QModelIndex index = ui->accountList->currentIndex();
    return index.isValid() ? index.row() + 1 : 0;
}

void CopyPermissionsDialog::Select(int recNo) {
    if (recNo <= 0) {
        // Nothing found: no account stays picked, so Enter and "Copiar" copy nothing.
        ui->accountList->selectionModel()->clear();
        return;
    }
    const QModelIndex index = model_->index(recNo - 1, 0);
    ui->accountList->setCurrentIndex(index);
    ui->accountList->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void CopyPermissionsDialog::FollowSelection() {
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(ChosenRecNo() != 0);
}

void CopyPermissionsDialog::FindFromTop() {
    if (const auto found = TypedFind(*ui->findEdit, *ui->findStatusLabel).FromTop(search_)) {
        Select(*found);
    }
}

void CopyPermissionsDialog::FindNext() {
    if (const auto found =
            TypedFind(*ui->findEdit, *ui->findStatusLabel).After(search_, ChosenRecNo())) {
        Select(*found);
    }
}

bool CopyPermissionsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->findEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(ui->accountList, &copy);
                return true;
            }
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace orvanel::editor
