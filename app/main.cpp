// Program entry: the application object, the program's message boxes, and the start-up.
#include <QApplication>

#include "app/CrashDumps.h"
#include "app/Startup.h"
#include "desktop/MessageBoxes.h"

int main(int argc, char** argv) {
    orvanel::app::ForbidCrashDumps();
    // The command line belongs to the launchers: Qt sees only the program's name, so that no
    // argument (an operator called "-reverse", an extra "-platform x") is taken as its option.
    const QStringList arguments = orvanel::app::CommandLine(argc, argv);
    int qtArgc = argc > 0 ? 1 : 0;
    orvanel::app::QuietenPlatformNotices();
    QApplication application(qtArgc, argv);
    orvanel::app::InitialiseApplication();
    orvanel::desktop::QtMessageBoxService boxes;
    return orvanel::app::RunProgram(boxes, arguments, orvanel::app::ProgramConfigDirectory());
}
