#include "editor/AccountBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QShortcut>

#include "accounts/AccountSearch.h"
#include "accounts/HeldAccounts.h"
#include "desktop/Backdrop.h"
#include "desktop/CodePage.h"
#include "desktop/Focus.h"
#include "desktop/HandlerGuard.h"
#include "editor/CopyPermissionsDialog.h"
#include "editor/TypedFind.h"
#include "ui_AccountBar.h"

namespace orvanel::editor {

using data::DataSetState;

AccountBar::AccountBar(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::AccountBar>()) {
    ui->setupUi(this);
    ui->findEdit->setValidator(new desktop::CodePageValidator(ui->findEdit));
    ui->findEdit->setEnabled(false);
    // The position changes with every move: it repaints alone, not with the window behind it.
    desktop::FillFromBackdrop(ui->positionLabel);
    ui->messageLabel->hide();
    ui->messageLabel->installEventFilter(this);
    ui->findEdit->installEventFilter(this);
}

AccountBar::~AccountBar() { Detach(); }

void AccountBar::Attach(accounts::HeldAccounts& accounts, desktop::MessageBoxService& boxes,
                        WindowActions actions) {
    Detach();
    accounts_ = &accounts;
    boxes_ = &boxes;
    actions_ = std::move(actions);
    listener_ = accounts.Table().AddListener(
        [this](orvanel::data::DataEvent event, const orvanel::data::Field*) {
            if (event == orvanel::data::DataEvent::FieldChanged) return;
            ShowPosition();
            FollowState();
        });
    ConnectHandlers(boxes);
    ShowPosition();
    FollowState();
}

void AccountBar::Detach() {
    if (accounts_ == nullptr) return;
    accounts_->Table().RemoveListener(listener_);
    listener_ = -1;
    accounts_ = nullptr;
    boxes_ = nullptr;
    actions_ = {};
}

QString AccountBar::FindText() const { return ui->findEdit->text(); }

void AccountBar::AddButton(QAbstractButton* button) { ui->barLayout->addWidget(button); }

void AccountBar::ConnectHandlers(desktop::MessageBoxService& boxes) {
    using desktop::ConnectGuarded;
    QWidget* window = this->window();
    ConnectGuarded(boxes, window, ui->findEdit, &QLineEdit::textEdited, [this] { FindFromTop(); });
    ConnectGuarded(boxes, window, ui->findEdit, &QLineEdit::returnPressed, [this] { FindNext(); });
    ConnectGuarded(boxes, window, ui->copyButton, &QPushButton::clicked, [this] { CopyRights(); });

    auto* findNext = new QShortcut(QKeySequence(Qt::Key_F3), this);
    findNext->setContext(Qt::WindowShortcut);
    ConnectGuarded(boxes, window, findNext, &QShortcut::activated, [this] { FindNext(); });
    auto* focusFind = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    focusFind->setContext(Qt::WindowShortcut);
    ConnectGuarded(boxes, window, focusFind, &QShortcut::activated, [this] { FocusFind(); });
    findWhileMessage_ = new QShortcut(QKeySequence::mnemonic(ui->findLabel->text()), this);
    findWhileMessage_->setContext(Qt::WindowShortcut);
    findWhileMessage_->setEnabled(false);
    ConnectGuarded(boxes, window, findWhileMessage_, &QShortcut::activated,
                   [this] { FocusFind(); });
    auto* leaveFind = new QShortcut(QKeySequence(Qt::Key_Escape), ui->findEdit);
    leaveFind->setContext(Qt::WidgetShortcut);
    ConnectGuarded(boxes, window, leaveFind, &QShortcut::activated, [this] { LeaveFind(); });

    // Where the focus was before the find box took it is where Esc gives it back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == ui->findEdit && old != nullptr && old != ui->findEdit &&
            old->window() == this->window()) {
            focusBeforeFind_ = old;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Where the operator is

void AccountBar::ShowPosition() {
    const auto& table = accounts_->Table();
    QString text;
    // Nothing is counted while a new account is being added.
    if (table.Active() && table.State() != DataSetState::Insert) {
        const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
        if (table.RecordCount() == 0) {
            text = QStringLiteral("Nenhuma conta");
        } else {
            text = QStringLiteral("Conta %1 de %2")
                       .arg(brazil.toString(table.RecNo()), brazil.toString(table.RecordCount()));
        }
    }
    ui->positionLabel->setText(text);
}

void AccountBar::FollowState() {
    const DataSetState state = accounts_->Table().State();
    const bool browsing = state == DataSetState::Browse;
    if (!browsing && ui->findEdit->hasFocus()) ui->findEdit->clearFocus();
    ui->findEdit->setEnabled(browsing);
    if (!browsing) ui->findStatusLabel->clear();
    ui->copyButton->setEnabled(state == DataSetState::Edit || state == DataSetState::Insert);
}

// ---------------------------------------------------------------------------------------------
// Find

void AccountBar::GoTo(std::optional<int> recNo) {
    if (!recNo || *recNo == 0) return;
    // As "Próximo" moves: the table first, then the boxes.
    accounts_->Table().SetRecNo(*recNo);
    actions_.showAccount();
}

void AccountBar::FindFromTop() {
    GoTo(TypedFind(*ui->findEdit, *ui->findStatusLabel).FromTop(accounts_->Search()));
}

void AccountBar::FindNext() {
    if (!ui->findEdit->isEnabled() || ui->findEdit->text().isEmpty()) return;
    ClearMessage();
    GoTo(TypedFind(*ui->findEdit, *ui->findStatusLabel)
             .After(accounts_->Search(), accounts_->Table().RecNo()));
}

void AccountBar::FocusFind() {
    ClearMessage();
    desktop::MoveFocus(ui->findEdit);
    if (ui->findEdit->hasFocus()) ui->findEdit->selectAll();
}

void AccountBar::LeaveFind() {
    QWidget* before = focusBeforeFind_.data();
    if (before != nullptr && desktop::CanTakeFocus(before) &&
        before->focusPolicy() != Qt::NoFocus) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    ui->findEdit->clearFocus();
    window()->setFocus(Qt::OtherFocusReason);
}

void AccountBar::ClearFind() {
    ui->findEdit->clear();
    ui->findStatusLabel->clear();
}

// ---------------------------------------------------------------------------------------------
// What the last command did

void AccountBar::ShowMessage(const QString& text) {
    message_ = text;
    ui->messageLabel->setToolTip(text);
    if (ui->findEdit->hasFocus()) {
        // Qt would hand the focus of the hidden box to the next button of the bar.
        ui->findEdit->clearFocus();
        window()->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget* find :
         std::initializer_list<QWidget*>{ui->findLabel, ui->findEdit, ui->findStatusLabel}) {
        find->hide();
    }
    ui->messageLabel->show();
    if (findWhileMessage_ != nullptr) findWhileMessage_->setEnabled(true);
    ShowMessageElided();
}

void AccountBar::ClearMessage() {
    if (message_.isEmpty()) return;
    message_.clear();
    ui->messageLabel->clear();
    ui->messageLabel->setToolTip(QString());
    ui->messageLabel->hide();
    if (findWhileMessage_ != nullptr) findWhileMessage_->setEnabled(false);
    for (QWidget* find :
         std::initializer_list<QWidget*>{ui->findLabel, ui->findEdit, ui->findStatusLabel}) {
        find->show();
    }
}

void AccountBar::ShowMessageElided() {
    // A login of wide letters may not fit: the whole text is in the tool tip.
    ui->messageLabel->setText(ui->messageLabel->fontMetrics().elidedText(
        message_, Qt::ElideRight, ui->messageLabel->contentsRect().width()));
}

bool AccountBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->messageLabel && event->type() == QEvent::Resize && !message_.isEmpty()) {
        ShowMessageElided();
    }
    if (watched == ui->findEdit && event->type() == QEvent::ShortcutOverride) {
        // A line holds no document: Ctrl+Home and Ctrl+End go to the first and last account.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier &&
            (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Copy

void AccountBar::CopyRights() {
    auto& table = accounts_->Table();
    if (table.State() != DataSetState::Edit && table.State() != DataSetState::Insert) return;
    CopyPermissionsDialog dialog(table, accounts_->Search(), table.RecNo(), *boxes_, window());
    const bool picked = dialog.exec() == QDialog::Accepted && dialog.ChosenRecNo() != 0;
    // Without a window manager nothing gives the editor its keys back once the window is gone.
    window()->activateWindow();
    if (picked) actions_.copyRights(dialog.ChosenRecNo());
}

}  // namespace orvanel::editor
