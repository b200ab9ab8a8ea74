// Program entry: settings first, then the four long-lived objects in their fixed order.
#include <QApplication>
#include <QStringList>

#include "data/Settings.h"
#include "data/UDm.h"
#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "desktop/MessageBoxes.h"
#include "editor/uPermissoes1.h"
#include "windows/UAguarde.h"
#include "windows/uAcessoNegado.h"

namespace {

std::string ExecutableDirectory() {
    return QCoreApplication::applicationDirPath().toStdString() + '/';
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The application's name is its title; a display name would be appended to every caption.
    QApplication::setApplicationName(QStringLiteral("Orvanel"));
    orvanel::desktop::InstallFontSubstitutes();
    orvanel::desktop::QtMessageBoxService boxes;

    const std::string configDirectory = orvanel::data::ConfigDirectory(ExecutableDirectory());
    orvanel::data::InstallationSettings settings;
    bool settingsLoaded = false;
    orvanel::desktop::Guarded(boxes, nullptr, [&] {
        settings = orvanel::data::LoadSettings(configDirectory);
        settingsLoaded = true;
    });
    if (!settingsLoaded) {
        return 1;
    }

    orvanel::data::TDM DM(settings, configDirectory);
    orvanel::desktop::Guarded(boxes, nullptr, [&] { DM.DataModuleCreate(); });

    TfrmPermissoes1 frmPermissoes1(DM, settings, QApplication::arguments(), boxes);
    TfrmAguarde frmAguarde(boxes);
    TfrmAcessoNegado frmAcessoNegado(boxes, &frmPermissoes1);

    // A refused launch has shown its message; the editor is never shown and setup_i never read.
    if (frmPermissoes1.LaunchRefused()) {
        return 0;
    }
    frmPermissoes1.show();
    QApplication::exec();
    return 0;
}
