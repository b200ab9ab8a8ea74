// The program's start-up run in-process on the private server: the launch check and its two
// messages, the caption, the creation order, the data module's errors and the settings faults that
// end the program before it connects.
#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountHistory.h"
#include "accounts/HeldAccounts.h"
#include "app/CrashDumps.h"
#include "app/Startup.h"
#include "data/DataModule.h"
#include "editor/EditorWindow.h"
#include "tests/support/Ports.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/TestDatabase.h"
#include "windows/AccessDeniedWindow.h"
#include "windows/WaitWindow.h"

using orvanel::app::Startup;
using orvanel::desktop::BoxIcon;
using orvanel::desktop::MessageBox;
using orvanel::desktop::MessageBoxService;
using orvanel::editor::EditorWindow;
using orvanel::test::ScriptedMessageBoxes;
using orvanel::test::TestDatabase;

namespace {

enum class Fault { ServerUnreachable, DatabaseMissing, ConfiguracaoMissing };

const char* const kToken = "QvLaunch021";
const char* const kCompany = "Padaria S\xe3o Jo\xe3o";  // as configuracao holds it (latin1)
constexpr int kWatchdogExit = 99;
constexpr int kWatchdogMs = 30000;

QString CaptionFor(const QString& launcher, const QString& company) {
    return QStringLiteral("Atualizado 10-08-2021 - 19:30  - Nome do Usuario : ") + launcher +
           QStringLiteral(" - ") + company;
}

QString TokenRefusal() {
    return QStringLiteral(
        "Este aplicativo só pode ser executado pelos sofwares da Quelvar Sistemas.");
}

QString OperatorRefusal() {
    return QStringLiteral(
        "Este sistema só pode ser executado através dos aplicativos da QUELVAR SISTEMAS.");
}

using orvanel::test::ClosedPort;

// What the client library itself says when nothing answers on the port.
QString UnreachableMessage(unsigned port) {
    MYSQL* mysql = mysql_init(nullptr);
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    QString message;
    if (mysql_real_connect(mysql, "127.0.0.1", "root", "", nullptr, port, nullptr, 0) == nullptr) {
        message = QString::fromLatin1(mysql_error(mysql));
    }
    mysql_close(mysql);
    return message;
}

// Admin.ini and Orvanel.ini of one installation, in a directory of their own.
class Installation {
  public:
    using Settings = std::map<std::string, std::optional<std::string>>;  // nullopt: no line

    Installation() { QVERIFY(dir_.isValid()); }

    std::string Directory() const { return dir_.path().toStdString() + '/'; }

    void WriteAdmin(unsigned port, const std::string& database) {
        Write(QStringLiteral("Admin.ini"), "[LOCAL]\r\nPORTA=" + std::to_string(port) +
                                               "\r\nSERVIDOR=127.0.0.1\r\nBANCO=" + database +
                                               "\r\n");
    }

    // The installation's settings for the test server, with the given keys changed or left out.
    void WriteSettings(const Settings& changes = {}) {
        Settings settings = DefaultSettings();
        for (const auto& [key, value] : changes) settings[key] = value;
        std::string text = "[ORVANEL]\r\n";
        for (const auto& [key, value] : settings) {
            if (value) text += key + '=' + *value + "\r\n";
        }
        Write(QStringLiteral("Orvanel.ini"), text);
    }

    static Settings DefaultSettings() {
        const auto& server = orvanel::test::Server();
        return {{"DB_USUARIO", server.user},
                {"DB_SENHA", server.password},
                {"TOKEN", kToken},
                {"CHAVE_GLOBAL", "27/45"},
                {"CHAVE_FLAG", "K"}};
    }

    static orvanel::data::InstallationSettings Loaded(std::string token) {
        const auto& server = orvanel::test::Server();
        return {server.user, server.password, std::move(token), {"27/45", "K"}};
    }

  private:
    void Write(const QString& name, const std::string& text) {
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    QTemporaryDir dir_;
};

// Counts how often an editor window is shown, whoever shows it.
class EditorShowCounter : public QObject {
  public:
    EditorShowCounter() { qApp->installEventFilter(this); }
    ~EditorShowCounter() override { qApp->removeEventFilter(this); }
    int Count() const { return count_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<EditorWindow*>(watched) != nullptr) {
            ++count_;
        }
        return false;
    }

