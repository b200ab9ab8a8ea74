// The editor window on setup_i tables of realistic accounts: loading one account into the 103
// check boxes; stepping through 100,000 accounts with "Próximo", with the repaint that follows
// (goal: under 1 ms a step, painted); the first save of a fresh process and steady saves with 100
// and 100,000 accounts (goal: the first within 1.5 times a steady save); and the whole program
// started against 1,000 and 100,000 accounts, from launch to the first account painted, beside a
// plain fetch of the same rows (goal at 1,000: the fetch and 80 ms more). The move and the
// start-up depend on the platform: scripts/bench runs this on the offscreen platform and on X11
// under Xvfb. Also the permissions report opened from an editor holding 100,000 accounts (goal:
// under 1 s, the first of a process as well as again), the find's keystrokes (goal: the first of
// a fresh process under 20 ms, every one under 2 ms) and opening the copy window (goal: under
// 100 ms) with 100,000 accounts. And a save with the history of changes on and off, at 100,000
// accounts and 100,000 records (goal: on within 1.5 times off). Where the first time in a
// process is what the operator meets, each sample is a process of its own.
//
// Needs a running server: ORVANEL_BENCH_SERVER_FILE names its facts file (section [server]: host,
// port, user, password), as scripts/db-server writes it. scripts/bench does all of this.

#include <benchmark/benchmark.h>
#include <mysql.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "accounts/AccountHistory.h"
#include "accounts/Columns.h"
#include "accounts/HeldAccounts.h"
#include "accounts/SetupRecord.h"
#include "bench/BenchSupport.h"
#include "data/DataModule.h"
#include "data/Settings.h"
#include "desktop/Fonts.h"
#include "desktop/MessageBoxes.h"
#include "editor/CopyPermissionsDialog.h"
#include "editor/EditorWindow.h"
#include "report/ReportWindow.h"
#include "rights/Catalogue.h"

