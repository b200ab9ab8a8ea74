#include "app/Startup.h"

#include <QApplication>
#include <QFile>
#include <stdexcept>

#include "data/UDm.h"
#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "desktop/MessageBoxes.h"
#include "editor/uPermissoes1.h"
#include "windows/UAguarde.h"
#include "windows/uAcessoNegado.h"

namespace orvanel::app {

namespace {

constexpr int kSettingsFault = 1;

}  // namespace

void InitialiseApplication() {
    QApplication::setApplicationName(QStringLiteral("Orvanel"));
    desktop::InstallFontSubstitutes();
}

QStringList CommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

std::string ProgramConfigDirectory() {
    const QByteArray directory = QFile::encodeName(QCoreApplication::applicationDirPath());
    return data::ConfigDirectory(directory.toStdString() + '/');
}

Startup::Startup(desktop::MessageBoxService& boxes, QStringList arguments,
                 std::string configDirectory)
    : boxes_(boxes),
      arguments_(std::move(arguments)),
      configDirectory_(std::move(configDirectory)) {}

Startup::~Startup() = default;

bool Startup::LoadSettings() {
    return desktop::Guarded(boxes_, nullptr,
                            [this] { settings_ = data::LoadSettings(configDirectory_); });
}

void Startup::CreateObjects() {
    if (!settings_) {
        throw std::logic_error("Startup::CreateObjects: the settings were not loaded");
    }
    CreateInOrder();
}

void Startup::CreateObjects(const data::InstallationSettings& settings) {
    settings_ = settings;
    CreateInOrder();
}

void Startup::CreateInOrder() {
    dm_ = std::make_unique<data::TDM>(*settings_, configDirectory_);
    desktop::Guarded(boxes_, nullptr, [this] { dm_->DataModuleCreate(); });
    // The editor's constructor runs FormCreate, which guards its own steps.
    frmPermissoes1_ = std::make_unique<TfrmPermissoes1>(*dm_, *settings_, arguments_, boxes_);
    frmAguarde_ = std::make_unique<TfrmAguarde>(boxes_);
    // Centred on the main window when shown.
    frmAcessoNegado_ = std::make_unique<TfrmAcessoNegado>(boxes_, frmPermissoes1_.get());
}

int Startup::Run() {
    if (!frmPermissoes1_) {
        throw std::logic_error("Startup::Run: the objects were not created");
    }
    if (frmPermissoes1_->LaunchRefused()) return 0;
    frmPermissoes1_->show();
    // The main form is the active one once shown, also where no window manager hands out focus.
    frmPermissoes1_->activateWindow();
    return QApplication::exec();
}

int RunProgram(desktop::MessageBoxService& boxes, QStringList arguments,
               std::string configDirectory) {
    Startup startup(boxes, std::move(arguments), std::move(configDirectory));
    if (!startup.LoadSettings()) return kSettingsFault;
    startup.CreateObjects();
    return startup.Run();
}

}  // namespace orvanel::app