  private:
    int count_ = 0;
};

// While the event loop runs: once the editor is on screen, notes its caption and closes it as
// the user would. A watchdog ends a loop that would not end by itself.
class CloseWhenShown {
  public:
    CloseWhenShown() {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* editor = qobject_cast<EditorWindow*>(widget);
                if (editor != nullptr && editor->isVisible() && !closed_) {
                    closed_ = true;
                    caption_ = editor->windowTitle();
                    editor->close();
                }
            }
        });
        poll_.start();
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [] { QApplication::exit(kWatchdogExit); });
        watchdog_.start(kWatchdogMs);
    }
    bool Closed() const { return closed_; }
    const QString& Caption() const { return caption_; }

  private:
    QTimer poll_;
    QTimer watchdog_;
    bool closed_ = false;
    QString caption_;
};

// Notes, at each box, which of the four long-lived objects existed, then lets the script answer.
class WatchingBoxes final : public MessageBoxService {
  public:
    explicit WatchingBoxes(ScriptedMessageBoxes& script) : script_(script) {}
    void Watch(const Startup& startup) { startup_ = &startup; }
    const QStringList& Existing() const { return existing_; }

    QMessageBox::StandardButton Show(QWidget* parent, const MessageBox& box) override {
        existing_.append(ExistingObjects());
        return script_.Show(parent, box);
    }

    QString ExistingObjects() const {
        QStringList names;
        if (startup_->Data() != nullptr) names.append(QStringLiteral("Data"));
        if (startup_->Editor() != nullptr) names.append(QStringLiteral("Editor"));
        if (startup_->WaitBanner() != nullptr) names.append(QStringLiteral("WaitBanner"));
        if (startup_->AccessDenied() != nullptr) {
            names.append(QStringLiteral("AccessDenied"));
        }
        return names.join(QLatin1Char(' '));
    }

  private:
    ScriptedMessageBoxes& script_;
    const Startup* startup_ = nullptr;
    QStringList existing_;
};

QStringList WithProgram(QStringList arguments) {
    arguments.prepend(QStringLiteral("Orvanel"));
    return arguments;
}

void ExpectOneLaunchRefusal(const ScriptedMessageBoxes& boxes, const QString& title,
                            const QString& text) {
    QCOMPARE(boxes.Shown().size(), std::size_t{1});
    const MessageBox& box = boxes.Shown().front();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QVERIFY(box.icon == BoxIcon::Exclamation);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void ExpectErrorBoxes(const ScriptedMessageBoxes& boxes, const QStringList& texts) {
    QStringList shown;
    for (const MessageBox& box : boxes.Shown()) {
        shown.append(box.text);
        QCOMPARE(box.title, QStringLiteral("Orvanel"));
        QVERIFY(box.icon == BoxIcon::Stop);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QCOMPARE(shown, texts);
}

}  // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Installation::Settings)
Q_DECLARE_METATYPE(std::optional<std::string>)

class AppTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase();
    void init();
    void titleAndFonts();
    void launch_data();
    void launch();
    void companyName_data();
    void companyName();
    void startupErrors_data();
    void startupErrors();
    void creationOrder_data();
    void creationOrder();
    void emptyTokenRefusesEveryLaunch_data();
    void emptyTokenRefusesEveryLaunch();
    void settingsFaults_data();
    void settingsFaults();
    void historySetting_data();
    void historySetting();
    void historyTablesRefused();
    void firstPaintLogged();
    // Last: it leaves this process without core files.
    void crashDumpsForbidden();

  private:
    ScriptedMessageBoxes boxes_;
};

void AppTest::initTestCase() { orvanel::app::InitialiseApplication(); }

void AppTest::init() { boxes_.Clear(); }

void AppTest::titleAndFonts() {
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Orvanel"));
    // Qt keeps family names in lower case.
    QCOMPARE(QFont::substitute(QStringLiteral("MS Sans Serif")), QStringLiteral("liberation sans"));
    QCOMPARE(QFont::substitute(QStringLiteral("Arial")), QStringLiteral("liberation sans"));
}