namespace {

using namespace orvanel::bench;

constexpr int kManyAccounts = 100000;
constexpr int kFewAccounts = 100;
constexpr int kEmployees = 50;
const orvanel::rights::Keys kKeys{"12/34", "K"};
const char* const kToken = "QVSIST2021X";

std::string DatabaseFor(int accounts) { return "orvanel_bench_editor_" + std::to_string(accounts); }

namespace account = orvanel::accounts::account;
using orvanel::data::ConnectionSettings;
using orvanel::editor::CopyPermissionsDialog;
using orvanel::editor::EditorWindow;

class Raw {
  public:
    explicit Raw(const ConnectionSettings& server) : mysql_(mysql_init(nullptr)) {
        const unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "latin1");
        mysql_options(mysql_, MYSQL_OPT_PROTOCOL, &protocol);
        if (mysql_real_connect(mysql_, server.server.c_str(), server.user.c_str(),
                               server.password.c_str(), nullptr, server.port, nullptr,
                               CLIENT_MULTI_STATEMENTS) == nullptr) {
            const std::string message = mysql_error(mysql_);
            mysql_close(mysql_);
            throw std::runtime_error("cannot connect: " + message);
        }
    }
    ~Raw() { mysql_close(mysql_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    void Exec(const std::string& sql) {
        Send(sql);
        do {
            if (MYSQL_RES* result = mysql_store_result(mysql_)) mysql_free_result(result);
        } while (mysql_next_result(mysql_) == 0);
        if (mysql_errno(mysql_) != 0) throw std::runtime_error(mysql_error(mysql_));
    }
    // The first row of a query, byte for byte ("" for NULL); empty when there is none.
    std::vector<std::string> FirstRow(const std::string& sql) {
        Send(sql);
        MYSQL_RES* result = mysql_store_result(mysql_);
        if (result == nullptr) throw std::runtime_error(mysql_error(mysql_));
        std::vector<std::string> values;
        if (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long* lengths = mysql_fetch_lengths(result);
            for (unsigned i = 0; i < mysql_num_fields(result); ++i) {
                values.emplace_back(row[i] != nullptr ? std::string(row[i], lengths[i]) : "");
            }
        }
        mysql_free_result(result);
        return values;
    }
    // Every row of a query stored and copied value by value; gives their number.
    std::size_t CopyAll(const std::string& sql) { return PlainFetch(mysql_, sql).size(); }
    std::string Quote(const std::string& bytes) {
        std::string out(bytes.size() * 2 + 1, '\0');
        out.resize(mysql_real_escape_string(mysql_, out.data(), bytes.data(), bytes.size()));
        return "'" + out + "'";
    }

  private:
    void Send(const std::string& sql) {
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
            throw std::runtime_error(std::string(mysql_error(mysql_)) + " in " + sql.substr(0, 80));
        }
    }

    MYSQL* mysql_;
};

std::string ReadSchema() {
    // The suite's tables as the tests' fixture has them.
    const auto path =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/fixtures/schema.sql";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names and sectors as a Brazilian shop has them (latin1 bytes).
constexpr std::array<const char*, 12> kFirstNames = {
    "ANA",       "JO\xC3O", "JOS\xC9", "MARIA",     "ANT\xD4NIO", "C\xC9LIA",
    "F\xC1TIMA", "HELENA",  "LU\xCDS", "M\xC1RCIO", "OT\xC1VIO",  "ZULMIRA"};
constexpr std::array<const char*, 8> kLastNames = {"SILVA",
                                                   "SOUZA",
                                                   "OLIVEIRA",
                                                   "SANTOS",
                                                   "PEREIRA",
                                                   "GON\xC7"
                                                   "ALVES",
                                                   "ARA\xDAJO",
                                                   "RIBEIRO"};
constexpr std::array<const char*, 3> kSectors = {"GERENCIAL", "OPERACIONAL", "VENDAS"};

// Employee 1..kEmployees: a distinct full name and its first name as nickname.
std::string EmployeeName(int code) {
    const auto i = static_cast<std::size_t>(code - 1);
    return std::string(kFirstNames[i % kFirstNames.size()]) + " " +
           kLastNames[(i / kFirstNames.size()) % kLastNames.size()] + " " +
           kLastNames[i % kLastNames.size()];
}
std::string EmployeeNickname(int code) {
    return kFirstNames[static_cast<std::size_t>(code - 1) % kFirstNames.size()];
}

// Accounts as the suite stores them: the employee's name cut to the login (with a number that
// keeps it unique), the scrambled password and its capitals in the clear, random flags, a past
// change time, and for two thirds of them the machine they last logged in from.
class AccountMaker {
  public:
    explicit AccountMaker(Raw& raw) : raw_(raw), random_(2021) {}

    std::string Values(int index) {
        const int employee = 1 + static_cast<int>(Below(kEmployees));
        const std::string number = std::string(1, ' ').append(std::to_string(index));
        const std::string login = EmployeeName(employee).substr(0, 15 - number.size()) + number;
        const std::string password = Password();
        std::vector<std::string> values = {
            raw_.Quote(login), raw_.Quote(orvanel::rights::ScrambleText(password, kKeys)),
            raw_.Quote(std::to_string(employee))};
        for (const auto& module : orvanel::rights::Catalogue()) {
            std::string plain;
            for (int p = 0; p < module.n; ++p) plain += Below(2) != 0 ? 'S' : 'N';
            values.push_back(raw_.Quote(orvanel::rights::ScrambleText(plain, kKeys)));
        }
        values.push_back(raw_.Quote(kSectors[Below(kSectors.size())]));
        values.push_back(raw_.Quote(EmployeeNickname(employee)));
        values.push_back(raw_.Quote(password));
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "20%02u-%02u-%02u %02u:%02u:%02u", 20 + Below(4),
                      1 + Below(12), 1 + Below(28), Below(24), Below(60), Below(60));
        values.push_back(raw_.Quote(stamp));
        if (Below(3) == 0) {
            values.insert(values.end(), 5, "NULL");
        } else {
            values.push_back(raw_.Quote("CAIXA-" + std::to_string(1 + Below(20))));
            values.push_back(raw_.Quote("WD-WCC4N" + std::to_string(1000000 + Below(8999999))));
            values.push_back(raw_.Quote("192.168.0." + std::to_string(2 + Below(250))));
            values.push_back(raw_.Quote(stamp));
            values.push_back(raw_.Quote(std::to_string(1 + Below(20))));
        }
        std::string row = "(";
        for (std::size_t v = 0; v < values.size(); ++v) {
            if (v > 0) row += ',';
            row += values[v];
        }
        row += ')';
        return row;
    }

    static std::string Columns() {
        std::string columns = "USUARIO,SENHA,CODFUN";
        for (const auto& module : orvanel::rights::Catalogue()) {
            columns += ',';
            columns += module.column;
        }
        columns +=
            ",setor,apelido,contrasenha,dataprocessamento,NomeMaquinaLogado,"
            "SerieMaquinaLogado,IPMaquinaLogado,DataHoraLogado,NumCaixaLogado";
        return columns;
    }

  private:
    unsigned Below(std::size_t n) { return static_cast<unsigned>(random_() % n); }
    // Six to ten capitals and digits, as the upper-case password box lets them be typed.
    std::string Password() {
        static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string text(6 + Below(5), ' ');
        for (char& c : text) c = kChars[Below(sizeof kChars - 1)];
        return text;
    }

    Raw& raw_;
    std::mt19937 random_;
};

// A fresh database of its own for that many accounts, with the employees and the company, made
// once a run.
void MakeDatabase(const ConnectionSettings& server, int accounts) {
    static std::set<int> made;
    if (!made.insert(accounts).second) return;
    // A process started by another benchmark for its first time uses the databases made there.
    if (FreshProcessTask()) return;
    Raw raw(server);
    const std::string database = DatabaseFor(accounts);
    raw.Exec("DROP DATABASE IF EXISTS " + database);
    raw.Exec("CREATE DATABASE " + database + " CHARACTER SET latin1");
    raw.Exec("USE " + database);
    raw.Exec(ReadSchema());
    raw.Exec("INSERT INTO configuracao (Nome) VALUES ('\xD3tica Exemplo')");
    for (int code = 1; code <= kEmployees; ++code) {
        raw.Exec("INSERT INTO Funcionario (nomefuncionario, ativo, apelido) VALUES (" +
                 raw.Quote(EmployeeName(code)) + ", 'A', " + raw.Quote(EmployeeNickname(code)) +
                 ")");
    }
    AccountMaker maker(raw);
    constexpr int kBatch = 1000;
    for (int first = 0; first < accounts; first += kBatch) {
        std::string sql = "INSERT INTO setup_i (" + AccountMaker::Columns() + ") VALUES ";
        for (int i = first; i < std::min(accounts, first + kBatch); ++i) {
            if (i > first) sql += ",";
            sql += maker.Values(i);
        }
        raw.Exec(sql);
    }
}

// A message box in a benchmark means something failed: say what and stop.
class NoBoxes final : public orvanel::desktop::MessageBoxService {
  public:
    QMessageBox::StandardButton Show(QWidget*, const orvanel::desktop::MessageBox& box) override {
        std::fprintf(stderr, "unexpected message box: %s: %s\n", qPrintable(box.title),
                     qPrintable(box.text));
        std::abort();
    }
};

// The editor as the program runs it, shown on the first of its accounts.
struct Editor {
    explicit Editor(int count) : server(ReadBenchServer()), accounts(count) {
        MakeDatabase(server, accounts);
        std::ofstream admin(config.filePath(QStringLiteral("Admin.ini")).toStdString());
        admin << "[LOCAL]\r\nPORTA=" << server.port << "\r\nSERVIDOR=" << server.server
              << "\r\nBANCO=" << DatabaseFor(accounts) << "\r\n";
        admin.close();
        settings.dbUser = server.user;
        settings.dbPassword = server.password;
        settings.launchToken = kToken;
        settings.keys = kKeys;
        dm = std::make_unique<orvanel::data::DataModule>(settings, config.path().toStdString());
        dm->OpenDatabase();
        held = std::make_unique<orvanel::accounts::HeldAccounts>(dm->connection);
        window = std::make_unique<EditorWindow>(
            *dm, *held, settings,
            QStringList{QStringLiteral("Orvanel"), QString::fromLatin1(kToken),
                        QStringLiteral("BENCH")},
            boxes);
        window->show();
        QApplication::processEvents();
        if (held->Table().RecordCount() != accounts) {
            throw std::runtime_error("the table does not hold every account");
        }
        first = Button("firstButton");
        next = Button("nextButton");
        change = Button("changeButton");
        save = Button("saveButton");
        password = window->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        if (password == nullptr) throw std::runtime_error("no passwordEdit in the window");
    }

