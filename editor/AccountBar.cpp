#include "editor/AccountBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QShortcut>

#include "data/AccountSearch.h"
#include "desktop/Backdrop.h"
#include "desktop/CodePage.h"
#include "desktop/Focus.h"
#include "desktop/HandlerGuard.h"
#include "editor/CopyPermissionsDialog.h"
#include "editor/EditorWindow.h"
#include "ui_AccountBar.h"

using orvanel::data::DataSetState;

AccountBar::AccountBar(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::AccountBar>()) {
    ui->setupUi(this);
    ui->findEdit->setValidator(new orvanel::desktop::CodePageValidator(ui->findEdit));
    ui->findEdit->setEnabled(false);
    // The position changes with every move: it repaints alone, not with the window behind it.
    orvanel::desktop::FillFromBackdrop(ui->positionLabel);
}

AccountBar::~AccountBar() { Detach(); }

void AccountBar::Attach(EditorWindow& editor, orvanel::desktop::MessageBoxService& boxes) {
    Detach();
    editor_ = &editor;
    boxes_ = &boxes;
    listener_ = editor.accountsTable.AddListener(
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
    if (editor_ == nullptr) return;
    editor_->accountsTable.RemoveListener(listener_);
    listener_ = -1;
    search_.reset();
    editor_ = nullptr;
    boxes_ = nullptr;
}

void AccountBar::AddButton(QWidget* button) { ui->barLayout->addWidget(button); }

orvanel::data::AccountSearch& AccountBar::Search() {
    // Made on first use: its tables of folded letters are not needed to show the window.
    if (!search_) {
        search_ = std::make_unique<orvanel::data::AccountSearch>(
            editor_->accountsTable, "USUARIO", "CODFUN", editor_->employeeList, "codigofuncionario",
            "nomefuncionario");
    }
    return *search_;
}

void AccountBar::ConnectHandlers(orvanel::desktop::MessageBoxService& boxes) {
    using orvanel::desktop::ConnectGuarded;
    QWidget* window = editor_;
    ConnectGuarded(boxes, window, ui->findEdit, &QLineEdit::textEdited, [this] { FindFromTop(); });
    ConnectGuarded(boxes, window, ui->findEdit, &QLineEdit::returnPressed, [this] { FindNext(); });
    ConnectGuarded(boxes, window, ui->copyButton, &QPushButton::clicked, [this] { CopyRights(); });

    auto* findNext = new QShortcut(QKeySequence(Qt::Key_F3), this);
    findNext->setContext(Qt::WindowShortcut);
    ConnectGuarded(boxes, window, findNext, &QShortcut::activated, [this] { FindNext(); });
    auto* focusFind = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    focusFind->setContext(Qt::WindowShortcut);
    ConnectGuarded(boxes, window, focusFind, &QShortcut::activated, [this] { FocusFind(); });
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
    const auto& table = editor_->accountsTable;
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
    const DataSetState state = editor_->accountsTable.State();
    const bool browsing = state == DataSetState::Browse;
    if (!browsing && ui->findEdit->hasFocus()) ui->findEdit->clearFocus();
    ui->findEdit->setEnabled(browsing);
    if (!browsing) ui->findStatusLabel->clear();
    ui->copyButton->setEnabled(state == DataSetState::Edit || state == DataSetState::Insert);
}

// ---------------------------------------------------------------------------------------------
// Find

void AccountBar::GoTo(int recNo) {
    if (recNo == 0) {
        ui->findStatusLabel->setText(QStringLiteral("Nada encontrado"));
        return;
    }
    ui->findStatusLabel->clear();
    // As "Próximo" moves: the table first, then the boxes.
    editor_->accountsTable.SetRecNo(recNo);
    editor_->ShowAccount();
}

void AccountBar::FindFromTop() {
    const std::string text = orvanel::desktop::ToCodePage(ui->findEdit->text());
    if (text.empty()) {
        ui->findStatusLabel->clear();
        return;
    }
    GoTo(Search().Find(text, 1));
}

void AccountBar::FindNext() {
    if (!ui->findEdit->isEnabled()) return;
    const std::string text = orvanel::desktop::ToCodePage(ui->findEdit->text());
    if (text.empty()) return;
    GoTo(Search().Find(text, editor_->accountsTable.RecNo() + 1));
}

void AccountBar::FocusFind() {
    orvanel::desktop::MoveFocus(ui->findEdit);
    if (ui->findEdit->hasFocus()) ui->findEdit->selectAll();
}

void AccountBar::LeaveFind() {
    QWidget* before = focusBeforeFind_.data();
    if (before != nullptr && orvanel::desktop::CanTakeFocus(before) &&
        before->focusPolicy() != Qt::NoFocus) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    ui->findEdit->clearFocus();
    window()->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Copy

void AccountBar::CopyRights() {
    auto& table = editor_->accountsTable;
    if (table.State() != DataSetState::Edit && table.State() != DataSetState::Insert) return;
    CopyPermissionsDialog dialog(table, Search(), table.RecNo(), *boxes_, editor_);
    const bool picked = dialog.exec() == QDialog::Accepted && dialog.ChosenRecNo() != 0;
    // Without a window manager nothing gives the editor its keys back once the window is gone.
    editor_->activateWindow();
    if (picked) editor_->CopyAccountRights(dialog.ChosenRecNo());
}