void AppTest::launch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusalTitle");  // empty: accepted
    QTest::addColumn<QString>("refusalText");
    QTest::addColumn<QString>("launcher");

    const QString token = QString::fromLatin1(kToken);
    const QString wrongToken = QStringLiteral("ERRO");
    const QString wrongOperator = QStringLiteral("Erro de Inicialização");
    QTest::newRow("no arguments") << QStringList{} << wrongToken << TokenRefusal() << QString();
    QTest::newRow("token in lower case") << QStringList{token.toLower(), QStringLiteral("MARIA")}
                                         << wrongToken << TokenRefusal() << QString();
    QTest::newRow("token in upper case") << QStringList{token.toUpper(), QStringLiteral("MARIA")}
                                         << wrongToken << TokenRefusal() << QString();
    QTest::newRow("token with a blank after it")
        << QStringList{token + QLatin1Char(' '), QStringLiteral("MARIA")} << wrongToken
        << TokenRefusal() << QString();
    QTest::newRow("token with a blank before it")
        << QStringList{QLatin1Char(' ') + token, QStringLiteral("MARIA")} << wrongToken
        << TokenRefusal() << QString();
    QTest::newRow("operator in place of the token")
        << QStringList{QStringLiteral("MARIA"), token} << wrongToken << TokenRefusal() << QString();
    QTest::newRow("token without an operator")
        << QStringList{token} << wrongOperator << OperatorRefusal() << QString();
    QTest::newRow("token with an empty operator")
        << QStringList{token, QString()} << wrongOperator << OperatorRefusal() << QString();
    QTest::newRow("operator of blanks") << QStringList{token, QStringLiteral("   ")} << QString()
                                        << QString() << QStringLiteral("   ");
    QTest::newRow("operator shown unchanged")
        << QStringList{token, QStringLiteral("joão d'ávila")} << QString() << QString()
        << QStringLiteral("joão d'ávila");
    QTest::newRow("extra arguments ignored")
        << QStringList{token, QStringLiteral("MARIA"), QString(), QStringLiteral("-platform"),
                       token}
        << QString() << QString() << QStringLiteral("MARIA");
}

void AppTest::launch() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusalTitle);
    QFETCH(QString, refusalText);
    QFETCH(QString, launcher);
    const bool refused = !refusalTitle.isEmpty();

    TestDatabase db;
    db.Exec(std::string("INSERT INTO configuracao (Nome) VALUES ('") + kCompany + "')");
    // A refused launch must not read the accounts: without the table, reading it would raise an
    // error box that nobody expects.
    if (refused) db.Exec("DROP TABLE setup_i");
    Installation installation;
    installation.WriteAdmin(orvanel::test::Server().port, db.Name());
    installation.WriteSettings();

    if (refused) boxes_.Expect(QMessageBox::Ok);
    EditorShowCounter shows;
    CloseWhenShown closer;
    const int exitCode =
        orvanel::app::RunProgram(boxes_, WithProgram(arguments), installation.Directory());

    QCOMPARE(exitCode, 0);
    QCOMPARE(boxes_.Pending(), 0);
    if (refused) {
        ExpectOneLaunchRefusal(boxes_, refusalTitle, refusalText);
        QCOMPARE(shows.Count(), 0);
    } else {
        QVERIFY(boxes_.Shown().empty());
        QCOMPARE(shows.Count(), 1);
        QVERIFY(closer.Closed());
        QCOMPARE(closer.Caption(), CaptionFor(launcher, QStringLiteral("Padaria São João")));
    }
}

void AppTest::companyName_data() {
    QTest::addColumn<QStringList>("names");  // rows of configuracao, in order
    QTest::addColumn<QString>("company");

    QTest::newRow("one row") << QStringList{QString::fromLatin1(kCompany)}
                             << QStringLiteral("Padaria São João");
    QTest::newRow("first of two rows")
        << QStringList{QStringLiteral("Mercado Bom Preço"), QStringLiteral("Filial Centro")}
        << QStringLiteral("Mercado Bom Preço");
    QTest::newRow("configuracao without rows") << QStringList{} << QString();
}

void AppTest::companyName() {
    QFETCH(QStringList, names);
    QFETCH(QString, company);

    TestDatabase db;
    for (const QString& name : names) {
        const QByteArray bytes = name.toLatin1();
        db.Exec("INSERT INTO configuracao (Nome) VALUES ('" + bytes.toStdString() + "')");
    }
    Installation installation;
    installation.WriteAdmin(orvanel::test::Server().port, db.Name());
    installation.WriteSettings();

    CloseWhenShown closer;
    const QStringList arguments{QString::fromLatin1(kToken), QStringLiteral("GERENTE")};
    QCOMPARE(orvanel::app::RunProgram(boxes_, WithProgram(arguments), installation.Directory()), 0);
    QVERIFY(boxes_.Shown().empty());
    QVERIFY(closer.Closed());
    QCOMPARE(closer.Caption(), CaptionFor(QStringLiteral("GERENTE"), company));
}

