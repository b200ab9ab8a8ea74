#include "editor/uPermissoes1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>

#include "data/SetupRecord.h"
#include "data/UDm.h"
#include "desktop/CodePage.h"
#include "desktop/DataBound.h"
#include "desktop/Focus.h"
#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "desktop/MessageBoxes.h"
#include "editor/UpperCaseValidator.h"
#include "rights/Catalogue.h"
#include "ui_uPermissoes1.h"

// The resource initialiser must be called from the global namespace.
static void InitEditorResources() { Q_INIT_RESOURCE(editor); }

using orvanel::data::DataSetState;
using orvanel::data::FieldDef;
using orvanel::data::FieldKind;
using orvanel::desktop::BoxIcon;
using orvanel::desktop::FromCodePage;
using orvanel::desktop::MoveFocus;
using orvanel::desktop::ToCodePage;
using orvanel::desktop::WindowsFont;

namespace {

constexpr int kToolBar2EditLeft = 2;
constexpr int kToolBar2BrowseLeft = 286;
constexpr int kLoginBoxLeft = 5;
constexpr std::size_t kLoginSize = 15;  // USUARIO

std::vector<FieldDef> EmployeeFields() {
    return {{"codigofuncionario", FieldKind::Integer, 0, true},
            {"nomefuncionario", FieldKind::Text, 50},
            {"ativo", FieldKind::Text, 1},
            {"Apelido", FieldKind::Text, 35}};
}

const char* const kEmployeeListSql =
    "Select codigofuncionario,nomefuncionario,ativo,Apelido from Funcionario\r\n"
    "Where ((Ativo ='A') OR (Ativo ='S'))";

void SetLeft(QWidget* widget, int left) { widget->move(left, widget->y()); }

// contrasenha keeps the password in capitals: a to z only, every other character as typed.
std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

TfrmPermissoes1::TfrmPermissoes1(orvanel::data::TDM& dm,
                                 const orvanel::data::InstallationSettings& settings,
                                 QStringList arguments, orvanel::desktop::MessageBoxService& boxes,
                                 QWidget* parent)
    : QWidget(parent),
      MyFuncionario(dm.MyConnection1, EmployeeFields(), kEmployeeListSql),
      tbSetup_i(dm.MyConnection1, "setup_i", orvanel::data::EditorSetupFields()),
      QrySetup(dm.MyConnection1, {{"USUARIO", FieldKind::Text, 15}},
               "SELECT USUARIO FROM setup_i WHERE USUARIO = ?"),
      ui(std::make_unique<Ui::TfrmPermissoes1>()),
      dm_(dm),
      settings_(settings),
      arguments_(std::move(arguments)),
      boxes_(boxes) {
    InitEditorResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ApplyFonts();
    // The bevels fill their panels from behind the group boxes.
    for (QWidget* bevel : {ui->Bevel1, ui->Bevel2, ui->Bevel3, ui->Bevel4, ui->Bevel7}) {
        bevel->lower();
    }
    ui->Edit1->setValidator(new orvanel::editor::UpperCaseValidator(ui->Edit1));
    // A line edit reads the mask character of its style sheet only when its style changes.
    ui->Edit1->ensurePolished();
    QEvent styleChange(QEvent::StyleChange);
    QCoreApplication::sendEvent(ui->Edit1, &styleChange);
    ui->cbb1->setValidator(new orvanel::desktop::CodePageValidator(ui->cbb1));

    modules_ = orvanel::editor::BindCatalogueBoxes(*this);
    const QList<QCheckBox*> boxesOfForm = findChildren<QCheckBox*>();
    formBoxes_.assign(boxesOfForm.begin(), boxesOfForm.end());

    tbSetup_i.SetIndexFieldNames("USUARIO");
    tbSetup_i.AddLookupField("Func", "CODFUN", MyFuncionario, "codigofuncionario",
                             "nomefuncionario", 50);
    tbSetup_i.SetBeforePost([this](orvanel::data::Table&) { return tbSetup_iBeforePost(); });
    // An addition's cascade may disable boxes; once no row is being inserted the panels alone
    // decide again, so that changing another account can still grant or refuse every flag.
    stateListener_ =
        tbSetup_i.AddListener([this](orvanel::data::DataEvent event, const orvanel::data::Field*) {
            if (event == orvanel::data::DataEvent::StateChanged &&
                tbSetup_i.State() != DataSetState::Insert) {
                EnableAllBoxes();
            }
        });

    // The login box's own validator turns letters to upper case; the binding keeps it.
    ui->DBEdit1->setValidator(new orvanel::editor::UpperCaseValidator(ui->DBEdit1));
    loginBinding_ = std::make_unique<orvanel::desktop::DataBoundEdit>(ui->DBEdit1, tbSetup_i,
                                                                      "USUARIO", boxes_);
    employeeBinding_ = std::make_unique<orvanel::desktop::DataBoundLookupCombo>(
        ui->DBLookupComboBox1, tbSetup_i, "Func", MyFuncionario, "nomefuncionario", boxes_);

    ConnectHandlers();
    FormCreate();
}

TfrmPermissoes1::~TfrmPermissoes1() {
    tbSetup_i.RemoveListener(stateListener_);
    employeeBinding_.reset();
    loginBinding_.reset();
}

void TfrmPermissoes1::ApplyFonts() {
    // A form cannot hold pixel heights, and under a style sheet fonts do not pass from a widget
    // to its children: every widget gets its Windows font here, bold where the form says so.
    const QString sans = QStringLiteral("MS Sans Serif");
    setFont(WindowsFont(sans, 11));
    for (QWidget* widget : findChildren<QWidget*>()) {
        widget->setFont(WindowsFont(sans, 11, widget->font().bold()));
    }
    const QFont entryFont = WindowsFont(sans, 13);
    for (QWidget* entry :
         std::initializer_list<QWidget*>{ui->DBEdit1, ui->Edit1, ui->cbb1, ui->DBLookupComboBox1}) {
        entry->setFont(entryFont);
        for (QWidget* inner : entry->findChildren<QWidget*>()) inner->setFont(entryFont);
    }
    ui->Panel7->setFont(WindowsFont(QStringLiteral("Arial"), 21, true));
}

void TfrmPermissoes1::Guard(const std::function<void()>& handler) {
    orvanel::desktop::Guarded(boxes_, this, handler);
}

void TfrmPermissoes1::ConnectHandlers() {
    using orvanel::desktop::ConnectGuarded;
    const std::pair<QToolButton*, void (TfrmPermissoes1::*)()> clicks[] = {
        {ui->ToolButton1, &TfrmPermissoes1::ToolButton1Click},
        {ui->ToolButton2, &TfrmPermissoes1::ToolButton2Click},
        {ui->ToolButton3, &TfrmPermissoes1::ToolButton3Click},
        {ui->ToolButton8, &TfrmPermissoes1::ToolButton8Click},
        {ui->ToolButton10, &TfrmPermissoes1::ToolButton10Click},
        {ui->ToolButton11, &TfrmPermissoes1::ToolButton11Click},
        {ui->ToolButton12, &TfrmPermissoes1::ToolButton12Click},
        {ui->ToolButton13, &TfrmPermissoes1::ToolButton13Click},
        {ui->ToolButton9, &TfrmPermissoes1::ToolButton9Click},
        {ui->ToolButton5, &TfrmPermissoes1::ToolButton5Click},
        {ui->ToolButton4, &TfrmPermissoes1::ToolButton4Click},
    };
    for (const auto& [button, handler] : clicks) {
        ConnectGuarded(boxes_, this, button, &QToolButton::clicked,
                       [this, handler = handler] { (this->*handler)(); });
    }
    // toggled, not clicked: a change made by code runs the cascade as a click does, and setting
    // a box to the state it already has runs nothing.
    for (const orvanel::editor::ModuleBoxes& module : modules_) {
        if (QCheckBox* access = module.Access()) {
            ConnectGuarded(boxes_, this, access, &QCheckBox::toggled,
                           [this, &module] { AccessBoxClick(module); });
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Window events

void TfrmPermissoes1::showEvent(QShowEvent* event) {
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
    Guard([this] { FormShow(); });
}

void TfrmPermissoes1::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) activatedSinceShow_ = false;
}

bool TfrmPermissoes1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Message boxes are not forms: the window activates as a form once after it is shown, not
    // again whenever a message box hands the activation back.
    if (event->type() == QEvent::WindowActivate && !activatedSinceShow_ && isVisible()) {
        activatedSinceShow_ = true;
        Guard([this] { FormActivate(); });
    }
    return handled;
}

void TfrmPermissoes1::closeEvent(QCloseEvent* event) {
    Guard([this] { FormClose(); });
    event->accept();
}

void TfrmPermissoes1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The title band is aligned to the top of the window.
    ui->Panel7->resize(width(), ui->Panel7->height());
}

