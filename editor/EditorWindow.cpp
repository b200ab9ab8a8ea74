#include "editor/EditorWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QSysInfo>
#include <QToolButton>
#include <unordered_map>
#include <unordered_set>

#include "accounts/AccountBatch.h"
#include "accounts/AccountHistory.h"
#include "accounts/BulkChange.h"
#include "accounts/Columns.h"
#include "accounts/Employees.h"
#include "accounts/HeldAccounts.h"
#include "accounts/LoginClaim.h"
#include "accounts/ProfileRights.h"
#include "data/DataModule.h"
#include "data/Outcome.h"
#include "desktop/Backdrop.h"
#include "desktop/CodePage.h"
#include "desktop/DataBound.h"
#include "desktop/Focus.h"
#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "desktop/ItemCompletion.h"
#include "desktop/Keyboard.h"
#include "desktop/MessageBoxes.h"
#include "desktop/PanelLook.h"
#include "desktop/PasteGuard.h"
#include "desktop/WindowTitle.h"
#include "editor/AccountBar.h"
#include "editor/AccountProfiles.h"
#include "editor/AccountTools.h"
#include "editor/BulkChangeDialog.h"
#include "editor/ProfilesWindow.h"
#include "editor/UpperCaseValidator.h"
#include "report/ReportSource.h"
#include "report/ReportWindow.h"
#include "report/WorkProgress.h"
#include "rights/Catalogue.h"
#include "ui_EditorWindow.h"

// The resource initialiser must be called from the global namespace.
static void InitEditorResources() { Q_INIT_RESOURCE(editor); }

namespace account = orvanel::accounts::account;
namespace employee = orvanel::accounts::employee;
using orvanel::data::DataSetState;
using orvanel::desktop::BoxIcon;
using orvanel::desktop::FromCodePage;
using orvanel::desktop::MoveFocus;
using orvanel::desktop::ToCodePage;
using orvanel::desktop::WindowsFont;