void AppTest::startupErrors_data() {
    QTest::addColumn<Fault>("fault");
    // {message}: what the client says for the fault; {database}: the test database's name.
    QTest::addColumn<QStringList>("errorBoxes");

    // One attempt and one box: neither the employee list at creation nor the accounts when the
    // window is shown connect again. The box says first, in Portuguese, what failed, then the
    // client's text and where the address came from ({where}); it ends with a digit or letter,
    // so its full stop is added.
    QTest::newRow("server unreachable")
        << Fault::ServerUnreachable << QStringList{QStringLiteral("{failed}{message}{where}.")};
    QTest::newRow("database missing")
        << Fault::DatabaseMissing
        << QStringList{QStringLiteral("{failed}Unknown database '{database}_none'{where}.")};
    // A message ending in a letter gets its full stop; the connection itself works.
    QTest::newRow("configuracao missing")
        << Fault::ConfiguracaoMissing
        << QStringList{QStringLiteral("Table '{database}.configuracao' doesn't exist.")};
}

void AppTest::startupErrors() {
    QFETCH(Fault, fault);
    QFETCH(QStringList, errorBoxes);

    TestDatabase db;
    Installation installation;
    installation.WriteSettings();
    unsigned port = orvanel::test::Server().port;
    std::string database = db.Name();
    QString message;
    switch (fault) {
        case Fault::ServerUnreachable:
            port = ClosedPort();
            message = UnreachableMessage(port);
            QVERIFY(!message.isEmpty());
            break;
        case Fault::DatabaseMissing:
            database += "_none";
            break;
        case Fault::ConfiguracaoMissing:
            db.Exec("DROP TABLE configuracao");
            break;
    }
    installation.WriteAdmin(port, database);
    const QString where =
        QStringLiteral(u"\nEndereço lido de %1Admin.ini: servidor 127.0.0.1, porta %2, banco %3")
            .arg(QString::fromStdString(installation.Directory()))
            .arg(port)
            .arg(QString::fromStdString(database));
    for (QString& text : errorBoxes) {
        text.replace(QStringLiteral("{failed}"),
                     QStringLiteral(u"Não foi possível conectar ao servidor do banco de dados: "
                                    u"nada foi lido nem gravado.\n"))
            .replace(QStringLiteral("{message}"), message)
            .replace(QStringLiteral("{where}"), where)
            .replace(QStringLiteral("{database}"), QString::fromStdString(db.Name()));
        boxes_.Expect(QMessageBox::Ok);
    }

    CloseWhenShown closer;
    const QStringList arguments{QString::fromLatin1(kToken), QStringLiteral("MARIA")};
    QCOMPARE(orvanel::app::RunProgram(boxes_, WithProgram(arguments), installation.Directory()), 0);
    ExpectErrorBoxes(boxes_, errorBoxes);
    // Shown all the same, without a company name.
    QVERIFY(closer.Closed());
    QCOMPARE(closer.Caption(), CaptionFor(QStringLiteral("MARIA"), QString()));
}

void AppTest::creationOrder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("boxTitles");
    QTest::addColumn<QStringList>("existingAtEachBox");

    const QString dm = QStringLiteral("Data");
    // The data module's box comes while it is created, the launch check's while the editor is,
    // before the two other windows exist. A connection that failed once is not tried again at
    // start-up: neither the employee list nor the accounts add a box.
    QTest::newRow("refused") << QStringList{}
                             << QStringList{QStringLiteral("Orvanel"), QStringLiteral("ERRO")}
                             << QStringList{dm, dm};
    QTest::newRow("accepted") << QStringList{QString::fromLatin1(kToken), QStringLiteral("MARIA")}
                              << QStringList{QStringLiteral("Orvanel")} << QStringList{dm};
}

