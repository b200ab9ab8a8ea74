#include "app/Startup.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QTimer>
#include <QTranslator>
#include <stdexcept>

#include "accounts/AccountHistory.h"
#include "accounts/HeldAccounts.h"
#include "data/DataModule.h"
#include "desktop/CodePage.h"
#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "desktop/MessageBoxes.h"
#include "desktop/ScreenCursor.h"
#include "editor/EditorWindow.h"
#include "windows/AccessDeniedWindow.h"
#include "windows/WaitWindow.h"

namespace orvanel::app {

namespace {

constexpr int kSettingsFault = 1;

QtMessageHandler previousHandler = nullptr;

void DropPlatformNotices(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1StringView("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

// Off unless QT_LOGGING_RULES switches it on ("orvanel.startup.info=true"): the start-up
// benchmark reads it to tell when the operator first sees an account.
Q_LOGGING_CATEGORY(startupLog, "orvanel.startup", QtWarningMsg)

// Logs once that the main window's first paint is done. The paint is handed to the screen in the
// same pass as the paint event, so the zero timer fires after both.
class FirstPaintLog : public QObject {
  public:
    explicit FirstPaintLog(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, this, [] { qCInfo(startupLog, "first account painted"); });
        }
        return false;
    }

  private:
    QWidget* window_;
};

}  // namespace

void QuietenPlatformNotices() {
    QtMessageHandler previous = qInstallMessageHandler(DropPlatformNotices);
    if (previous != DropPlatformNotices) previousHandler = previous;
}

void InitialiseApplication() {
    QApplication::setApplicationName(QStringLiteral("Orvanel"));
    desktop::InstallFontSubstitutes();
    // Qt's own dialogs (saving a file, the print preview) speak Portuguese like the rest.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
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
        throw std::logic_error(desktop::ToCodePage(
            QStringLiteral("Startup::CreateObjects: as configurações não foram lidas")));
    }
    CreateInOrder();
}

void Startup::CreateObjects(const data::InstallationSettings& settings) {
    settings_ = settings;
    CreateInOrder();
}

void Startup::CreateInOrder() {
    dataModule_ = std::make_unique<data::DataModule>(*settings_, configDirectory_);
    desktop::ShowWaitCursorWhileBusy(dataModule_->connection);
    desktop::Guarded(boxes_, nullptr, [this] { dataModule_->OpenDatabase(); });
    // The editor's constructor runs OpenEmployeesAndCheckLaunch, which guards its own steps.
    accounts_ = std::make_unique<accounts::HeldAccounts>(dataModule_->connection);
    editor_ = std::make_unique<editor::EditorWindow>(*dataModule_, *accounts_, *settings_,
                                                     arguments_, boxes_);
    StartHistory();
    waitWindow_ = std::make_unique<windows::WaitWindow>(boxes_);
    // Centred on the main window when shown.
    accessDeniedWindow_ = std::make_unique<windows::AccessDeniedWindow>(boxes_, editor_.get());
}

// A refused launch touches nothing. The tables are made now when the database is there; when
// they cannot be, the message is shown and every save tries again and, failing, stores nothing.
void Startup::StartHistory() {
    if (!settings_->keepHistory || editor_->LaunchRefused()) return;
    history_ = std::make_unique<accounts::AccountHistory>(
        dataModule_->connection, settings_->keys, desktop::ToCodePage(arguments_.value(2)),
        desktop::ToCodePage(QSysInfo::machineHostName()));
    if (dataModule_->connection.Connected()) {
        desktop::Guarded(boxes_, nullptr, [this] { history_->Prepare(); });
    }
    history_->Attach(accounts_->Table());
}

int Startup::Run() {
    if (!editor_) {
        throw std::logic_error(
            desktop::ToCodePage(QStringLiteral("Startup::Run: os objetos não foram criados")));
    }
    if (editor_->LaunchRefused()) return 0;
    if (startupLog().isInfoEnabled()) new FirstPaintLog(editor_.get());
    editor_->show();
    // The main form is the active one once shown, also where no window manager hands out focus.
    editor_->activateWindow();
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