namespace orvanel::editor {

namespace {

constexpr int kSaveToolBarEditLeft = 2;
constexpr int kSaveToolBarBrowseLeft = 286;
constexpr int kLoginBoxLeft = 5;
constexpr int kCheckSquare = 13;  // the style sheet's, the size of Windows' own
constexpr int kSmallestFont = 8;  // pixels
// The profiles' caption and button, in the header group right of the sector box: the caption in
// the row of the entries' labels, the button in the row of the entries.
constexpr int kProfileLeft = 441;
constexpr int kProfileCaptionTop = 74;
constexpr int kProfileCaptionWidth = 162;
constexpr int kProfileCaptionHeight = 16;
constexpr int kProfileButtonTop = 90;
constexpr int kProfileButtonWidth = 110;
constexpr int kProfileButtonHeight = 24;

// A few boxes stand closer than a line apart; they draw a smaller square, and a smaller font
// where need be, so that no caption is drawn over its neighbour's.
void FitCrowdedBoxes(const QList<QCheckBox*>& boxes) {
    for (QCheckBox* box : boxes) {
        QFont font = box->font();
        while (font.pixelSize() > kSmallestFont && QFontMetrics(font).height() > box->height()) {
            font.setPixelSize(font.pixelSize() - 1);
        }
        box->setFont(font);
        if (box->height() <= kCheckSquare) {
            // The caption keeps its place beside the smaller square.
            const int square = box->height() - 1;
            const int spacing =
                box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) +
                kCheckSquare - square;
            box->setStyleSheet(QStringLiteral("QCheckBox { spacing: %2px; } "
                                              "QCheckBox::indicator { width: %1px; height: %1px; }")
                                   .arg(square)
                                   .arg(spacing));
        }
    }
}

void SetLeft(QWidget* widget, int left) { widget->move(left, widget->y()); }

const char16_t* const kInactiveEmployee =
    u"O funcionário desta conta não está ativo no cadastro de funcionários. Nada foi gravado.";
const char16_t* const kChangedElsewhere =
    u"Esta conta foi alterada por outro programa enquanto era editada. Nada foi gravado. "
    u"Cancele para ver a conta como está agora e altere-a de novo.";
const char16_t* const kLoginTaken =
    u"Usuário Já Cadastrado! Por Favor, insira outro nome para Login!";

// "nenhuma diferença", "1 diferença", "12 diferenças"; every noun counted here is feminine.
QString Counted(int count, const char16_t* one, const char16_t* many) {
    if (count == 0) return QStringLiteral("nenhuma ") + QString::fromUtf16(one);
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf16(count == 1 ? one : many);
}

// contrasenha keeps the password in capitals: a to z only, every other character as typed.
std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

EditorWindow::EditorWindow(data::DataModule& dm, accounts::HeldAccounts& accounts,
                           const data::InstallationSettings& settings, QStringList arguments,
                           desktop::MessageBoxService& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::EditorWindow>()),
      dataModule_(dm),
      accounts_(accounts),
      accountsTable_(accounts.Table()),
      employeeList_(accounts.Employees()),
      settings_(settings),
      arguments_(std::move(arguments)),
      boxes_(boxes) {
    InitEditorResources();
    ui->setupUi(this);
    AddProfileControls();
    profiles_ = std::make_unique<AccountProfiles>(dm.connection);
    AddReportButton();
    // Every widget of the form polished now, before the fonts and looks below are set on it:
    // the boxes of the pages not yet shown would otherwise take their colours a shade lighter.
    // The window's flags come with its construction, since setting them later restyles the whole
    // form once more.
    ensurePolished();
    ApplyFonts();
    // The bevels fill their panels from behind the group boxes.
    for (QWidget* bevel : {ui->releaseBevel, ui->modulesBevel1, ui->modulesBevel3,
                           ui->modulesBevel4, ui->modulesBevel2}) {
        bevel->lower();
    }
    ui->passwordEdit->setValidator(new orvanel::editor::UpperCaseValidator(ui->passwordEdit));
    // A line edit reads the mask character of its style sheet only when its style changes.
    ui->passwordEdit->ensurePolished();
    QEvent styleChange(QEvent::StyleChange);
    QCoreApplication::sendEvent(ui->passwordEdit, &styleChange);
    ui->sectorCombo->setValidator(new orvanel::desktop::CodePageValidator(ui->sectorCombo));
    sector_ = new orvanel::desktop::ItemCompletion(ui->sectorCombo);
    // What the operator sees is what is stored: the boxes take no more than their columns hold.
    ui->passwordEdit->setMaxLength(
        static_cast<int>(accountsTable_.FieldByName(account::kPassword).Size()));
    ui->sectorCombo->lineEdit()->setMaxLength(
        static_cast<int>(accountsTable_.FieldByName(account::kSector).Size()));
    orvanel::desktop::RefuseAltText(this);
    // What a paste left out is said in the bar, as what a command did is; but a paste into the
    // find box must not hide it.
    orvanel::desktop::GuardPastes(this, [this](QLineEdit& box, const QString& notice) {
        if (ui->accountBar->isAncestorOf(&box)) {
            orvanel::desktop::ShowNoteAtBox(box, notice);
        } else if (!notice.isEmpty()) {
            ui->accountBar->ShowMessage(notice);
        }
    });
    // Under a style sheet the lists' own menu-like drawing hides the highlighted entry; an item
    // view's drawing shows it in the selection colours.
    for (QComboBox* combo : std::initializer_list<QComboBox*>{ui->sectorCombo, ui->employeeCombo}) {
        combo->setItemDelegate(new QStyledItemDelegate(combo));
    }

    modules_ = orvanel::editor::BindCatalogueBoxes(*this);
    for (const orvanel::editor::ModuleBoxes& module : modules_) {
        QCheckBox* access = module.Access();
        auto* group =
            access != nullptr ? qobject_cast<QGroupBox*>(access->parentWidget()) : nullptr;
        if (group != nullptr && group->title().contains(QLatin1Char('&'))) {
            new orvanel::desktop::GroupAccelerator(group, access);
        }
    }
    const QList<QCheckBox*> boxesOfForm = findChildren<QCheckBox*>();
    formBoxes_.assign(boxesOfForm.begin(), boxesOfForm.end());
    FitCrowdedBoxes();
    FillEntriesFromBackdrop();
    // Browsing disables the panels; what they show must stay readable.
    for (QWidget* panel : EditPanels()) orvanel::desktop::DrawContentsEnabledWhenDisabled(panel);

    accountsTable_.SetBeforePost([this](orvanel::data::Table&) { return CompleteBeforePost(); });
    // An addition's cascade may disable boxes; once no row is being inserted the panels alone
    // decide again, so that changing another account can still grant or refuse every flag.
    stateListener_ = accountsTable_.AddListener(
        [this](orvanel::data::DataEvent event, const orvanel::data::Field*) {
            if (event != orvanel::data::DataEvent::StateChanged) return;
            if (accountsTable_.State() != DataSetState::Insert) EnableAllBoxes();
            reportButton_->setEnabled(accountsTable_.State() == DataSetState::Browse);
            manyButton_->setEnabled(accountsTable_.State() == DataSetState::Browse);
            profilesButton_->setEnabled(accountsTable_.State() == DataSetState::Browse);
            profilesButton_->setVisible(!Editing());
            applyProfileButton_->setEnabled(Editing());
            applyProfileButton_->setVisible(Editing());
        });

    // The login box's own validator turns letters to upper case; the binding keeps it.
    ui->loginEdit->setValidator(new orvanel::editor::UpperCaseValidator(ui->loginEdit));
    loginBinding_ = std::make_unique<orvanel::desktop::DataBoundEdit>(
        ui->loginEdit, accountsTable_, std::string(account::kLogin), boxes_);
    employeeBinding_ = std::make_unique<orvanel::desktop::DataBoundLookupCombo>(
        ui->employeeCombo, accountsTable_, std::string(account::kEmployeeName), employeeList_,
        std::string(employee::kName), boxes_, orvanel::desktop::EntryOrder::Portuguese);

    ClearMessageOnEveryCommand();
    ConnectHandlers();
    ui->accountBar->Attach(
        accounts_, boxes_,
        {[this] { ShowAccount(); }, [this](int recNo) { CopyAccountRights(recNo); }});
    OpenEmployeesAndCheckLaunch();
}

EditorWindow::~EditorWindow() {
    ui->accountBar->Detach();
    accountsTable_.SetBeforePost({});
    accountsTable_.RemoveListener(stateListener_);
    employeeBinding_.reset();
    loginBinding_.reset();
}

void EditorWindow::ApplyFonts() {
    // A form cannot hold pixel heights, and under a style sheet fonts do not pass from a widget
    // to its children: every widget gets its Windows font here, bold where the form says so.
    const QString sans = QStringLiteral("MS Sans Serif");
    setFont(WindowsFont(sans, 11));
    for (QWidget* widget : findChildren<QWidget*>()) {
        widget->setFont(WindowsFont(sans, 11, widget->font().bold()));
    }
    const QFont entryFont = WindowsFont(sans, 13);
    for (QWidget* entry : std::initializer_list<QWidget*>{ui->loginEdit, ui->passwordEdit,
                                                          ui->sectorCombo, ui->employeeCombo}) {
        entry->setFont(entryFont);
        for (QWidget* inner : entry->findChildren<QWidget*>()) inner->setFont(entryFont);
    }
    ui->titleBand->setFont(WindowsFont(QStringLiteral("Arial"), 21, true));
}

void EditorWindow::AddReportButton() {
    reportButton_ = new QPushButton(QStringLiteral("&Relatório"), this);
    reportButton_->setObjectName(QStringLiteral("reportButton"));
    reportButton_->setToolTip(QStringLiteral("Quem tem cada permissão"));
    reportButton_->setAutoDefault(false);
    reportButton_->setEnabled(false);  // until the accounts are browsed
    ui->accountBar->AddButton(reportButton_);
    // The bar has little room left: the tools for many accounts share one small button.
    manyButton_ = new QToolButton(this);
    manyButton_->setObjectName(QStringLiteral("manyAccountsButton"));
    manyButton_->setText(QStringLiteral("…"));
    manyButton_->setToolTip(
        QStringLiteral("Comparar… (Alt+M ou Ctrl+M), Alteração em lote… (Ctrl+L)"));
    manyButton_->setPopupMode(QToolButton::InstantPopup);
    manyButton_->setEnabled(false);
    auto* menu = new QMenu(manyButton_);
    compareAction_ = menu->addAction(QStringLiteral("Co&mparar…\tAlt+M"));
    bulkAction_ = menu->addAction(QStringLiteral("Alteração em &lote…\tCtrl+L"));
    if (settings_.keepHistory) {
        undoAction_ = menu->addAction(QStringLiteral("Desfa&zer… (histórico da conta)"));
    }
    manyButton_->setMenu(menu);
    ui->accountBar->AddButton(manyButton_);
    tools_ = std::make_unique<AccountTools>(
        accounts_, dataModule_.connection, settings_.keys, boxes_,
        AccountTools::Window{[this] {
                                 return orvanel::report::ReportHeading{
                                     FromCodePage(dataModule_.CompanyName().AsString()),
                                     operatorName_, QDateTime::currentDateTime()};
                             },
                             [this] { ShowAccount(); },
                             [this](const QString& text) { ui->accountBar->ShowMessage(text); }});
}

QString EditorWindow::ChangeManyAccounts(QWidget* parent, const QString& findText,
                                         std::vector<std::string> pickedKeys) {
    if (Editing() || !accountsTable_.Active()) return {};
    namespace accounts = orvanel::accounts;
    BulkAccounts many;
    many.findText = findText;
    many.sectors = accounts::HeldSectors(accountsTable_);
    many.profiles = profiles_->Profiles();
    many.pickedKeys = std::move(pickedKeys);
    many.found = [this](const std::string& text) {
        return accounts::RowsFound(accounts_.Search(), accountsTable_.RecordCount(), text);
    };
    many.inSector = [this](const std::string& sector) {
        return accounts::RowsInSector(accountsTable_, sector);
    };
    many.following = [this](unsigned long long profile) {
        const std::vector<std::string> keys = profiles_->Followers(profile);
        return accounts::RowsOfKeys(accountsTable_, keys);
    };
    many.ofKeys = [this](std::span<const std::string> keys) {
        return accounts::RowsOfKeys(accountsTable_, keys);
    };
    many.plan = [this](std::span<const int> rows, const accounts::RightsChange& change) {
        return accounts::PlanBulkChange(accountsTable_, rows, change, settings_.keys);
    };
    many.apply = [this](std::span<const accounts::BatchAccount> batch,
                        const std::string& description,
                        const accounts::AccountBatch::Progress& progress) {
        return ApplyBatch(batch, description, progress);
    };
    BulkChangeDialog dialog(std::move(many), boxes_, parent);
    dialog.exec();
    parent->activateWindow();
    const auto& applied = dialog.Applied();
    if (!applied) return {};
    const QString done =
        QStringLiteral("Alteração em lote gravada: %1")
            .arg(applied->changed == 1
                     ? QStringLiteral("1 conta alterada")
                     : QStringLiteral("%1 contas alteradas").arg(applied->changed));
    ui->accountBar->ShowMessage(done);
    return done;
}

void EditorWindow::CompareAccounts() {
    if (Editing() || !accountsTable_.Active() || accountsTable_.RecNo() == 0) return;
    tools_->CompareWithAnother(accountsTable_.RecNo(), this);
}

void EditorWindow::FitCrowdedBoxes() {
    orvanel::editor::FitCrowdedBoxes(findChildren<QCheckBox*>());
}

void EditorWindow::FillEntriesFromBackdrop() {
    // What a move to another account changes lies on plain white panels: each box repaints
    // alone, not with its group box, bevel and panel, and a box checked or cleared once more
    // copies the picture of that look instead of drawing its square and caption again.
    for (QCheckBox* box : formBoxes_) orvanel::desktop::FillFromBackdropWithPictures(box);
    for (QWidget* entry : std::initializer_list<QWidget*>{
             ui->loginEdit, ui->passwordEdit, ui->sectorCombo, ui->sectorCombo->lineEdit()}) {
        orvanel::desktop::FillFromBackdrop(entry);
    }
}

void EditorWindow::ClearMessageOnEveryCommand() {
    // Connected before the handlers, so that a command's own message comes after the clearing.
    AccountBar* bar = ui->accountBar;
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        connect(button, &QAbstractButton::clicked, bar, &AccountBar::ClearMessage);
    }
    for (QLineEdit* entry : {ui->passwordEdit, ui->sectorCombo->lineEdit()}) {
        connect(entry, &QLineEdit::textEdited, bar, &AccountBar::ClearMessage);
    }
    connect(ui->employeeCombo, &QComboBox::activated, bar, &AccountBar::ClearMessage);
}