void AppTest::creationOrder() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, boxTitles);
    QFETCH(QStringList, existingAtEachBox);

    Installation installation;
    installation.WriteSettings();
    installation.WriteAdmin(ClosedPort(), "orvanel");
    for (qsizetype i = 0; i < boxTitles.size(); ++i) boxes_.Expect(QMessageBox::Ok);

    WatchingBoxes watching(boxes_);
    Startup startup(watching, WithProgram(arguments), installation.Directory());
    watching.Watch(startup);
    QVERIFY(startup.LoadSettings());
    startup.CreateObjects();

    QCOMPARE(watching.ExistingObjects(), QStringLiteral("Data Editor WaitBanner AccessDenied"));
    EditorWindow* editor = startup.Editor();
    // OpenEmployeesAndCheckLaunch ran to its end past the failed opening: the lookup box is hidden.
    auto* lookup = editor->findChild<QWidget*>(QStringLiteral("employeeCombo"));
    QVERIFY(lookup != nullptr);
    QVERIFY(lookup->isHidden());
    // The access-denied window is centred on the main window, which existed before it.
    QCOMPARE(startup.AccessDenied()->parentWidget(), editor);
    QVERIFY(startup.WaitBanner()->isHidden());
    QVERIFY(startup.AccessDenied()->isHidden());
    QVERIFY(editor->isHidden());

    CloseWhenShown closer;
    QCOMPARE(startup.Run(), 0);
    QCOMPARE(boxes_.Pending(), 0);
    if (!editor->LaunchRefused()) {
        // Shown browsing, without accounts: the edit mode's tool bar is not over the browsing one.
        QVERIFY(editor->findChild<QWidget*>(QStringLiteral("saveToolBar"))->isHidden());
        QVERIFY(!editor->findChild<QWidget*>(QStringLiteral("navigationToolBar"))->isHidden());
    }
    QStringList titles;
    for (const MessageBox& box : boxes_.Shown()) titles.append(box.title);
    QCOMPARE(titles, boxTitles);
    QCOMPARE(watching.Existing(), existingAtEachBox);
    QCOMPARE(closer.Closed(), !editor->LaunchRefused());
    QVERIFY(startup.WaitBanner()->isHidden());
    QVERIFY(startup.AccessDenied()->isHidden());
}

void AppTest::emptyTokenRefusesEveryLaunch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("empty token argument") << QStringList{QString(), QStringLiteral("MARIA")};
}

void AppTest::emptyTokenRefusesEveryLaunch() {
    QFETCH(QStringList, arguments);

    TestDatabase db;
    db.Exec("DROP TABLE setup_i");
    Installation installation;
    installation.WriteAdmin(orvanel::test::Server().port, db.Name());

    boxes_.Expect(QMessageBox::Ok);
    EditorShowCounter shows;
    // Orvanel.ini refuses an empty TOKEN itself (settingsFaults); given such settings directly, the
    // launch check must still refuse, or a launch without arguments would match.
    Startup startup(boxes_, WithProgram(arguments), installation.Directory());
    startup.CreateObjects(Installation::Loaded(std::string()));
    CloseWhenShown closer;  // would close a wrongly shown window, so the test ends either way
    QCOMPARE(startup.Run(), 0);
    ExpectOneLaunchRefusal(boxes_, QStringLiteral("ERRO"), TokenRefusal());
    QVERIFY(startup.Editor()->LaunchRefused());
    QCOMPARE(shows.Count(), 0);
}

void AppTest::settingsFaults_data() {
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<Installation::Settings>("changes");
    QTest::addColumn<QString>("named");   // what the message must say, in Portuguese
    QTest::addColumn<QString>("secret");  // what it must not show

    QTest::newRow("Orvanel.ini missing")
        << false << Installation::Settings{}
        << QStringLiteral(
               "Orvanel.ini não pode ser usado:\n- o arquivo não existe ou não pode ser lido.")
        << QString();
    QTest::newRow("CHAVE_GLOBAL malformed")
        << true << Installation::Settings{{"CHAVE_GLOBAL", "ab/cd"}}
        << QStringLiteral(
               "CHAVE_GLOBAL deve ter cinco caracteres: dígito, dígito, \"/\", dígito, "
               "dígito.")
        << QStringLiteral("ab/cd");
    QTest::newRow("CHAVE_GLOBAL missing")
        << true << Installation::Settings{{"CHAVE_GLOBAL", std::nullopt}}
        << QStringLiteral("falta CHAVE_GLOBAL (a chave global de codificação) na seção [ORVANEL].")
        << QString();
    QTest::newRow("TOKEN empty") << true << Installation::Settings{{"TOKEN", ""}}
                                 << QStringLiteral("TOKEN (o token de inicialização) está vazio.")
                                 << QString();
    QTest::newRow("DB_SENHA missing")
        << true << Installation::Settings{{"DB_SENHA", std::nullopt}}
        << QStringLiteral("falta DB_SENHA (a senha do banco de dados) na seção [ORVANEL].")
        << QString();
}

