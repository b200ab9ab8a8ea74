// The editor window, the program's main window: one account of setup_i at a time as 103 check
// boxes, with browsing, adding, changing and deleting accounts.
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/DataSet.h"
#include "data/Settings.h"
#include "editor/CatalogueBoxes.h"

namespace Ui {
class TfrmPermissoes1;
}

namespace orvanel::data {
class TDM;
}

namespace orvanel::desktop {
class MessageBoxService;
class DataBoundEdit;
class DataBoundLookupCombo;
}  // namespace orvanel::desktop

class TfrmPermissoes1 : public QWidget {
    Q_OBJECT

  public:
    // Builds the window from its form, binds the check boxes to the catalogue (throws
    // std::logic_error when they do not match) and runs FormCreate. arguments are the command
    // line as argv has it: arguments.value(1) is the launch token, arguments.value(2) the operator.
    TfrmPermissoes1(orvanel::data::TDM& dm, const orvanel::data::InstallationSettings& settings,
                    QStringList arguments, orvanel::desktop::MessageBoxService& boxes,
                    QWidget* parent = nullptr);
    ~TfrmPermissoes1() override;

    // True when FormCreate refused the launch; the program then ends without showing the window.
    bool LaunchRefused() const { return launchRefused_; }

    // Event handlers and routines of the window, under the system's names. The handlers the
    // widgets and events call run inside the handler guard.
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void ToolButton1Click();   // Incluir
    void ToolButton2Click();   // Altera
    void ToolButton3Click();   // Excluir
    void ToolButton4Click();   // Salvar
    void ToolButton5Click();   // Cancelar
    void ToolButton8Click();   // Atualizar
    void ToolButton9Click();   // Fechar
    void ToolButton10Click();  // Primeiro
    void ToolButton11Click();  // Anterior
    void ToolButton12Click();  // Proximo
    void ToolButton13Click();  // Ultimo
    void Panel();
    void CheckAllBoxes();
    void LoadRecordRights();
    void ShowRecordRights();
    // The access cascade of one module, the click handler of its access box.
    void AccessBoxClick(const orvanel::editor::ModuleBoxes& module);
    // The before-post completion of tbSetup_i; false abandons the post.
    bool tbSetup_iBeforePost();

    // The window's data components and unit state, public as a form's components are. The
    // employee query comes first: the table's lookup field refers to it.
    orvanel::data::Query MyFuncionario;
    orvanel::data::Table tbSetup_i;
    orvanel::data::Query QrySetup;
    std::uint8_t EditingFlag = 0;              // 1 while an account is added or changed
    std::array<std::string, 24> RecordRights;  // plain permission strings, catalogue order
    QString LauncherUser;

    // The catalogue's boxes of this window, in catalogue order.
    const std::vector<orvanel::editor::ModuleBoxes>& CatalogueBoxes() const { return modules_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    bool Editing() const;
    void ShowEditLayout();
    void CheckLaunch();
    void ApplyFonts();
    void ConnectHandlers();
    void EnableAllBoxes();
    void HideDroppingFocus(QWidget* widget);
    void WriteRecordRights();
    // The employee's lookup and the columns it fills; false when no active employee has the code.
    bool CompleteFromEmployee(const std::string& digits);
    void RestoreEmployeeList(const std::string& code);
    void Refuse(const QString& text);
    void Guard(const std::function<void()>& handler);

    std::unique_ptr<Ui::TfrmPermissoes1> ui;
    orvanel::data::TDM& dm_;
    orvanel::data::InstallationSettings settings_;
    QStringList arguments_;
    orvanel::desktop::MessageBoxService& boxes_;
    std::vector<orvanel::editor::ModuleBoxes> modules_;
    std::vector<QCheckBox*> formBoxes_;  // every check box, in the order of the form
    std::unique_ptr<orvanel::desktop::DataBoundEdit> loginBinding_;
    std::unique_ptr<orvanel::desktop::DataBoundLookupCombo> employeeBinding_;
    int stateListener_ = -1;
    bool launchRefused_ = false;
    bool placed_ = false;
    bool activatedSinceShow_ = false;
};