void EditorWindow::Guard(const std::function<void()>& handler) {
    orvanel::desktop::Guarded(boxes_, this, handler);
}

void EditorWindow::ConnectHandlers() {
    using orvanel::desktop::ConnectGuarded;
    const std::pair<QToolButton*, void (EditorWindow::*)()> clicks[] = {
        {ui->addButton, &EditorWindow::AddAccount},
        {ui->changeButton, &EditorWindow::ChangeAccount},
        {ui->deleteButton, &EditorWindow::DeleteAccount},
        {ui->reloadButton, &EditorWindow::ReloadAccounts},
        {ui->firstButton, &EditorWindow::FirstAccount},
        {ui->priorButton, &EditorWindow::PriorAccount},
        {ui->nextButton, &EditorWindow::NextAccount},
        {ui->lastButton, &EditorWindow::LastAccount},
        {ui->closeButton, &EditorWindow::CloseWindow},
        {ui->cancelButton, &EditorWindow::CancelEdit},
        {ui->saveButton, &EditorWindow::SaveAccount},
    };
    for (const auto& [button, handler] : clicks) {
        ConnectGuarded(boxes_, this, button, &QToolButton::clicked,
                       [this, handler = handler] { (this->*handler)(); });
    }
    ConnectGuarded(boxes_, this, reportButton_, &QPushButton::clicked, [this] { ShowReport(); });
    ConnectGuarded(boxes_, this, compareAction_, &QAction::triggered,
                   [this] { CompareAccounts(); });
    // Ctrl+M as well, the key of the report's grid.
    for (const QKeyCombination keys : {Qt::ALT | Qt::Key_M, Qt::CTRL | Qt::Key_M}) {
        auto* compareKeys = new QShortcut(QKeySequence(keys), this);
        compareKeys->setContext(Qt::WindowShortcut);
        ConnectGuarded(boxes_, this, compareKeys, &QShortcut::activated,
                       [this] { CompareAccounts(); });
    }
    const auto bulkChange = [this] { ChangeManyAccounts(this, ui->accountBar->FindText()); };
    ConnectGuarded(boxes_, this, bulkAction_, &QAction::triggered, bulkChange);
    if (undoAction_ != nullptr) {
        ConnectGuarded(boxes_, this, undoAction_, &QAction::triggered,
                       [this] { ShowReport(true); });
    }
    auto* bulkKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    bulkKeys->setContext(Qt::WindowShortcut);
    ConnectGuarded(boxes_, this, bulkKeys, &QShortcut::activated, bulkChange);
    ConnectGuarded(boxes_, this, profilesButton_, &QPushButton::clicked,
                   [this] { ShowProfiles(); });
    // toggled, not clicked: a change made by code runs the cascade as a click does, and setting
    // a box to the state it already has runs nothing.
    for (const orvanel::editor::ModuleBoxes& module : modules_) {
        if (QCheckBox* access = module.Access()) {
            ConnectGuarded(boxes_, this, access, &QCheckBox::toggled,
                           [this, &module] { ApplyAccessCascade(module); });
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Window events

void EditorWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    activatedSinceShow_ = false;
    // A start-up that could not connect said so once: the window browses, empty, until
    // Atualizar.
    if (dataModule_.connection.NeverOpened()) {
        ui->saveToolBar->hide();
        ui->navigationToolBar->show();
        return;
    }
    Guard([this] { OpenAccounts(); });
}

void EditorWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) activatedSinceShow_ = false;
}

bool EditorWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Message boxes are not forms: the window activates as a form once after it is shown, not
    // again whenever a message box hands the activation back.
    if (event->type() == QEvent::WindowActivate && !activatedSinceShow_ && isVisible()) {
        activatedSinceShow_ = true;
        Guard([this] { SelectFirstPages(); });
    }
    return handled;
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    Guard([this] { CloseAccounts(); });
    event->accept();
}

void EditorWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The title band is aligned to the top of the window.
    ui->titleBand->resize(width(), ui->titleBand->height());
    // The account bar runs along the bottom, also when the window is made taller.
    const int barHeight = ui->accountBar->height();
    ui->accountBar->setGeometry(0, height() - barHeight, width(), barHeight);
}

// ---------------------------------------------------------------------------------------------
// Creation and the launch check

void EditorWindow::OpenEmployeesAndCheckLaunch() {
    // The employee list and the hidden lookup box come before the check; an error opening the
    // list is shown and the launch is still checked.
    if (!dataModule_.connection.NeverOpened()) Guard([this] { employeeList_.Open(); });
    ui->employeeCombo->hide();
    Guard([this] { CheckLaunch(); });
}

void EditorWindow::CheckLaunch() {
    const QString token = FromCodePage(settings_.launchToken);
    // An empty token would let a launch without arguments through.
    if (token.isEmpty() || arguments_.value(1) != token) {
        launchRefused_ = true;
        boxes_.Show(this, {QStringLiteral("ERRO"),
                           QStringLiteral("Este aplicativo só pode ser executado pelos sofwares "
                                          "da Quelvar Sistemas."),
                           BoxIcon::Exclamation});
        return;
    }
    operatorName_ = arguments_.value(2);
    if (operatorName_.isEmpty()) {
        launchRefused_ = true;
        boxes_.Show(this, {QStringLiteral("Erro de Inicialização"),
                           QStringLiteral("Este sistema só pode ser executado através dos "
                                          "aplicativos da QUELVAR SISTEMAS."),
                           BoxIcon::Exclamation});
        return;
    }
    orvanel::desktop::SetExactWindowTitle(
        this, QStringLiteral("Atualizado 10-08-2021 - 19:30  - Nome do Usuario : ") +
                  operatorName_ + QStringLiteral(" - ") +
                  FromCodePage(dataModule_.CompanyName().AsString()));
}