    // Saves change one account, always the same: a change gives the account its employee's name
    // as login, and a second account of the same employee would be refused as a duplicate.
    void MoveToSavedAccount() {
        auto& table = held->Table();
        if (savedAccount.empty()) {
            savedAccount = table.FieldByName(account::kKey).AsString();
            return;
        }
        const int recNo = table.FindRecNo(account::kKey, savedAccount);
        if (recNo == 0) throw std::runtime_error("the saved account is gone");
        table.SetRecNo(recNo);
    }

    QToolButton* Button(const char* name) const {
        auto* button = window->findChild<QToolButton*>(QString::fromLatin1(name));
        if (button == nullptr) throw std::runtime_error(std::string("no ") + name);
        return button;
    }

    // An index on one column of setup_i, or none; the test schema has none. The quick refresh
    // can use one on dataprocessamento, the duplicate-login check one on USUARIO.
    void SetIndex(const std::string& column, bool indexed) const {
        Raw raw(server);
        const std::string table = DatabaseFor(accounts) + ".setup_i";
        raw.Exec("ALTER TABLE " + table + " DROP INDEX IF EXISTS ix_" + column);
        if (indexed) {
            raw.Exec("ALTER TABLE " + table + " ADD INDEX ix_" + column + " (" + column + ")");
        }
    }