void AppTest::settingsFaults() {
    QFETCH(bool, withFile);
    QFETCH(Installation::Settings, changes);
    QFETCH(QString, named);
    QFETCH(QString, secret);

    // Nothing listens on the configured port: any attempt to connect would raise a second box.
    Installation installation;
    installation.WriteAdmin(ClosedPort(), "orvanel");
    if (withFile) installation.WriteSettings(changes);

    boxes_.Expect(QMessageBox::Ok);
    EditorShowCounter shows;
    const QStringList arguments{QString::fromLatin1(kToken), QStringLiteral("MARIA")};
    QVERIFY(orvanel::app::RunProgram(boxes_, WithProgram(arguments), installation.Directory()) !=
            0);
    QCOMPARE(boxes_.Shown().size(), std::size_t{1});
    const MessageBox& box = boxes_.Shown().front();
    QCOMPARE(box.title, QStringLiteral("Orvanel"));
    QVERIFY(box.icon == BoxIcon::Stop);
    QVERIFY2(box.text.contains(named), qPrintable(box.text));
    QVERIFY2(!box.text.contains(QString::fromStdString(orvanel::test::Server().password)),
             "the database password is shown");
    if (!secret.isEmpty()) QVERIFY2(!box.text.contains(secret), qPrintable(box.text));
    QCOMPARE(shows.Count(), 0);
}

void AppTest::historySetting_data() {
    QTest::addColumn<std::optional<std::string>>("setting");  // HISTORICO, nullopt: no line
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("recorded");

    const QString token = QString::fromLatin1(kToken);
    QTest::newRow("no setting") << std::optional<std::string>() << token << false;
    QTest::newRow("N") << std::optional<std::string>("N") << token << false;
    QTest::newRow("S") << std::optional<std::string>("S") << token << true;
    // A refused launch touches nothing, the history's tables included.
    QTest::newRow("S, launch refused")
        << std::optional<std::string>("S") << QStringLiteral("outro") << false;
}

// With the history off the database stays exactly as it was: the same tables, and a change
// stored as it always was.
void AppTest::historySetting() {
    QFETCH(std::optional<std::string>, setting);
    QFETCH(QString, token);
    QFETCH(bool, recorded);

    TestDatabase db;
    db.Exec(
        "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo, apelido) "
        "VALUES (3, 'MARIA', 'A', 'MARIA')");
    db.Exec("INSERT INTO setup_i (USUARIO, CODFUN, CLI) VALUES ('MARIA', '3', 'AAAAA')");
    Installation installation;
    installation.WriteAdmin(orvanel::test::Server().port, db.Name());
    installation.WriteSettings({{"HISTORICO", setting}});
    const auto tables = [&db] {
        return db.Rows(
            "SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM "
            "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()");
    };
    const auto before = tables();

    const bool refused = token != QString::fromLatin1(kToken);
    if (refused) boxes_.Expect(QMessageBox::Ok);
    Startup startup(boxes_, WithProgram({token, QStringLiteral("GERENTE")}),
                    installation.Directory());
    QVERIFY(startup.LoadSettings());
    startup.CreateObjects();
    QCOMPARE(boxes_.Pending(), 0);
    QCOMPARE(startup.History() != nullptr, recorded);
    if (!refused) {
        auto& accounts = startup.Accounts()->Table();
        accounts.Open();
        accounts.Edit();
        accounts.FieldByName("CLI").SetString("BBBBB");
        QVERIFY(accounts.Post());
        QCOMPARE(db.Rows("SELECT CLI FROM setup_i").front().front(),
                 std::optional<std::string>("BBBBB"));
    }
    if (recorded) {
        QCOMPARE(db.Rows("SELECT operador, login FROM historico_contas"),
                 (std::vector<std::vector<std::optional<std::string>>>{{"GERENTE", "MARIA"}}));
    } else {
        QCOMPARE(tables(), before);
    }
}