// ---------------------------------------------------------------------------------------------
// Showing, activating and closing

void EditorWindow::OpenAccounts() {
    accountsTable_.Open();
    ui->saveToolBar->hide();
    ui->navigationToolBar->show();
    ShowAccount();
    // After the account is shown: a failure to read the profiles leaves the window usable.
    ReadProfiles();
}

void EditorWindow::SelectFirstPages() {
    ui->mainPages->setCurrentWidget(ui->modulesPage);
    ui->modulePages->setCurrentWidget(ui->modulesSheet1);
}

void EditorWindow::CloseAccounts() {
    // A pending account is dropped without a question.
    accountsTable_.Close();
    employeeList_.Close();
}

// ---------------------------------------------------------------------------------------------
// Browsing

void EditorWindow::FirstAccount() {
    accountsTable_.First();
    ShowAccount();
}

void EditorWindow::PriorAccount() {
    accountsTable_.Prior();
    ShowAccount();
}

void EditorWindow::NextAccount() {
    accountsTable_.Next();
    ShowAccount();
}

void EditorWindow::LastAccount() {
    accountsTable_.Last();
    ShowAccount();
}

// The boxes keep what they showed; the next move reloads them. The employees are read again
// too, so that those other programs added, renamed or deactivated show at once.
void EditorWindow::ReloadAccounts() {
    try {
        // After a start-up that could not connect, the accounts are opened now.
        if (!accountsTable_.Active()) {
            OpenAccounts();
        } else {
            accountsTable_.Refresh();
        }
        employeeList_.Close();
        employeeList_.Open();
        ReadProfiles();
    } catch (const data::DatabaseError& error) {
        data::ThrowWithOutcome(error);
    }
}

void EditorWindow::CloseWindow() { close(); }

void EditorWindow::ShowReport(bool accountHistory) {
    if (Editing() || !accountsTable_.Active()) return;
    std::unique_ptr<orvanel::report::ReportWindow> report;
    {
        // With many accounts the report takes a while to make: "Cancelar" gives it up.
        orvanel::report::WorkProgress progress(
            this, QStringLiteral("Abrindo o relatório de permissões…"), settings_.progressDelay);
        report = MakeReport(progress);
        progress.Finish();
    }
    if (!report) {
        // Cancelled: back to the editor, also where no window manager hands the focus back.
        activateWindow();
        return;
    }
    if (accountHistory && accountsTable_.RecNo() != 0) {
        const int recNo = accountsTable_.RecNo();
        report->ShowHistoryOf(FromCodePage(accountsTable_.ValueAt(recNo, account::kLogin)));
    }
    // Modal: the report shows the accounts as they were when it opened.
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->setWindowModality(Qt::ApplicationModal);
    // Back to the editor when it closes, also where no window manager hands the focus back.
    connect(report.get(), &QDialog::finished, this, [this] { activateWindow(); });
    report.release()->show();
}

std::unique_ptr<orvanel::report::ReportWindow> EditorWindow::MakeReport(
    orvanel::report::WorkProgress& progress) {
    auto model = orvanel::report::ModelOfHeldAccounts(accountsTable_, accounts_.Search(),
                                                      settings_.keys, progress.Callback(0, 3));
    if (progress.Cancelled()) return nullptr;
    orvanel::report::ReportHeading heading{FromCodePage(dataModule_.CompanyName().AsString()),
                                           operatorName_, QDateTime::currentDateTime()};
    auto report = std::make_unique<orvanel::report::ReportWindow>(
        std::move(model), std::move(heading), boxes_, this, progress.Callback(1, 3));
    if (progress.Cancelled()) return nullptr;
    report->progressDelay = settings_.progressDelay;
    if (settings_.keepHistory) {
        report->EnableHistory(
            [this](const orvanel::accounts::HistoryFilter& filter) {
                return orvanel::accounts::ReadHistory(dataModule_.connection, filter);
            },
            EmployeeNames());
        report->EnableUndo([this](unsigned long long change, QWidget* parent) {
            // An undo stores what the history recorded, not what the window's boxes hold.
            completeFromWindow_ = false;
            struct Restore {
                bool& flag;
                ~Restore() { flag = true; }
            } restore{completeFromWindow_};
            return tools_->UndoChange(change, parent);
        });
    }
    report->EnableManyAccounts(
        [this](const std::vector<std::string>& keys, const QString& findText, QWidget* parent) {
            return ChangeManyAccounts(parent, findText, keys);
        },
        [this](const std::string& a, const std::string& b, QWidget* parent) {
            tools_->CompareKeys(a, b, parent);
        });
    // Only where profiles are used: without them the report is as it always was.
    if (!profiles_->Profiles().empty() &&
        !report->EnableProfiles(ProfileFollowing(), progress.Callback(2, 3))) {
        return nullptr;
    }
    return report;
}

std::unordered_map<std::string, std::string> EditorWindow::EmployeeNames() const {
    std::unordered_map<std::string, std::string> names;
    if (!employeeList_.Active()) return names;
    const auto& code = employeeList_.FieldByName(employee::kCode);
    const auto& name = employeeList_.FieldByName(employee::kName);
    for (int recNo = 1; recNo <= employeeList_.RecordCount(); ++recNo) {
        const auto key = employeeList_.HeldValue(recNo, code);
        if (!key) continue;
        names.emplace(
            std::string(*key),
            std::string(employeeList_.HeldValue(recNo, name).value_or(std::string_view())));
    }
    return names;
}

