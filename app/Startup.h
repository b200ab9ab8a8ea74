// The program's start-up, from the settings to the end of the event loop, as a library so that
// tests run it in-process with message boxes of their own.
#pragma once

#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "data/Settings.h"

class TfrmAcessoNegado;
class TfrmAguarde;
class TfrmPermissoes1;

namespace orvanel::data {
class TDM;
}

namespace orvanel::desktop {
class MessageBoxService;
}

namespace orvanel::app {

// The application's title and the font substitutes, before the first window. The title is the
// application's name: a display name would be appended to every window caption.
void InitialiseApplication();

// The command line as the launchers gave it (argument 1 the token, argument 2 the operator).
QStringList CommandLine(int argc, char** argv);

// Where Admin.ini and Orvanel.ini are: $ORVANEL_CONFIG_DIR, else the executable's directory.
std::string ProgramConfigDirectory();

// Owns the four long-lived objects. They are created in their fixed order and destroyed in the
// reverse order.
class Startup {
  public:
    Startup(desktop::MessageBoxService& boxes, QStringList arguments, std::string configDirectory);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // Reads and checks Orvanel.ini before anything connects. A fault is shown in one box and
    // false returned.
    bool LoadSettings();

    // DM, frmPermissoes1, frmAguarde and frmAcessoNegado, in that order, each created to its end.
    // An error of the data module's creation is shown and start-up goes on.
    void CreateObjects();                                            // with the loaded settings
    void CreateObjects(const data::InstallationSettings& settings);  // with given ones

    // A refused launch has shown its message: 0 at once, the editor never shown and setup_i never
    // read. Otherwise shows the editor and runs the event loop until it is closed.
    int Run();

    data::TDM* DM() const { return dm_.get(); }
    TfrmPermissoes1* frmPermissoes1() const { return frmPermissoes1_.get(); }
    TfrmAguarde* frmAguarde() const { return frmAguarde_.get(); }
    TfrmAcessoNegado* frmAcessoNegado() const { return frmAcessoNegado_.get(); }

  private:
    void CreateInOrder();

    desktop::MessageBoxService& boxes_;
    QStringList arguments_;
    std::string configDirectory_;
    std::optional<data::InstallationSettings> settings_;
    // Declared in creation order: members die in reverse, so frmAcessoNegado, a child of the
    // editor, goes before its parent and the data module after every data set using it.
    std::unique_ptr<data::TDM> dm_;
    std::unique_ptr<TfrmPermissoes1> frmPermissoes1_;
    std::unique_ptr<TfrmAguarde> frmAguarde_;
    std::unique_ptr<TfrmAcessoNegado> frmAcessoNegado_;
};

// The whole start-up as the program runs it; returns the exit code (non-zero only when the
// settings cannot be used).
int RunProgram(desktop::MessageBoxService& boxes, QStringList arguments,
               std::string configDirectory);

}  // namespace orvanel::app