    ConnectionSettings server;
    int accounts;
    QTemporaryDir config;
    orvanel::data::InstallationSettings settings;
    NoBoxes boxes;
    std::string savedAccount;  // Codigo of the account the saves change
    std::unique_ptr<orvanel::data::DataModule> dm;
    std::unique_ptr<orvanel::accounts::HeldAccounts> held;
    std::unique_ptr<EditorWindow> window;
    QToolButton* first = nullptr;
    QToolButton* next = nullptr;
    QToolButton* change = nullptr;
    QToolButton* save = nullptr;
    QLineEdit* password = nullptr;
};

// Made on first use and destroyed by main before the application object goes.
std::map<int, std::unique_ptr<Editor>> theEditors;

Editor& TheEditor(int accounts) {
    auto& editor = theEditors[accounts];
    if (!editor) editor = std::make_unique<Editor>(accounts);
    return *editor;
}

// "Primeiro" on the first account: no move, the account shown again.
void BM_ShowRecordRights(benchmark::State& state) {
    Editor& editor = TheEditor(kManyAccounts);
    editor.first->click();
    for (auto _ : state) {
        editor.first->click();
    }
}
BENCHMARK(BM_ShowRecordRights)->Unit(benchmark::kMicrosecond);

std::string Platform() { return QGuiApplication::platformName().toStdString(); }

// Every account once, "Próximo" pressed as the operator presses it; with the repaint that the
// event loop then makes (on X11 also waiting until the display server has taken it), or
// without it.
void BM_NextThroughAllAccounts(benchmark::State& state) {
    Editor& editor = TheEditor(kManyAccounts);
    const bool paint = state.range(0) != 0;
    editor.held->Table().First();
    QGuiApplication::sync();
    std::vector<double> took;
    took.reserve(kManyAccounts);
    for (auto _ : state) {
        const auto start = Clock::now();
        editor.next->click();
        if (paint) QGuiApplication::sync();
        took.push_back(Seconds(Clock::now() - start));
        state.SetIterationTime(took.back());
    }
    const double median = Median(took);
    std::sort(took.begin(), took.end());
    const double slow = took.empty() ? 0 : took[took.size() * 9 / 10];
    const double worst = took.empty() ? 0 : took.back();
    state.counters["median_ms"] = median * 1000.0;
    state.counters["p90_ms"] = slow * 1000.0;
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["accounts"] = editor.held->Table().RecNo();
    state.SetLabel(Platform());
    AddGoalLine(
        "A move to the next account %s, %s platform: median %.3f ms, 90%% under %.3f ms, worst "
        "%.3f ms (%s)",
        paint ? "with its repaint" : "without a repaint", Platform().c_str(), median * 1000.0,
        slow * 1000.0, worst * 1000.0,
        paint ? Verdict(median * 1000.0, 1.0, " ms").c_str() : "the goal is painted");
}
BENCHMARK(BM_NextThroughAllAccounts)
    ->ArgName("repaint")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kManyAccounts - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void PressKey(QLineEdit* find, Qt::Key key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(find, &down);
    QApplication::sendEvent(find, &up);
}

QLineEdit* FindBox(Editor& editor) {
    return editor.window->findChild<QLineEdit*>(QStringLiteral("findEdit"));
}

void ChangePassword(Editor& editor, const QString& password);
QString OtherPassword(Editor& editor);

// Keystrokes of the find with 100,000 accounts as the operator types them, one after another:
// kind 0, "a" typed after "m" and erased again (found at once, then the search of "m" again);
// kind 1, "q" after "z" and erased (nothing found, then "z" again); with rowsChanged, an account
// is saved before each keystroke, which the search then follows. Goal: every keystroke
// under 2 ms; the median and the worst keystroke are told. The first keystroke of a process is
// BM_FirstFindKeystroke's.
void BM_FindKeystroke(benchmark::State& state) {
    Editor& editor = TheEditor(kManyAccounts);
    const bool nothing = state.range(0) != 0;
    const bool rowsChanged = state.range(1) != 0;
    auto* find = FindBox(editor);
    if (find == nullptr) {
        state.SkipWithError("no findEdit in the window");
        return;
    }
    auto& table = editor.held->Table();
    table.First();
    find->setFocus();
    const QString base = nothing ? QStringLiteral("z") : QStringLiteral("m");
    const QString letter = nothing ? QStringLiteral("q") : QStringLiteral("a");
    find->setText(base);
    // The search made and the base text searched, as after the operator's first keystrokes.
    PressKey(find, Qt::Key_Backspace, QString());
    find->setText(base);
    PressKey(find, nothing ? Qt::Key_Q : Qt::Key_A, letter);
    PressKey(find, Qt::Key_Backspace, QString());
    QApplication::processEvents();
    // A save through the window, as the operator makes them, and the window brought up to
    // date, before the keystroke is timed. The keystroke then also takes the window from the
    // account saved to the one found, with its repaint.
    const auto changeRows = [&editor, find] {
        editor.MoveToSavedAccount();
        ChangePassword(editor, OtherPassword(editor));
        QApplication::processEvents();
        find->setFocus();
    };
    bool typed = false;
    std::vector<double> times;
    for (auto _ : state) {
        if (rowsChanged) changeRows();
        const auto start = std::chrono::steady_clock::now();
        if (typed) {
            PressKey(find, Qt::Key_Backspace, QString());
        } else {
            PressKey(find, nothing ? Qt::Key_Q : Qt::Key_A, letter);
        }
        QApplication::processEvents();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(times.back());
        typed = !typed;
    }
    if (find->text() != base && find->text() != base + letter) {
        state.SkipWithError("the keystrokes did not reach the find box");
    }
    const double worst = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    state.counters["accounts"] = table.RecordCount();
    state.counters["worst_ms"] = worst * 1000.0;
    find->clear();
    AddGoalLine("Find keystroke, %d accounts, %s%s: median %.2f ms, worst %.2f ms (%s)",
                table.RecordCount(), nothing ? "finding nothing" : "finding at once",
                rowsChanged ? ", an account saved before each (moving from it)" : "",
                Median(times) * 1000.0, worst * 1000.0,
                Verdict(worst * 1000.0, 2.0, " ms").c_str());
}
BENCHMARK(BM_FindKeystroke)
    ->ArgNames({"nothing", "rowsChanged"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What a process of BM_FirstFindKeystroke does: the editor opened on 100,000 accounts as the
// program opens it, then one keystroke in the find box, timed: "m", found at once, or "q", which
// no login or employee's name holds.
int FirstKeystrokeOfAProcess(bool nothing) {
    Editor& editor = TheEditor(kManyAccounts);
    auto* find = FindBox(editor);
    if (find == nullptr) return 1;
    find->setFocus();
    const QString letter = nothing ? QStringLiteral("q") : QStringLiteral("m");
    const auto start = Clock::now();
    PressKey(find, nothing ? Qt::Key_Q : Qt::Key_M, letter);
    QApplication::processEvents();
    const double took = Seconds(Clock::now() - start);
    if (find->text() != letter) return 1;
    PrintFreshSeconds(took);
    return 0;
}

// The first keystroke of the find in a process of its own, as the operator meets it, finding an
// account at once or nothing. Goal: under 20 ms, by the worst process.
void BM_FirstFindKeystroke(benchmark::State& state) {
    const bool nothing = state.range(0) != 0;
    TheEditor(kManyAccounts);  // the database made here, before the processes that use it
    const std::vector<double> times =
        TimeFreshProcesses(state, nothing ? "first-keystroke-nothing" : "first-keystroke");
    const char* const what = nothing ? "finding nothing" : "finding at once";
    if (times.empty()) {
        AddGoalLine("Find, the first keystroke of a fresh process, %s: NOT MEASURED, it failed",
                    what);
        return;
    }
    const double worst = *std::max_element(times.begin(), times.end());
    state.counters["worst_ms"] = worst * 1000.0;
    AddGoalLine(
        "Find, the first keystroke of a fresh process, %d accounts, %s: median %.1f ms, worst "
        "%.1f ms (%s)",
        kManyAccounts, what, Median(times) * 1000.0, worst * 1000.0,
        Verdict(worst * 1000.0, 20.0, " ms").c_str());
}
BENCHMARK(BM_FirstFindKeystroke)
    ->ArgName("nothing")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Opening the copy window while an account is changed: the window built, shown and painted
// with the list of every account. The first opening after a save brings the search up to date
// as well (first_ms). Goal: under 100 ms with 100,000 accounts.
void BM_OpenCopyWindow(benchmark::State& state) {
    Editor& editor = TheEditor(kManyAccounts);
    auto& table = editor.held->Table();
    // A save changes the rows; the search follows it at the first opening.
    editor.MoveToSavedAccount();
    ChangePassword(editor, OtherPassword(editor));
    QApplication::processEvents();
    editor.change->click();
    double first = -1;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto dialog = std::make_unique<CopyPermissionsDialog>(
            table, editor.held->Search(), table.RecNo(), editor.boxes, editor.window.get());
        dialog->show();
        QApplication::processEvents();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (first < 0) first = took;
        times.push_back(took);
        state.SetIterationTime(took);
        if (dialog->ChosenRecNo() != table.RecNo()) state.SkipWithError("wrong account selected");
        dialog->hide();
        dialog.reset();
        QApplication::processEvents();
    }
    editor.Button("cancelButton")->click();
    state.counters["accounts"] = table.RecordCount();
    state.counters["first_ms"] = first * 1000.0;
    const double worst = *std::max_element(times.begin(), times.end());
    AddGoalLine(
        "Copy window opened, %d accounts: median %.1f ms, worst %.1f ms, the first after a "
        "save %.1f ms (%s)",
        table.RecordCount(), Median(times) * 1000.0, worst * 1000.0, first * 1000.0,
        Verdict(std::max(worst, first) * 1000.0, 100.0, " ms").c_str());
}
BENCHMARK(BM_OpenCopyWindow)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// One change of the current account's password as the operator makes it: "&Altera", the
// password typed, "    &Salvar    " (the checks, the completion, the post, the quick refresh).
void ChangePassword(Editor& editor, const QString& password) {
    editor.change->click();
    editor.password->setText(password);
    editor.save->click();
}

// What the first save stored, read back by another connection; empty when it is right.
std::string SaveProblem(Editor& editor, const QString& password) {
    auto& table = editor.held->Table();
    if (table.State() != orvanel::data::DataSetState::Browse) return "still editing after Salvar";
    const std::string code = table.FieldByName(account::kKey).AsString();
    Raw raw(editor.server);
    const auto row = raw.FirstRow("SELECT SENHA, contrasenha FROM " + DatabaseFor(editor.accounts) +
                                  ".setup_i WHERE Codigo=" + code);
    const std::string plain = password.toStdString();
    if (row.size() != 2) return "the account is gone";
    if (row[0] != orvanel::rights::ScrambleText(plain, kKeys)) return "SENHA was not stored";
    if (row[1] != plain) return "contrasenha was not stored";
    return {};
}

// The saves' medians: (accounts, indexed, paced) -> seconds.
using SaveCase = std::tuple<int, bool, bool>;
std::map<SaveCase, double> steadySave, firstSave, firstSaveWorst;

const std::array<QString, 2> kPasswords = {QStringLiteral("BENCH01"), QStringLiteral("BENCH02")};

// The password the current account does not hold, so that every save changes the row.
QString OtherPassword(Editor& editor) {
    const auto held = editor.held->Table().FieldByName(account::kPlainPassword).AsString();
    return held == kPasswords[0].toStdString() ? kPasswords[1] : kPasswords[0];
}

void ReportSaveRatio(const SaveCase& save) {
    const auto steady = steadySave.find(save);
    const auto first = firstSave.find(save);
    if (steady == steadySave.end() || first == firstSave.end()) return;
    const auto [accounts, indexed, paced] = save;
    const double ratio = first->second / steady->second;
    AddGoalLine(
        "First save through the window of a fresh process, %d accounts, %s index on "
        "dataprocessamento, saves %s: median %.3f ms (worst %.3f ms), steady save %.3f ms, "
        "ratio %.2f (%s)",
        accounts, indexed ? "with an" : "without an",
        paced ? "paced as an operator's" : "back to back", first->second * 1000.0,
        firstSaveWorst[save] * 1000.0, steady->second * 1000.0, ratio,
        Verdict(ratio, 1.5, "").c_str());
}

// What a process of BM_SaveThroughWindow with first=1 does: the editor opened as at start-up,
// the account the saves change shown, with paced an operator's pause (not timed), then one save
// through the window, timed and read back.
int FirstSaveOfAProcess(const std::string& task) {
    int accounts = 0, paced = 0;
    char key[32] = {};
    if (std::sscanf(task.c_str(), "first-save %d %d %31s", &accounts, &paced, key) != 3) return 2;
    Editor& editor = TheEditor(accounts);
    editor.savedAccount = key;
    editor.MoveToSavedAccount();
    QApplication::processEvents();
    const QString password = OtherPassword(editor);
    if (paced != 0) OperatorPause();
    const auto start = Clock::now();
    ChangePassword(editor, password);
    const double took = Seconds(Clock::now() - start);
    QApplication::processEvents();
    if (const std::string problem = SaveProblem(editor, password); !problem.empty()) {
        std::fprintf(stderr, "first save of a process: %s\n", problem.c_str());
        return 1;
    }
    PrintFreshSeconds(took);
    return 0;
}

// A save through the window, its time taken from "&Altera" to the end of "    &Salvar    ". With
// first=0, saves one after another on the open window (the first after opening is not among
// them); with first=1, each round is a process of its own that opens the editor as at start-up
// (not timed) and saves once (FirstSaveOfAProcess). With paced=1 each save waits an operator's
// pause first (not timed), the first after opening included. Some saves are read back on the
// server by another connection after their time was taken.
void BM_SaveThroughWindow(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    const bool indexed = state.range(1) != 0;
    const bool first = state.range(2) != 0;
    const bool paced = state.range(3) != 0;
    Editor& editor = TheEditor(accounts);
    editor.SetIndex(std::string(account::kStamp), indexed);
    editor.MoveToSavedAccount();
    std::vector<double> took;
    std::string problem;
    if (first) {
        took = TimeFreshProcesses(state, "first-save " + std::to_string(accounts) + " " +
                                             std::to_string(paced ? 1 : 0) + " " +
                                             editor.savedAccount);
        // The processes changed the account: this window reads it again, as at start-up.
        editor.window->hide();
        editor.held->Table().Close();
        editor.window->show();
        QApplication::processEvents();
        editor.MoveToSavedAccount();
        if (took.empty()) {
            AddGoalLine(
                "First save through the window of a fresh process, %d accounts, indexed=%d, "
                "paced=%d: NOT MEASURED, it failed",
                accounts, indexed ? 1 : 0, paced ? 1 : 0);
            return;
        }
    } else {
        ChangePassword(editor, OtherPassword(editor));
        QApplication::processEvents();
        for (auto _ : state) {
            const QString password = OtherPassword(editor);
            if (paced) OperatorPause();
            const auto start = Clock::now();
            ChangePassword(editor, password);
            took.push_back(Seconds(Clock::now() - start));
            state.SetIterationTime(took.back());
            // The repaint and the events the handlers posted, left out of the time: they cost
            // the same whatever the size of the table.
            QApplication::processEvents();
            if (problem.empty() && took.size() % 64 == 1) problem = SaveProblem(editor, password);
        }
    }
    if (!problem.empty()) state.SkipWithError(problem.c_str());
    const double worst = *std::max_element(took.begin(), took.end());
    (first ? firstSave : steadySave)[{accounts, indexed, paced}] = Median(took);
    if (first) firstSaveWorst[{accounts, indexed, paced}] = worst;
    state.counters["median_us"] = Median(took) * 1e6;
    state.counters["worst_us"] = worst * 1e6;
    ReportSaveRatio({accounts, indexed, paced});
}
BENCHMARK(BM_SaveThroughWindow)
    ->ArgNames({"accounts", "indexed", "first", "paced"})
    ->ArgsProduct({{kFewAccounts, kManyAccounts}, {0, 1}, {0}, {0}})
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);
// Paced as an operator's: each round waits 100 ms, so there are fewer of them.
BENCHMARK(BM_SaveThroughWindow)
    ->ArgNames({"accounts", "indexed", "first", "paced"})
    ->ArgsProduct({{kFewAccounts, kManyAccounts}, {0, 1}, {0}, {1}})
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMicrosecond);
// A process a round: each opens the editor, so there are fewer still.
BENCHMARK(BM_SaveThroughWindow)
    ->ArgNames({"accounts", "indexed", "first", "paced"})
    ->ArgsProduct({{kFewAccounts, kManyAccounts}, {0, 1}, {1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMicrosecond);

// The duplicate-login check of an addition alone: one login looked up on the server, with an
// index on USUARIO or without one.
void BM_SaveLoginQuery(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    const bool indexed = state.range(1) != 0;
    Editor& editor = TheEditor(accounts);
    const std::string loginColumn(account::kLogin);
    editor.SetIndex(loginColumn, indexed);
    const std::string login = editor.held->Table().FieldByName(account::kLogin).AsString();
    orvanel::accounts::LoginLookup logins(editor.dm->connection);
    bool found = false;
    for (auto _ : state) found = logins.Held(login);
    if (!found) state.SkipWithError("the login was not found");
    editor.SetIndex(loginColumn, false);
    state.counters["accounts"] = accounts;
    state.counters["indexed"] = indexed ? 1 : 0;
}
BENCHMARK(BM_SaveLoginQuery)
    ->ArgNames({"accounts", "indexed"})
    ->ArgsProduct({{kFewAccounts, kManyAccounts}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The permissions report opened from the editor holding 100,000 accounts: every row read and
// decoded, both views built, the window shown; then closed. Gives the seconds until it was shown.
double OpenReportOnce(Editor& editor) {
    auto* open = editor.window->findChild<QPushButton*>(QStringLiteral("reportButton"));
    if (open == nullptr) throw std::runtime_error("no reportButton in the window");
    const auto start = Clock::now();
    open->click();
    QApplication::processEvents();
    const double took = Seconds(Clock::now() - start);
    auto* report = editor.window->findChild<orvanel::report::ReportWindow*>();
    if (report == nullptr) throw std::runtime_error("no report window");
    delete report;
    QApplication::processEvents();
    return took;
}

// What a process of BM_FirstReportOfAProcess does: the editor opened as at start-up, then the
// report opened once.
int FirstReportOfAProcess() {
    PrintFreshSeconds(OpenReportOnce(TheEditor(kManyAccounts)));
    return 0;
}

// The report opened again and again in the same process, and the first opening of fresh
// processes, as the operator meets it. Goal: under 1 s, by the worst of either.
std::vector<double> reportTimes, firstReportTimes;
void BM_OpenReport(benchmark::State& state) {
    Editor& editor = TheEditor(kManyAccounts);
    for (auto _ : state) {
        try {
            reportTimes.push_back(OpenReportOnce(editor));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        state.SetIterationTime(reportTimes.back());
    }
    state.counters["accounts"] = kManyAccounts;
}
BENCHMARK(BM_OpenReport)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FirstReportOfAProcess(benchmark::State& state) {
    TheEditor(kManyAccounts);  // the database made here, before the processes that use it
    firstReportTimes = TimeFreshProcesses(state, "first-report");
    state.counters["accounts"] = kManyAccounts;
}
BENCHMARK(BM_FirstReportOfAProcess)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

double WorstOf(const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
}

// After the report's benchmarks: their goal line.
void AddReportGoalLine() {
    if (reportTimes.empty() && firstReportTimes.empty()) return;  // not asked for
    if (reportTimes.empty() || firstReportTimes.empty()) {
        AddGoalLine("Report opened from the editor: NOT MEASURED in %s",
                    reportTimes.empty() ? "one process" : "fresh processes");
        return;
    }
    const double worst = std::max(WorstOf(reportTimes), WorstOf(firstReportTimes));
    AddGoalLine(
        "Report opened from the editor, %d accounts: the first of a fresh process median %.0f "
        "ms, worst %.0f ms; again in one process median %.0f ms, worst %.0f ms (%s)",
        kManyAccounts, Median(firstReportTimes) * 1000.0, WorstOf(firstReportTimes) * 1000.0,
        Median(reportTimes) * 1000.0, WorstOf(reportTimes) * 1000.0,
        Verdict(worst, 1.0, " s").c_str());
}

// ---- the history of changes --------------------------------------------------------------

constexpr int kHistoryRecords = 100000;

// Records as months of use leave them: a change of a password and one or two flags each, by a
// few operators on a few machines, spread over the accounts and over two years.
void FillHistory(const ConnectionSettings& server, int accounts) {
    Raw raw(server);
    const std::string database = DatabaseFor(accounts);
    raw.Exec("USE " + database);
    const auto held = raw.FirstRow("SELECT COUNT(*) FROM historico_contas");
    if (!held.empty() && std::stoi(held[0]) >= kHistoryRecords) return;
    raw.Exec("DELETE FROM historico_contas");
    constexpr int kBatch = 1000;
    std::mt19937 random(16);
    for (int first = 1; first <= kHistoryRecords; first += kBatch) {
        std::string changes =
            "INSERT INTO historico_contas (Codigo, quando, operador, maquina, conta, login, acao) "
            "VALUES ";
        std::string items =
            "INSERT INTO historico_contas_itens (historico, ordem, coluna, posicao, modulo, "
            "permissao, antes, depois) VALUES ";
        for (int id = first; id < first + kBatch; ++id) {
            const std::string key = std::to_string(id);
            const auto account = 1 + random() % static_cast<unsigned>(accounts);
            if (id > first) {
                changes += ',';
                items += ',';
            }
            changes += "(" + key + ", NOW() - INTERVAL " + std::to_string(random() % 63072000) +
                       " SECOND, 'GERENTE " + std::to_string(random() % 4) + "', 'CAIXA-" +
                       std::to_string(random() % 20) + "', " + std::to_string(account) +
                       ", 'LOGIN " + std::to_string(account) + "', 'Altera\xE7\xE3o')";
            items += "(" + key + ",1,'SENHA',0,'Conta','Senha',NULL,'senha alterada'),(" + key +
                     ",2,'UTI',2,'Utilit\xE1rios','Cancelamento de Vendas','N','S'),(" + key +
                     ",3,'CAI',4,'Caixa','Exclus\xE3o','S','N')";
        }
        raw.Exec(changes);
        raw.Exec(items);
    }
}

// Saves one after another on the open window at 100,000 accounts and 100,000 records, in pairs:
// one with the history off, one with it on (which also writes its record in the same
// transaction), the pair's order alternating, so that both see the same server and the same
// machine. With an index on dataprocessamento or without one: without it the quick refresh
// after every save reads the whole table, and that hides the record's cost.
void BM_SaveWithHistory(benchmark::State& state) {
    const bool indexed = state.range(0) != 0;
    Editor& editor = TheEditor(kManyAccounts);
    editor.SetIndex(std::string(account::kStamp), indexed);
    editor.MoveToSavedAccount();
    orvanel::accounts::AccountHistory history(editor.dm->connection, kKeys, "BENCH", "BENCH");
    history.Prepare();
    FillHistory(editor.server, kManyAccounts);
    Raw raw(editor.server);
    const std::string records =
        "SELECT COUNT(*) FROM " + DatabaseFor(kManyAccounts) + ".historico_contas";
    const int before = std::stoi(raw.FirstRow(records)[0]);
    ChangePassword(editor, OtherPassword(editor));
    QApplication::processEvents();
    std::map<bool, std::vector<double>> took;
    std::string problem;
    const auto save = [&](bool on) {
        if (on) history.Attach(editor.held->Table());
        const QString password = OtherPassword(editor);
        const auto start = Clock::now();
        ChangePassword(editor, password);
        took[on].push_back(Seconds(Clock::now() - start));
        history.Detach();
        QApplication::processEvents();
        if (problem.empty() && took[on].size() % 16 == 1) problem = SaveProblem(editor, password);
        return took[on].back();
    };
    bool onFirst = false;
    for (auto _ : state) {
        const double first = save(onFirst);
        state.SetIterationTime(first + save(!onFirst));
        onFirst = !onFirst;
    }
    const int recorded = std::stoi(raw.FirstRow(records)[0]) - before;
    if (problem.empty() && recorded != static_cast<int>(took[true].size())) {
        problem = "the history holds " + std::to_string(recorded) + " new records";
    }
    if (!problem.empty()) state.SkipWithError(problem.c_str());
    const double off = Median(took[false]);
    const double on = Median(took[true]);
    state.counters["off_us"] = off * 1e6;
    state.counters["on_us"] = on * 1e6;
    state.counters["ratio"] = on / off;
    AddGoalLine(
        "Save with the history on, %d accounts and %d records, %s index on dataprocessamento: "
        "%.3f ms, off %.3f ms, ratio %.2f (%s)",
        kManyAccounts, kHistoryRecords, indexed ? "with an" : "without an", on * 1000.0,
        off * 1000.0, on / off, Verdict(on / off, 1.5, "").c_str());
}
// A fixed count, so that each case runs once and says its goal once.
BENCHMARK(BM_SaveWithHistory)
    ->ArgName("indexed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(41)
    ->Unit(benchmark::kMicrosecond);

// ---- start-up of the whole program ----------------------------------------------------------

// The program beside this benchmark in the build tree.
std::string ProgramPath() {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / "Orvanel").string();
}

// Admin.ini and Orvanel.ini for the database of that many accounts.
void WriteConfig(const QTemporaryDir& directory, const ConnectionSettings& server, int accounts) {
    std::ofstream admin(directory.filePath(QStringLiteral("Admin.ini")).toStdString());
    admin << "[LOCAL]\r\nPORTA=" << server.port << "\r\nSERVIDOR=" << server.server
          << "\r\nBANCO=" << DatabaseFor(accounts) << "\r\n";
    std::ofstream own(directory.filePath(QStringLiteral("Orvanel.ini")).toStdString());
    own << "[ORVANEL]\r\nDB_USUARIO=" << server.user << "\r\nDB_SENHA=" << server.password
        << "\r\nTOKEN=" << kToken << "\r\nCHAVE_GLOBAL=" << kKeys.scrambleKey
        << "\r\nCHAVE_FLAG=" << kKeys.flagKey << "\r\n";
}

// Starts the program as a launcher does and gives the seconds until it reports the first account
// painted (its "orvanel.startup" log, switched on here); the program is then ended.
double StartProgram(const std::string& program, const std::string& configDirectory) {
    const auto start = Clock::now();
    const SpawnedProcess child = Spawn(
        program, {kToken, "BENCH"},
        {"QT_LOGGING_RULES=orvanel.startup.info=true", "ORVANEL_CONFIG_DIR=" + configDirectory},
        STDERR_FILENO);
    std::string said;
    double seconds = -1;
    while (seconds < 0 && Seconds(Clock::now() - start) < 120) {
        pollfd ready{child.output, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(child.output, buffer, sizeof buffer);
        if (got <= 0) break;
        said.append(buffer, static_cast<std::size_t>(got));
        if (said.find("first account painted") != std::string::npos) {
            seconds = Seconds(Clock::now() - start);
        }
    }
    kill(child.pid, SIGTERM);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.output);
    if (seconds < 0) throw std::runtime_error("the program did not paint an account: " + said);
    return seconds;
}

// A fresh connection and the editor's columns of every account, stored by Connector/C and
// copied field by field: what any program has to do before it can show the first one.
double PlainFetch(const ConnectionSettings& server, int accounts) {
    const auto start = Clock::now();
    Raw raw(server);
    std::string sql = "SELECT ";
    const auto fields = orvanel::accounts::EditorSetupFields();
    for (std::size_t i = 0; i < fields.size(); ++i) sql += (i > 0 ? "," : "") + fields[i].name;
    const std::size_t rows = raw.CopyAll(sql + " FROM " + DatabaseFor(accounts) + ".setup_i");
    if (rows != static_cast<std::size_t>(accounts)) throw std::runtime_error("plain fetch rows");
    return Seconds(Clock::now() - start);
}

// The real program started against that many accounts, from launch to the first account painted,
// alternately with a plain fetch of the same rows. The goal is for 1,000 accounts.
void BM_StartUp(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    const ConnectionSettings server = ReadBenchServer();
    MakeDatabase(server, accounts);
    QTemporaryDir config;
    WriteConfig(config, server, accounts);
    const std::string program = ProgramPath();
    std::vector<double> started, fetched;
    for (auto _ : state) {
        try {
            started.push_back(StartProgram(program, config.path().toStdString()));
            fetched.push_back(PlainFetch(server, accounts));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        state.SetIterationTime(started.back());
    }
    const double startUp = Median(started), fetch = Median(fetched);
    const double beyond = (startUp - fetch) * 1000.0;
    state.counters["startup_ms"] = startUp * 1000.0;
    state.counters["fetch_ms"] = fetch * 1000.0;
    state.counters["beyond_fetch_ms"] = beyond;
    state.SetLabel(Platform());
    AddGoalLine(
        "Start-up to the first account painted, %d accounts, %s platform: %.1f ms, plain "
        "fetch %.1f ms, %.1f ms beyond the fetch (%s)",
        accounts, Platform().c_str(), startUp * 1000.0, fetch * 1000.0, beyond,
        accounts <= 1000
            ? Verdict(beyond, 80.0, " ms").c_str()
            // The accounts are read over parallel ranges: well before one plain fetch ends.
            : (Verdict(startUp * 1000.0, fetch * 1000.0 - 100.0, " ms") +
               " for the fetch less 100 ms")
                  .c_str());
}

// The task of a process that a benchmark started for its first time.
int DoFreshProcessTask(const std::string& task) {
    if (task == "first-keystroke") return FirstKeystrokeOfAProcess(false);
    if (task == "first-keystroke-nothing") return FirstKeystrokeOfAProcess(true);
    if (task == "first-report") return FirstReportOfAProcess();
    if (task.rfind("first-save ", 0) == 0) return FirstSaveOfAProcess(task);
    std::fprintf(stderr, "unknown task %s\n", task.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    orvanel::desktop::InstallFontSubstitutes();
    if (const auto task = FreshProcessTask()) {
        const int status = DoFreshProcessTask(*task);
        theEditors.clear();
        return status;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::vector<int> sizes = {1000, kManyAccounts};
    if (const char* large = std::getenv("ORVANEL_BENCH_LARGE");
        large && std::string(large) == "1") {
        sizes.push_back(1000000);
    }
    for (const int accounts : sizes) {
        benchmark::RegisterBenchmark("BM_StartUp", BM_StartUp)
            ->Arg(accounts)
            ->UseManualTime()
            ->Iterations(accounts >= 1000000 ? 3 : 9)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AddReportGoalLine();
    orvanel::bench::PrintGoalLines();
    theEditors.clear();
    return 0;
}