void EditorWindow::DeleteAccount() {
    const QMessageBox::StandardButton answer = boxes_.Show(
        this, {QStringLiteral("Atenção"), QStringLiteral("Deseja excluir este Usuário?"),
               BoxIcon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer == QMessageBox::Yes) {
        const QString login =
            FromCodePage(accountsTable_.FieldByName(account::kLogin).AsString()).trimmed();
        const auto keyColumn = accountsTable_.KeyColumn();
        const std::string key = keyColumn && accountsTable_.RecordCount() > 0
                                    ? accountsTable_.FieldByName(*keyColumn).AsString()
                                    : std::string();
        try {
            accountsTable_.Delete();
        } catch (const data::DatabaseError& error) {
            data::ThrowWithOutcome(error);
        }
        // The account is gone: it follows no profile any more.
        if (!key.empty() && profiles_->ProfileOf(key) != nullptr) {
            profiles_->SetLink(key, std::nullopt);
        }
        ui->accountBar->ShowMessage(QStringLiteral("Conta %1 excluída").arg(login));
    }
    ShowAccount();
}

// ---------------------------------------------------------------------------------------------
// The edit modes

bool EditorWindow::Editing() const {
    const DataSetState state = accountsTable_.State();
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

std::array<QWidget*, 6> EditorWindow::EditPanels() const {
    return {ui->modulesPanel1, ui->modulesPanel2, ui->modulesPanel3,
            ui->modulesPanel4, ui->releasePanel,  ui->loginPanel};
}

void EditorWindow::SetEditPanelsEnabled() {
    const bool enabled = Editing();
    for (QWidget* panel : EditPanels()) panel->setEnabled(enabled);
}

void EditorWindow::CheckAllBoxes() {
    for (QCheckBox* box : formBoxes_) {
        box->setChecked(true);
    }
}

void EditorWindow::ShowEditLayout() {
    ui->actionToolBar->hide();
    ui->saveToolBar->show();
    SetLeft(ui->saveToolBar, kSaveToolBarEditLeft);
    ui->navigationToolBar->hide();
}

void EditorWindow::HideDroppingFocus(QWidget* widget) {
    // A hidden box takes the focus with it; Qt would pass it on to the next widget.
    if (widget->hasFocus()) widget->clearFocus();
    widget->hide();
}

void EditorWindow::AddAccount() {
    // Still browsing here, so the cascades leave every box as it is, only checked.
    CheckAllBoxes();
    if (!Editing()) {
        pendingProfile_.reset();
        accountsTable_.Append();
        SetEditPanelsEnabled();
        MoveFocus(ui->loginEdit);
        ShowEditLayout();
    }
    ui->passwordEdit->clear();
    sector_->SetText(QString());
    HideDroppingFocus(ui->loginEdit);
    if (!employeeList_.Active()) employeeList_.Open();
    ui->employeeCombo->show();
    SetLeft(ui->employeeCombo, kLoginBoxLeft);
    // The employee is what an addition starts with.
    MoveFocus(ui->employeeCombo);
}

void EditorWindow::ChangeAccount() {
    if (!Editing()) {
        pendingProfile_.reset();
        accountsTable_.Edit();  // an insert on a table without rows
        SetEditPanelsEnabled();
        ShowEditLayout();
        MoveFocus(ui->loginEdit);
    }
    ShowAccount();
    // Nothing enables the login box again: the login is not typed but taken from the employee's
    // name when the change is saved.
    ui->loginEdit->setEnabled(false);
    ui->passwordEdit->clear();
    MoveFocus(ui->passwordEdit);
}

void EditorWindow::CancelEdit() {
    if (Editing()) accountsTable_.Cancel();
    pendingProfile_.reset();
    SetEditPanelsEnabled();
    SetLeft(ui->saveToolBar, kSaveToolBarBrowseLeft);
    ui->saveToolBar->hide();
    ui->actionToolBar->show();
    ui->navigationToolBar->show();
    // The employee box belongs to an addition: left shown, a later change could pick another
    // employee in it.
    HideDroppingFocus(ui->employeeCombo);
    SetLeft(ui->employeeCombo, kLoginBoxLeft);
    ui->loginEdit->show();
    if (changedElsewhere_) {
        // The operator is to see the account as the server now holds it: another program's or
        // station's change that refused the save, or what a save of unknown outcome left. A
        // session given up is not opened again for it: the next operation does that.
        changedElsewhere_ = false;
        if (dataModule_.connection.Usable()) {
            try {
                accountsTable_.RefreshCurrent();
            } catch (const data::DatabaseError& error) {
                ShowAccount();
                data::ThrowWithOutcome(error);
            }
        }
    }
    ui->accountBar->ClearFind();
    ShowAccount();
}

// ---------------------------------------------------------------------------------------------
// Loading an account and the access cascade

void EditorWindow::LoadAccountRights() {
    std::size_t i = 0;
    for (const orvanel::rights::Module& module : orvanel::rights::Catalogue()) {
        const std::string stored = accountsTable_.FieldByName(module.column).AsString();
        heldRights_[i++] = orvanel::rights::DecodeColumn(stored, settings_.keys);
    }
}

void EditorWindow::ShowAccount() {
    LoadAccountRights();
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        const orvanel::editor::ModuleBoxes& module = modules_[i];
        int position = 1;
        for (QCheckBox* box : module.Positions()) {
            box->setChecked(orvanel::rights::FlagIsSet(heldRights_[i], position++));
        }
        if (module.Access() != nullptr) ApplyAccessCascade(module);
    }
    // The stored, scrambled value, shown masked.
    ui->passwordEdit->setText(
        FromCodePage(accountsTable_.FieldByName(account::kPassword).AsString()));
    // A change stores the sector the box shows: the account's own unless the operator changes it.
    sector_->SetText(FromCodePage(accountsTable_.FieldByName(account::kSector).AsString()));
    ShowAccountProfile();
}

void EditorWindow::ApplyAccessCascade(const orvanel::editor::ModuleBoxes& module) {
    if (accountsTable_.State() != DataSetState::Insert) return;
    const bool granted = module.Access()->isChecked();
    for (QCheckBox* box : module.Dependents()) box->setEnabled(granted);
    for (QCheckBox* box : module.Dependents()) box->setChecked(granted);
}

void EditorWindow::EnableAllBoxes() {
    for (QCheckBox* box : formBoxes_) box->setEnabled(true);
}

void EditorWindow::CopyAccountRights(int recNo) {
    std::vector<bool> before;
    before.reserve(formBoxes_.size());
    for (const QCheckBox* box : formBoxes_) before.push_back(box->isChecked());
    const bool inserting = accountsTable_.State() == DataSetState::Insert;
    for (const orvanel::editor::ModuleBoxes& module : modules_) {
        const orvanel::data::Field& column = accountsTable_.FieldByName(module.module->column);
        const std::string plain = orvanel::rights::DecodeColumn(
            accountsTable_.HeldValue(recNo, column).value_or(std::string_view()), settings_.keys);
        int position = 1;
        for (QCheckBox* box : module.Positions()) {
            box->setChecked(orvanel::rights::FlagIsSet(plain, position++));
        }
        // As if the operator had set the boxes one by one: while adding, the access box decides
        // whether the others can be set at all, and a refused access leaves them cleared and
        // greyed, whatever the account copied from holds.
        if (inserting && module.Access() != nullptr) {
            const bool granted = module.Access()->isChecked();
            for (QCheckBox* box : module.Dependents()) {
                box->setEnabled(granted);
                if (!granted) box->setChecked(false);
            }
        }
    }
    if (!inserting) EnableAllBoxes();
    int differences = 0;
    for (std::size_t i = 0; i < formBoxes_.size(); ++i) {
        if (formBoxes_[i]->isChecked() != before[i]) ++differences;
    }
    const QString source =
        FromCodePage(
            std::string(accountsTable_.HeldValue(recNo, accountsTable_.FieldByName(account::kLogin))
                            .value_or("")))
            .trimmed();
    ui->accountBar->ShowMessage(
        QStringLiteral("Permissões de %1 copiadas: %2")
            .arg(source, Counted(differences, u"diferença", u"diferenças")));
}

// ---------------------------------------------------------------------------------------------
// Saving and completing the row

void EditorWindow::SaveAccount() {
    try {
        SaveAccountSteps();
    } catch (const data::DatabaseError& error) {
        data::ThrowWithOutcome(error);
    }
}

void EditorWindow::SaveAccountSteps() {
    // A completion that failed on a lost server left the list closed: it opens on its next use.
    if (!employeeList_.Active()) employeeList_.Open();
    const QString employee = ui->employeeCombo->currentText();
    if (employee.isEmpty() && accountsTable_.State() == DataSetState::Edit) {
        // A change keeps the account's employee, who is not in the list of active employees.
        Refuse(QString::fromUtf16(kInactiveEmployee));
        return;
    }
    if (employee.isEmpty()) {
        Refuse(QStringLiteral("Por Favor escolha o Funcionário!"));
        MoveFocus(ui->employeeCombo);
        return;
    }
    if (ui->passwordEdit->text().isEmpty()) {
        Refuse(QStringLiteral("Por Favor preencha a Senha!"));
        MoveFocus(ui->passwordEdit);
        return;
    }
    if (!PasswordReadsBack()) return;
    if (accountsTable_.State() == DataSetState::Insert) {
        // The login stored is the name cut to the column, so that is what must be new. It is
        // read afresh at every save, and only that login: the server narrows the rows down, the
        // exact, case-sensitive comparison is made here.
        const std::string login = ToCodePage(employee).substr(0, LoginSize());
        if (accounts_.LoginHeld(login)) {
            Refuse(QString::fromUtf16(kLoginTaken));
            return;
        }
        checkedLogin_ = login;
    }
    QString saved;
    if (Editing()) {
        const int changed = ChangedFlags();
        const bool adding = accountsTable_.State() == DataSetState::Insert;
        StoreAccountRights();
        const std::string password = ToCodePage(ui->passwordEdit->text());
        accountsTable_.FieldByName(account::kPassword)
            .SetString(orvanel::rights::ScrambleText(password, settings_.keys));
        accountsTable_.FieldByName(account::kPlainPassword).SetString(AsciiUpper(password));
        if (!PostAccount()) return;
        // A name cut to the column may end in a blank.
        saved =
            QStringLiteral("Conta %1 gravada (%2)")
                .arg(FromCodePage(accountsTable_.FieldByName(account::kLogin).AsString()).trimmed(),
                     adding ? Counted(changed, u"permissão concedida", u"permissões concedidas")
                            : Counted(changed, u"permissão alterada", u"permissões alteradas"));
        // Stored from here on: whatever fails now, the window no longer edits.
        try {
            accountsTable_.RefreshQuick(false);
        } catch (const data::DatabaseError& error) {
            LeaveEditMode(saved);
            data::ThrowStoredButNotRefreshed(error);
        }
        try {
            LinkSavedAccount();
        } catch (...) {
            LeaveEditMode(saved);
            throw;
        }
    }
    LeaveEditMode(saved);
}

void EditorWindow::LeaveEditMode(const QString& saved) {
    SetEditPanelsEnabled();
    ui->saveToolBar->hide();
    SetLeft(ui->saveToolBar, kSaveToolBarBrowseLeft);
    ui->actionToolBar->show();
    ui->navigationToolBar->show();
    ui->accountBar->ClearFind();
    ShowAccount();
    if (!saved.isEmpty()) ui->accountBar->ShowMessage(saved);
}

int EditorWindow::ChangedFlags() const {
    // Against the account as it was read; a new account held nothing.
    const bool adding = accountsTable_.State() == DataSetState::Insert;
    int changed = 0;
    for (const orvanel::editor::ModuleBoxes& module : modules_) {
        const orvanel::data::Field& column = accountsTable_.FieldByName(module.module->column);
        const std::string stored =
            adding ? std::string()
                   : orvanel::rights::DecodeColumn(column.OldString(), settings_.keys);
        int position = 1;
        for (const QCheckBox* box : module.Positions()) {
            if (box->isChecked() != orvanel::rights::FlagIsSet(stored, position++)) ++changed;
        }
    }
    return changed;
}

// The suite reads SENHA back through the scrambler, which gives one character per key as
// another: a password holding it would be stored, but no one could log in with it.
bool EditorWindow::PasswordReadsBack() {
    const std::string password = ToCodePage(ui->passwordEdit->text());
    const auto position = orvanel::rights::FirstUnreadableCharacter(password, settings_.keys);
    if (!position) return true;
    const auto code = static_cast<unsigned char>(password[*position]);
    Refuse(QStringLiteral("Nada foi gravado: a senha não pode ter o caractere \"%1\" (código %2). "
                          "Com as chaves desta instalação, ele não seria lido de volta como foi "
                          "digitado e a senha gravada não serviria para entrar. Escolha outra "
                          "senha.")
               .arg(FromCodePage(password.substr(*position, 1)))
               .arg(code));
    MoveFocus(ui->passwordEdit);
    return false;
}

bool EditorWindow::PostAccount() {
    try {
        if (!accountsTable_.Post()) return false;
    } catch (const data::RowChangedError&) {
        // Nothing was written and the edit stays: a refusal like the others, not a failure.
        changedElsewhere_ = true;
        Refuse(QString::fromUtf16(kChangedElsewhere));
        return false;
    } catch (const accounts::LoginTakenError&) {
        // Another window stored the login a moment ago: the operator picks another employee.
        Refuse(QString::fromUtf16(kLoginTaken));
        if (accountsTable_.State() == DataSetState::Insert) {
            HideDroppingFocus(ui->loginEdit);
            ui->employeeCombo->show();
            SetLeft(ui->employeeCombo, kLoginBoxLeft);
        }
        return false;
    } catch (const data::StoredChangeError&) {
        // The account is stored; only what was to go with it failed.
        LeaveEditMode(QString());
        throw;
    } catch (const data::DatabaseError&) {
        changedElsewhere_ = true;
        throw;
    }
    if (accountsTable_.PostFoundStored()) {
        // A save whose answer never came was stored after all: the account is what this one
        // was to store.
        boxes_.Show(this, {QStringLiteral("Orvanel"),
                           QStringLiteral("A conta já estava gravada: a gravação anterior, que "
                                          "ficou sem resposta do servidor, foi concluída. A conta "
                                          "foi gravada."),
                           BoxIcon::Information});
    }
    return true;
}

void EditorWindow::StoreAccountRights() {
    for (const orvanel::editor::ModuleBoxes& module : modules_) {
        std::array<bool, orvanel::rights::kMaxFlags> checked{};
        std::size_t p = 0;
        // Disabled boxes count as they are checked: the cascade only greys them.
        for (const QCheckBox* box : module.Positions()) checked[p++] = box->isChecked();
        accountsTable_.FieldByName(module.module->column)
            .SetString(orvanel::rights::EncodeModule(*module.module, checked, settings_.keys));
    }
}

bool EditorWindow::CompleteBeforePost() {
    if (!completeFromWindow_) return true;
    // A changed account keeps the employee it was stored with, whatever the employee box holds;
    // a new one takes the employee picked. Codes are numbers: "007" and " 7" are employee 7.
    orvanel::data::Field& codeField = accountsTable_.FieldByName(account::kEmployeeCode);
    const long long code =
        accountsTable_.State() == DataSetState::Edit
            ? orvanel::accounts::EmployeeCodeNumber(codeField.OldString()).value_or(0)
            : employeeList_.FieldByName(employee::kCode).AsInteger();
    const std::string digits = std::to_string(code);
    if (digits.size() > codeField.Size()) {
        // Cut to the column, the code would name another employee.
        Refuse(QStringLiteral("O código %1 deste funcionário não cabe no cadastro de senhas. "
                              "Nada foi gravado.")
                   .arg(FromCodePage(digits)));
        return false;
    }
    codeField.SetString(digits);
    try {
        if (!CompleteFromEmployee(digits)) return false;
    } catch (...) {
        // A failed lookup must not leave the list on its one employee, nor closed, for the rest
        // of the run. With the session given up it opens on its next use instead: connecting
        // now would keep the operator waiting a second time before seeing the error.
        accounts_.ListEveryEmployee();
        if (dataModule_.connection.Usable()) {
            try {
                employeeList_.Open();
            } catch (const orvanel::data::DatabaseError&) {
            }
        }
        throw;
    }
    ui->passwordEdit->show();
    ui->loginEdit->show();
    ui->employeeCombo->hide();
    SetLeft(ui->employeeCombo, kLoginBoxLeft);
    return true;
}

bool EditorWindow::CompleteFromEmployee(const std::string& digits) {
    if (!accounts_.ListEmployee(digits)) {
        Refuse(accountsTable_.State() == DataSetState::Edit
                   ? QString::fromUtf16(kInactiveEmployee)
                   : QStringLiteral(
                         "Nome do Funcionario não Encontrado, Cadastre o funcionario antes !!!"));
        accounts_.ReopenEveryEmployee(digits);
        return false;
    }
    const std::string login =
        employeeList_.FieldByName(employee::kName).AsString().substr(0, LoginSize());
    if (LoginHeldElsewhere(login)) {
        Refuse(QString::fromUtf16(kLoginTaken));
        accounts_.ReopenEveryEmployee(digits);
        return false;
    }
    accountsTable_.FieldByName(account::kLogin).SetString(login);
    accountsTable_.FieldByName(account::kNickname)
        .SetString(employeeList_.FieldByName(employee::kNickname).AsString());
    accountsTable_.FieldByName(account::kSector).SetString(ToCodePage(sector_->Text()));
    accountsTable_.FieldByName(account::kPlainPassword)
        .SetString(ToCodePage(ui->passwordEdit->text()));
    accounts_.ReopenEveryEmployee(digits);
    return true;
}

bool EditorWindow::LoginHeldElsewhere(const std::string& login) {
    // The login the row keeps, or the one the save has just found free, needs no second look.
    const bool inserting = accountsTable_.State() == DataSetState::Insert;
    if (login ==
        (inserting ? checkedLogin_ : accountsTable_.FieldByName(account::kLogin).OldString())) {
        return false;
    }
    return accounts_.LoginHeld(login);
}

std::size_t EditorWindow::LoginSize() const {
    return accountsTable_.FieldByName(account::kLogin).Size();
}

void EditorWindow::Refuse(const QString& text) {
    boxes_.Show(this, {QStringLiteral("Atenção"), text, BoxIcon::Exclamation});
}

// ---------------------------------------------------------------------------------------------
// Access profiles

void EditorWindow::BuildPermissionPages(QWidget& holder) {
    InitEditorResources();
    // The whole form is made and only its pages kept: one description of where each box stands.
    QWidget scratch;
    Ui::EditorWindow form;
    form.setupUi(&scratch);
    holder.setStyleSheet(scratch.styleSheet());
    holder.setPalette(scratch.palette());
    holder.setAutoFillBackground(true);
    form.mainPages->setParent(&holder);
    form.mainPages->move(0, 0);
    const QString sans = QStringLiteral("MS Sans Serif");
    for (QWidget* widget : holder.findChildren<QWidget*>()) {
        widget->setFont(WindowsFont(sans, 11, widget->font().bold()));
    }
    for (QWidget* bevel : {form.releaseBevel, form.modulesBevel1, form.modulesBevel2,
                           form.modulesBevel3, form.modulesBevel4}) {
        bevel->lower();
    }
    // The form's panels wait for an edit mode; another window's boxes are always for editing.
    for (QWidget* panel : {form.modulesPanel1, form.modulesPanel2, form.modulesPanel3,
                           form.modulesPanel4, form.releasePanel}) {
        panel->setEnabled(true);
    }
    orvanel::editor::FitCrowdedBoxes(holder.findChildren<QCheckBox*>());
    form.mainPages->setCurrentWidget(form.modulesPage);
    form.modulePages->setCurrentWidget(form.modulesSheet1);
    form.mainPages->show();
}

void EditorWindow::AddProfileControls() {
    // Beside the sector, where the login panel leaves room: the bar has none left at the
    // window's width for them and its messages. Not in the panel, which browsing disables, so
    // that the caption's tool tip always shows.
    profileLabel_ = new QLabel(ui->headerGroup);
    profileLabel_->setObjectName(QStringLiteral("profileLabel"));
    profileLabel_->setGeometry(kProfileLeft, kProfileCaptionTop, kProfileCaptionWidth,
                               kProfileCaptionHeight);
    profileLabel_->raise();
    // One letter for both, and one place: "Perfis…" is there while browsing only, "Aplicar
    // perfil…" while adding or changing only, and every other letter of their captions is taken.
    profilesButton_ = new QPushButton(QStringLiteral("&Perfis…"), ui->headerGroup);
    profilesButton_->setObjectName(QStringLiteral("profilesButton"));
    profilesButton_->setToolTip(
        QStringLiteral("Perfis de acesso: conjuntos de permissões com nome"));
    profilesButton_->setAutoDefault(false);
    profilesButton_->setEnabled(false);
    applyProfileButton_ = new QPushButton(QStringLiteral("Aplicar &perfil…"), ui->headerGroup);
    applyProfileButton_->setObjectName(QStringLiteral("applyProfileButton"));
    applyProfileButton_->setToolTip(
        QStringLiteral("Marca as permissões de um perfil; a conta segue o perfil ao ser salva"));
    applyProfileButton_->setAutoDefault(false);
    applyProfileButton_->setEnabled(false);
    applyProfileButton_->hide();
    auto* menu = new QMenu(applyProfileButton_);
    menu->setObjectName(QStringLiteral("profileMenu"));
    applyProfileButton_->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this] { Guard([this] { FillProfileMenu(); }); });
    for (QPushButton* button : {profilesButton_, applyProfileButton_}) {
        button->setGeometry(kProfileLeft, kProfileButtonTop, kProfileButtonWidth,
                            kProfileButtonHeight);
        button->raise();
    }
}