// A database user who may not create the history's tables is told so once at start-up; the
// program runs on, and every save tries again.
void AppTest::historyTablesRefused() {
    TestDatabase db;
    const std::string user = "h_" + db.Name().substr(0, 28);
    db.Exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'semcriar'");
    db.Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON `" + db.Name() + "`.* TO '" + user + "'@'%'");
    Installation installation;
    installation.WriteAdmin(orvanel::test::Server().port, db.Name());
    installation.WriteSettings(
        {{"HISTORICO", "S"}, {"DB_USUARIO", user}, {"DB_SENHA", "semcriar"}});
    boxes_.Expect(QMessageBox::Ok);
    {
        Startup startup(boxes_,
                        WithProgram({QString::fromLatin1(kToken), QStringLiteral("GERENTE")}),
                        installation.Directory());
        QVERIFY(startup.LoadSettings());
        startup.CreateObjects();
        QCOMPARE(boxes_.Shown().size(), std::size_t{1});
        const MessageBox& box = boxes_.Shown().front();
        QCOMPARE(box.title, QStringLiteral("Orvanel"));
        QVERIFY(box.icon == BoxIcon::Stop);
        QVERIFY2(box.text.contains(QStringLiteral("historico_contas")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("não pôde criá-la")), qPrintable(box.text));
        QVERIFY(startup.History() != nullptr);
        QVERIFY(!startup.History()->Prepared());
    }
    db.Exec("DROP USER '" + user + "'@'%'");
}

// What "orvanel.startup" logged, with the login the editor showed at that moment; the editor is
// closed on the first such message.
struct StartupLog {
    std::vector<QString> messages;
    std::vector<QString> loginsShown;
};
StartupLog* startupLog = nullptr;
QtMessageHandler otherMessages = nullptr;

void CollectStartupLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (startupLog == nullptr || context.category == nullptr ||
        std::strcmp(context.category, "orvanel.startup") != 0) {
        otherMessages(type, context, text);
        return;
    }
    startupLog->messages.push_back(text);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* editor = qobject_cast<EditorWindow*>(widget); editor && editor->isVisible()) {
            const auto* login = editor->findChild<QLineEdit*>(QStringLiteral("loginEdit"));
            startupLog->loginsShown.push_back(login != nullptr ? login->text() : QString());
            QTimer::singleShot(0, editor, &QWidget::close);
        }
    }
}

// Switched on, the start-up says once when the editor has painted its first account: what the
// start-up benchmark waits for.
void AppTest::firstPaintLogged() {
    TestDatabase db;
    db.Exec("INSERT INTO setup_i (USUARIO, CLI) VALUES ('BRUNO', 'AAAAA'), ('ANA', 'AAAAA')");
    Installation installation;
    installation.WriteAdmin(orvanel::test::Server().port, db.Name());
    installation.WriteSettings();
    StartupLog log;
    startupLog = &log;
    otherMessages = qInstallMessageHandler(CollectStartupLog);
    QLoggingCategory::setFilterRules(QStringLiteral("orvanel.startup.info=true"));
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(kWatchdogExit); });
    watchdog.start(kWatchdogMs);
    const int exitCode = orvanel::app::RunProgram(
        boxes_, WithProgram({QString::fromLatin1(kToken), QStringLiteral("GERENTE")}),
        installation.Directory());
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(otherMessages);
    startupLog = nullptr;
    QCOMPARE(exitCode, 0);
    QCOMPARE(log.messages, std::vector<QString>{QStringLiteral("first account painted")});
    QCOMPARE(log.loginsShown, std::vector<QString>{QStringLiteral("ANA")});
}

// From a process that may write core files of any size (the sanitizers' own start-up asks for
// none, so the limit is raised again first) to one that writes none and cannot be made to.
void AppTest::crashDumpsForbidden() {
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_CORE, &before), 0);
    if (before.rlim_max == 0) QSKIP("core files are already forbidden to this process's user");
    const rlimit allowed{before.rlim_max, before.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_CORE, &allowed), 0);
    QCOMPARE(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    orvanel::app::ForbidCrashDumps();
    rlimit after{};
    QCOMPARE(getrlimit(RLIMIT_CORE, &after), 0);
    QCOMPARE(after.rlim_cur, rlim_t{0});
    QCOMPARE(after.rlim_max, rlim_t{0});
    QCOMPARE(setrlimit(RLIMIT_CORE, &allowed), -1);
    QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

QTEST_MAIN(AppTest)
#include "test_app.moc"