// ---------------------------------------------------------------------------------------------
// Creation and the launch check

void TfrmPermissoes1::FormCreate() {
    // The employee list and the hidden lookup box come before the check; an error opening the
    // list is shown and the launch is still checked.
    Guard([this] { MyFuncionario.Open(); });
    ui->DBLookupComboBox1->hide();
    Guard([this] { CheckLaunch(); });
}

void TfrmPermissoes1::CheckLaunch() {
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
    LauncherUser.clear();
    LauncherUser = arguments_.value(2);
    if (LauncherUser.isEmpty()) {
        launchRefused_ = true;
        boxes_.Show(this, {QStringLiteral("Erro de Inicialização"),
                           QStringLiteral("Este sistema só pode ser executado através dos "
                                          "aplicativos da QUELVAR SISTEMAS."),
                           BoxIcon::Exclamation});
        return;
    }
    setWindowTitle(QStringLiteral("Atualizado 10-08-2021 - 19:30  - Nome do Usuario : ") +
                   LauncherUser + QStringLiteral(" - ") +
                   FromCodePage(dm_.tbConfiguracaoNome().AsString()));
}

// ---------------------------------------------------------------------------------------------
// Showing, activating and closing

void TfrmPermissoes1::FormShow() {
    tbSetup_i.Open();
    ui->ToolBar2->hide();
    ui->ToolBar3->show();
    ShowRecordRights();
}