void EditorWindow::FillProfileMenu() {
    QMenu* menu = applyProfileButton_->menu();
    menu->clear();
    for (const orvanel::accounts::Profile& profile : profiles_->Profiles()) {
        QAction* action = menu->addAction(FromCodePage(profile.name));
        const unsigned long long id = profile.id;
        connect(action, &QAction::triggered, this,
                [this, id] { Guard([this, id] { ApplyProfile(id); }); });
    }
    if (!menu->isEmpty()) menu->addSeparator();
    QAction* none = menu->addAction(QStringLiteral("Nenhum perfil"));
    connect(none, &QAction::triggered, this,
            [this] { Guard([this] { ApplyProfile(std::nullopt); }); });
    // Enter at once takes the first entry, as in a list.
    menu->setActiveAction(menu->actions().constFirst());
}

void EditorWindow::ReadProfiles() {
    profiles_->Read();
    ShowAccountProfile();
}

std::array<std::string, 24> EditorWindow::BoxRights() const {
    std::array<std::string, 24> plain;
    std::size_t m = 0;
    for (const orvanel::editor::ModuleBoxes& module : modules_) {
        for (const QCheckBox* box : module.Positions()) plain[m] += box->isChecked() ? 'S' : 'N';
        ++m;
    }
    return plain;
}

void EditorWindow::SetBoxesTo(const std::array<std::string, 24>& plain) {
    std::size_t m = 0;
    for (const orvanel::editor::ModuleBoxes& module : modules_) {
        // Position 1 first: while adding, the access box's cascade sets the others, which are
        // then set to their own flags, as the operator would set them.
        int position = 1;
        for (QCheckBox* box : module.Positions()) {
            box->setChecked(orvanel::rights::FlagIsSet(plain[m], position++));
        }
        ++m;
    }
}

void EditorWindow::ShowAccountProfile() {
    if (profileLabel_ == nullptr || !profiles_) return;
    const orvanel::accounts::Profile* profile = nullptr;
    std::array<std::string, 24> plain = heldRights_;
    if (pendingProfile_) {
        profile = *pendingProfile_ ? profiles_->Find(**pendingProfile_) : nullptr;
        plain = BoxRights();
    } else if (const auto key = accountsTable_.KeyColumn();
               key && accountsTable_.Active() && accountsTable_.State() != DataSetState::Insert &&
               accountsTable_.RecordCount() > 0) {
        profile = profiles_->ProfileOf(accountsTable_.FieldByName(*key).AsString());
    }
    const auto caption = orvanel::editor::CaptionOf(profile, orvanel::accounts::Normalized(plain));
    profileLabel_->setText(caption.text);
    profileLabel_->setToolTip(caption.toolTip);
}