void TfrmPermissoes1::FormActivate() {
    ui->PageControl1->setCurrentWidget(ui->pgCadastro);
    ui->PageControl3->setCurrentWidget(ui->TabSheet5);
}

void TfrmPermissoes1::FormClose() {
    // A pending account is dropped without a question.
    tbSetup_i.Close();
    MyFuncionario.Close();
}

// ---------------------------------------------------------------------------------------------
// Browsing

void TfrmPermissoes1::ToolButton10Click() {
    tbSetup_i.First();
    ShowRecordRights();
}

void TfrmPermissoes1::ToolButton11Click() {
    tbSetup_i.Prior();
    ShowRecordRights();
}

void TfrmPermissoes1::ToolButton12Click() {
    tbSetup_i.Next();
    ShowRecordRights();
}

void TfrmPermissoes1::ToolButton13Click() {
    tbSetup_i.Last();
    ShowRecordRights();
}

// The boxes keep what they showed; the next move reloads them.
void TfrmPermissoes1::ToolButton8Click() { tbSetup_i.Refresh(); }

void TfrmPermissoes1::ToolButton9Click() { close(); }

void TfrmPermissoes1::ToolButton3Click() {
    const QMessageBox::StandardButton answer = boxes_.Show(
        this, {QStringLiteral("Atenção"), QStringLiteral("Deseja excluir este Usuário?"),
               BoxIcon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer == QMessageBox::Yes) {
        tbSetup_i.Delete();
    }
    ShowRecordRights();
}

// ---------------------------------------------------------------------------------------------
// The edit modes

bool TfrmPermissoes1::Editing() const {
    const DataSetState state = tbSetup_i.State();
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

void TfrmPermissoes1::Panel() {
    const bool enabled = EditingFlag == 1;
    for (QWidget* panel :
         {static_cast<QWidget*>(ui->Pn1), static_cast<QWidget*>(ui->Pn2),
          static_cast<QWidget*>(ui->Pn3), static_cast<QWidget*>(ui->Pn4),
          static_cast<QWidget*>(ui->PnSenha), static_cast<QWidget*>(ui->PnLogin)}) {
        panel->setEnabled(enabled);
    }
}

void TfrmPermissoes1::CheckAllBoxes() {
    for (QCheckBox* box : formBoxes_) {
        box->setChecked(true);
    }
}

void TfrmPermissoes1::ShowEditLayout() {
    ui->ToolBar4->hide();
    ui->ToolBar2->show();
    SetLeft(ui->ToolBar2, kToolBar2EditLeft);
    ui->ToolBar3->hide();
}

void TfrmPermissoes1::HideDroppingFocus(QWidget* widget) {
    // A hidden box takes the focus with it; Qt would pass it on to the next widget.
    if (widget->hasFocus()) widget->clearFocus();
    widget->hide();
}

void TfrmPermissoes1::ToolButton1Click() {
    // Still browsing here, so the cascades leave every box as it is, only checked.
    CheckAllBoxes();
    if (!Editing()) {
        EditingFlag = 1;
        Panel();
        tbSetup_i.Append();
        MoveFocus(ui->DBEdit1);
        ShowEditLayout();
    }
    ui->Edit1->clear();
    HideDroppingFocus(ui->DBEdit1);
    if (!MyFuncionario.Active()) MyFuncionario.Open();
    ui->DBLookupComboBox1->show();
    SetLeft(ui->DBLookupComboBox1, kLoginBoxLeft);
}

void TfrmPermissoes1::ToolButton2Click() {
    if (!Editing()) {
        EditingFlag = 1;
        Panel();
        tbSetup_i.Edit();  // an insert on a table without rows
        ShowEditLayout();
        MoveFocus(ui->DBEdit1);
    }
    ShowRecordRights();
    // Nothing enables the login box again: a login is never changed.
    ui->DBEdit1->setEnabled(false);
    ui->Edit1->clear();
    MoveFocus(ui->Edit1);
}

void TfrmPermissoes1::ToolButton5Click() {
    if (Editing()) tbSetup_i.Cancel();
    EditingFlag = 0;
    Panel();
    SetLeft(ui->ToolBar2, kToolBar2BrowseLeft);
    ui->ToolBar2->hide();
    ui->ToolBar4->show();
    ui->ToolBar3->show();
    ShowRecordRights();
}

// ---------------------------------------------------------------------------------------------
// Loading an account and the access cascade

void TfrmPermissoes1::LoadRecordRights() {
    std::size_t i = 0;
    for (const orvanel::rights::Module& module : orvanel::rights::Catalogue()) {
        const std::string stored = tbSetup_i.FieldByName(module.column).AsString();
        RecordRights[i++] = orvanel::rights::DecodeColumn(stored, settings_.keys);
    }
}

void TfrmPermissoes1::ShowRecordRights() {
    LoadRecordRights();
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        const orvanel::editor::ModuleBoxes& module = modules_[i];
        int position = 1;
        for (QCheckBox* box : module.Positions()) {
            box->setChecked(orvanel::rights::FlagIsSet(RecordRights[i], position++));
        }
        if (module.Access() != nullptr) AccessBoxClick(module);
    }
    // The stored, scrambled value, shown masked.
    ui->Edit1->setText(FromCodePage(tbSetup_i.FieldByName("SENHA").AsString()));
}

void TfrmPermissoes1::AccessBoxClick(const orvanel::editor::ModuleBoxes& module) {
    if (tbSetup_i.State() != DataSetState::Insert) return;
    const bool granted = module.Access()->isChecked();
    for (QCheckBox* box : module.Dependents()) box->setEnabled(granted);
    for (QCheckBox* box : module.Dependents()) box->setChecked(granted);
}

void TfrmPermissoes1::EnableAllBoxes() {
    for (QCheckBox* box : formBoxes_) box->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Saving and completing the row

void TfrmPermissoes1::ToolButton4Click() {
    const QString employee = ui->DBLookupComboBox1->currentText();
    if (employee.isEmpty()) {
        Refuse(QStringLiteral("Por Favor escolha o Funcionário!"));
        MoveFocus(ui->DBLookupComboBox1);
        return;
    }
    if (ui->Edit1->text().isEmpty()) {
        Refuse(QStringLiteral("Por Favor preencha a Senha!"));
        MoveFocus(ui->Edit1);
        return;
    }
    if (tbSetup_i.State() == DataSetState::Insert) {
        // The login stored is the name cut to the column, so that is what must be new. It is
        // read afresh at every save, and only that login: the server narrows the rows down, the
        // exact, case-sensitive comparison is made here.
        const std::string login = ToCodePage(employee).substr(0, kLoginSize);
        QrySetup.SetParameters({login});
        QrySetup.Open();
        if (QrySetup.Locate("USUARIO", login)) {
            Refuse(
                QStringLiteral("Usuário Já Cadastrado! Por Favor, insira outro nome para Login!"));
            return;
        }
        QrySetup.Close();
    }
    if (Editing()) {
        WriteRecordRights();
        const std::string password = ToCodePage(ui->Edit1->text());
        tbSetup_i.FieldByName("SENHA").SetString(
            orvanel::rights::ScrambleText(password, settings_.keys));
        tbSetup_i.FieldByName("contrasenha").SetString(AsciiUpper(password));
        if (!tbSetup_i.Post()) return;
        tbSetup_i.RefreshQuick(false);
    }
    EditingFlag = 0;
    Panel();
    ui->ToolBar2->hide();
    SetLeft(ui->ToolBar2, kToolBar2BrowseLeft);
    ui->ToolBar4->show();
    ui->ToolBar3->show();
    ShowRecordRights();
}

void TfrmPermissoes1::WriteRecordRights() {
    for (const orvanel::editor::ModuleBoxes& module : modules_) {
        std::array<bool, orvanel::rights::kMaxFlags> checked{};
        std::size_t p = 0;
        // Disabled boxes count as they are checked: the cascade only greys them.
        for (const QCheckBox* box : module.Positions()) checked[p++] = box->isChecked();
        tbSetup_i.FieldByName(module.module->column)
            .SetString(orvanel::rights::EncodeModule(*module.module, checked, settings_.keys));
    }
}

bool TfrmPermissoes1::tbSetup_iBeforePost() {
    // A changed account keeps its own employee; a new one takes the employee picked.
    const long long code = tbSetup_i.State() == DataSetState::Edit
                               ? tbSetup_i.FieldByName("CODFUN").AsInteger()
                               : MyFuncionario.FieldByName("codigofuncionario").AsInteger();
    const std::string digits = std::to_string(code);
    if (digits.size() > tbSetup_i.FieldByName("CODFUN").Size()) {
        // Cut to the column, the code would name another employee.
        Refuse(QStringLiteral("O código %1 deste funcionário não cabe no cadastro de senhas. "
                              "Nada foi gravado.")
                   .arg(FromCodePage(digits)));
        return false;
    }
    tbSetup_i.FieldByName("CODFUN").SetString(digits);
    try {
        if (!CompleteFromEmployee(digits)) return false;
    } catch (...) {
        // A failed lookup must not leave the list on its one employee for the rest of the run.
        MyFuncionario.SetSql(kEmployeeListSql);
        throw;
    }
    ui->Edit1->show();
    ui->DBEdit1->show();
    ui->DBLookupComboBox1->hide();
    SetLeft(ui->DBLookupComboBox1, kLoginBoxLeft);
    return true;
}

bool TfrmPermissoes1::CompleteFromEmployee(const std::string& digits) {
    MyFuncionario.SetSql(
        "SELECT codigofuncionario,nomefuncionario,ativo,apelido FROM Funcionario WHERE "
        "((Ativo =\"S\") or (Ativo =\"A\")) and Codigofuncionario =" +
        digits);
    MyFuncionario.Open();
    if (MyFuncionario.RecordCount() <= 0) {
        Refuse(
            QStringLiteral("Nome do Funcionario não Encontrado, Cadastre o funcionario antes !!!"));
        RestoreEmployeeList(digits);
        return false;
    }
    tbSetup_i.FieldByName("USUARIO").SetString(
        MyFuncionario.FieldByName("nomefuncionario").AsString());
    tbSetup_i.FieldByName("apelido").SetString(MyFuncionario.FieldByName("Apelido").AsString());
    tbSetup_i.FieldByName("setor").SetString(ToCodePage(ui->cbb1->currentText()));
    tbSetup_i.FieldByName("contrasenha").SetString(ToCodePage(ui->Edit1->text()));
    RestoreEmployeeList(digits);
    return true;
}

void TfrmPermissoes1::RestoreEmployeeList(const std::string& code) {
    // Back to every active employee, so that the list and Func serve every account again.
    MyFuncionario.SetSql(kEmployeeListSql);
    MyFuncionario.Open();
    MyFuncionario.Locate("codigofuncionario", code);
}

void TfrmPermissoes1::Refuse(const QString& text) {
    boxes_.Show(this, {QStringLiteral("Atenção"), text, BoxIcon::Exclamation});
}