void EditorWindow::ApplyProfile(std::optional<unsigned long long> profile) {
    if (!Editing()) return;
    if (profile) {
        const orvanel::accounts::Profile* chosen = profiles_->Find(*profile);
        if (chosen == nullptr) return;
        SetBoxesTo(chosen->rights);
    }
    pendingProfile_ = profile;
    ShowAccountProfile();
}

void EditorWindow::LinkSavedAccount() {
    if (!pendingProfile_) return;
    const auto choice = *pendingProfile_;
    pendingProfile_.reset();
    const auto keyColumn = accountsTable_.KeyColumn();
    if (!keyColumn) return;
    const std::string key = accountsTable_.FieldByName(*keyColumn).AsString();
    try {
        profiles_->SetLink(key, choice);
    } catch (const orvanel::data::DatabaseError& error) {
        throw orvanel::data::DatabaseError(
            ToCodePage(QStringLiteral("A conta foi gravada, mas não ficou ligada ao perfil "
                                      "escolhido. Erro do servidor: ")) +
                error.what(),
            error.Code());
    }
}

std::vector<orvanel::accounts::FollowerAccount> EditorWindow::Followers(
    unsigned long long profile) {
    std::vector<orvanel::accounts::FollowerAccount> followers;
    const auto keyColumn = accountsTable_.KeyColumn();
    if (!keyColumn) return followers;
    const auto keys = profiles_->Followers(profile);
    const std::unordered_set<std::string> wanted(keys.begin(), keys.end());
    const orvanel::data::Field& key = accountsTable_.FieldByName(*keyColumn);
    for (int recNo = 1; recNo <= accountsTable_.RecordCount(); ++recNo) {
        const std::string value(accountsTable_.HeldValue(recNo, key).value_or(""));
        if (!wanted.contains(value)) continue;
        orvanel::accounts::FollowerAccount account;
        account.key = value;
        account.login = accountsTable_.ValueAt(recNo, std::string(account::kLogin));
        std::size_t m = 0;
        for (const orvanel::rights::Module& module : orvanel::rights::Catalogue()) {
            account.plain[m++] = orvanel::rights::DecodeColumn(
                accountsTable_.HeldValue(recNo, accountsTable_.FieldByName(module.column))
                    .value_or(""),
                settings_.keys);
        }
        account.read = [this, recNo](std::string_view column) {
            return accountsTable_.HeldValue(recNo, accountsTable_.FieldByName(column));
        };
        followers.push_back(std::move(account));
    }
    return followers;
}

orvanel::accounts::BatchResult EditorWindow::ApplyBatch(
    std::span<const orvanel::accounts::BatchAccount> batch, const std::string& description,
    const std::function<bool(std::size_t, std::size_t)>& progress) {
    orvanel::accounts::AccountBatch apply(
        dataModule_.connection, accountsTable_.TableName(),
        accountsTable_.KeyColumn().value_or(std::string(account::kKey)),
        orvanel::accounts::EditorWrittenColumns(), orvanel::accounts::SecretColumns());
    // The records of a batch are the program's own, as every save's: who and where as Startup
    // names them.
    std::unique_ptr<orvanel::accounts::AccountHistory> history;
    if (settings_.keepHistory) {
        history = std::make_unique<orvanel::accounts::AccountHistory>(
            dataModule_.connection, settings_.keys, ToCodePage(operatorName_),
            ToCodePage(QSysInfo::machineHostName()));
        apply.SetHistory(history.get(), description);
    }
    orvanel::accounts::BatchResult result;
    try {
        result = apply.Apply(batch, progress);
    } catch (const orvanel::accounts::BatchRefusedError&) {
        // Read again, so that applying once more compares with what the accounts now hold.
        accountsTable_.Refresh();
        ShowAccount();
        throw;
    } catch (const data::DatabaseError& error) {
        data::ThrowWithOutcome(error);
    }
    // The accounts changed on the server: the window shows them as they now are.
    try {
        accountsTable_.RefreshQuick(false);
    } catch (const data::DatabaseError& error) {
        ShowAccount();
        data::ThrowStoredButNotRefreshed(error,
                                         ToCodePage(QStringLiteral("As contas foram gravadas")));
    }
    ShowAccount();
    return result;
}

void EditorWindow::ShowProfiles() {
    if (Editing() || !accountsTable_.Active()) return;
    ReadProfiles();
    orvanel::editor::ProfileAccounts accounts{
        [this] { return orvanel::accounts::Normalized(heldRights_); },
        [this](unsigned long long profile) { return Followers(profile); },
        [this](std::span<const orvanel::accounts::BatchAccount> batch,
               const std::string& description,
               const orvanel::accounts::AccountBatch::Progress& progress) {
            return ApplyBatch(batch, description, progress);
        },
        &EditorWindow::BuildPermissionPages};
    orvanel::editor::ProfilesWindow window(*profiles_, std::move(accounts), settings_.keys, boxes_,
                                           this);
    window.exec();
    // Without a window manager nothing gives the editor its keys back once the window is gone.
    activateWindow();
    ReadProfiles();
}

// The profile each held account follows, in the order the report lists the accounts.
orvanel::report::ProfileFollowing EditorWindow::ProfileFollowing() const {
    orvanel::report::ProfileFollowing following;
    following.profiles = profiles_->Profiles();
    std::unordered_map<unsigned long long, std::size_t> index;
    for (std::size_t i = 0; i < following.profiles.size(); ++i) {
        index[following.profiles[i].id] = i;
    }
    const auto keyColumn = accountsTable_.KeyColumn();
    for (int recNo = 1; recNo <= accountsTable_.RecordCount(); ++recNo) {
        const orvanel::accounts::Profile* profile =
            keyColumn ? profiles_->ProfileOf(accountsTable_.ValueAt(recNo, *keyColumn)) : nullptr;
        following.profileOf.push_back(
            profile != nullptr ? std::optional<std::size_t>(index[profile->id]) : std::nullopt);
    }
    return following;
}

}  // namespace orvanel::editor
