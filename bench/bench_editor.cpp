// The editor window on setup_i tables of realistic accounts: loading one account into the 103
// check boxes, stepping through 100,000 accounts with "Próximo" (goal: under 1 ms a step), and
// saving a changed account with 100 and with 100,000 accounts (goal: the larger table within 1.5
// times the cost of the smaller).
//
// Needs a running server: ORVANEL_BENCH_SERVER_FILE names its facts file (section [server]: host,
// port, user, password), as scripts/db-server writes it. scripts/bench does all of this.

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/DataModule.h"
#include "data/Ini.h"
#include "data/Settings.h"
#include "desktop/Fonts.h"
#include "desktop/MessageBoxes.h"
#include "editor/EditorWindow.h"
#include "rights/Catalogue.h"

namespace {

constexpr int kManyAccounts = 100000;
constexpr int kFewAccounts = 100;
constexpr int kEmployees = 50;
const orvanel::rights::Keys kKeys{"12/34", "K"};
const char* const kToken = "QVSIST2021X";

std::string DatabaseFor(int accounts) { return "orvanel_bench_editor_" + std::to_string(accounts); }

struct ServerFacts {
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
};

ServerFacts ReadServer() {
    const char* path = std::getenv("ORVANEL_BENCH_SERVER_FILE");
    if (path == nullptr || *path == '\0') {
        throw std::runtime_error("ORVANEL_BENCH_SERVER_FILE is not set (run scripts/bench)");
    }
    const orvanel::data::IniFile facts(path);
    if (!facts.Exists()) throw std::runtime_error(std::string("cannot read ") + path);
    return {facts.ReadString("server", "host", "127.0.0.1"),
            static_cast<unsigned>(facts.ReadInteger("server", "port", 0)),
            facts.ReadString("server", "user", "root"), facts.ReadString("server", "password", "")};
}

class Raw {
  public:
    explicit Raw(const ServerFacts& server) : mysql_(mysql_init(nullptr)) {
        const unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "latin1");
        mysql_options(mysql_, MYSQL_OPT_PROTOCOL, &protocol);
        if (mysql_real_connect(mysql_, server.host.c_str(), server.user.c_str(),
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

// A fresh database of its own for that many accounts, with the employees and the company.
void MakeDatabase(const ServerFacts& server, int accounts) {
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
    explicit Editor(int count) : server(ReadServer()), accounts(count) {
        MakeDatabase(server, accounts);
        std::ofstream admin(config.filePath(QStringLiteral("Admin.ini")).toStdString());
        admin << "[LOCAL]\r\nPORTA=" << server.port << "\r\nSERVIDOR=" << server.host
              << "\r\nBANCO=" << DatabaseFor(accounts) << "\r\n";
        admin.close();
        settings.dbUser = server.user;
        settings.dbPassword = server.password;
        settings.launchToken = kToken;
        settings.keys = kKeys;
        dm = std::make_unique<orvanel::data::DataModule>(settings, config.path().toStdString());
        dm->OpenDatabase();
        window = std::make_unique<EditorWindow>(
            *dm, settings,
            QStringList{QStringLiteral("Orvanel"), QString::fromLatin1(kToken),
                        QStringLiteral("BENCH")},
            boxes);
        window->show();
        QApplication::processEvents();
        if (window->accountsTable.RecordCount() != accounts) {
            throw std::runtime_error("the table does not hold every account");
        }
        next = Button("nextButton");
        change = Button("changeButton");
        save = Button("saveButton");
        password = window->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        if (password == nullptr) throw std::runtime_error("no passwordEdit in the window");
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

    ServerFacts server;
    int accounts;
    QTemporaryDir config;
    orvanel::data::InstallationSettings settings;
    NoBoxes boxes;
    std::unique_ptr<orvanel::data::DataModule> dm;
    std::unique_ptr<EditorWindow> window;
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

void BM_ShowRecordRights(benchmark::State& state) {
    Editor& editor = TheEditor(kManyAccounts);
    for (auto _ : state) {
        editor.window->ShowAccount();
    }
}
BENCHMARK(BM_ShowRecordRights)->Unit(benchmark::kMicrosecond);

// Every account once, "Próximo" pressed as the operator presses it; with the repaint that the
// event loop then makes, or without it.
void BM_NextThroughAllAccounts(benchmark::State& state) {
    Editor& editor = TheEditor(kManyAccounts);
    const bool paint = state.range(0) != 0;
    editor.window->accountsTable.First();
    for (auto _ : state) {
        editor.next->click();
        if (paint) QApplication::processEvents();
    }
    state.counters["accounts"] = editor.window->accountsTable.RecNo();
}
BENCHMARK(BM_NextThroughAllAccounts)
    ->ArgName("repaint")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kManyAccounts - 1)
    ->Unit(benchmark::kMicrosecond);

// One change of the current account's password as the operator makes it: "&Altera", the
// password typed, "    &Salvar    " (the checks, the completion, the post, the quick refresh).
void ChangePassword(Editor& editor, const QString& password) {
    editor.change->click();
    editor.password->setText(password);
    editor.save->click();
}

// What the first save stored, read back by another connection; empty when it is right.
std::string SaveProblem(Editor& editor, const QString& password) {
    auto& table = editor.window->accountsTable;
    if (table.State() != orvanel::data::DataSetState::Browse) return "still editing after Salvar";
    const std::string code = table.FieldByName("Codigo").AsString();
    Raw raw(editor.server);
    const auto row = raw.FirstRow("SELECT SENHA, contrasenha FROM " + DatabaseFor(editor.accounts) +
                                  ".setup_i WHERE Codigo=" + code);
    const std::string plain = password.toStdString();
    if (row.size() != 2) return "the account is gone";
    if (row[0] != orvanel::rights::ScrambleText(plain, kKeys)) return "SENHA was not stored";
    if (row[1] != plain) return "contrasenha was not stored";
    return {};
}

// Mean seconds a save took, by (accounts, indexed), for the ratio of the two sizes.
std::map<std::pair<int, bool>, double> saveSeconds;

void BM_SaveThroughWindow(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    const bool indexed = state.range(1) != 0;
    Editor& editor = TheEditor(accounts);
    editor.SetIndex("dataprocessamento", indexed);
    // Two passwords in turn, so that every save changes the row.
    const std::array<QString, 2> passwords = {QStringLiteral("BENCH01"), QStringLiteral("BENCH02")};
    std::size_t round = 0;
    ChangePassword(editor, passwords[round]);
    if (const std::string problem = SaveProblem(editor, passwords[round]); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ChangePassword(editor, passwords[++round % passwords.size()]);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
        // The repaint and the events the handlers posted, left out of the time: they cost the
        // same whatever the size of the table.
        QApplication::processEvents();
    }
    const double mean = seconds / static_cast<double>(state.iterations());
    saveSeconds[{accounts, indexed}] = mean;
    state.counters["accounts"] = accounts;
    state.counters["indexed"] = indexed ? 1 : 0;
    if (const auto few = saveSeconds.find({kFewAccounts, indexed});
        accounts != kFewAccounts && few != saveSeconds.end()) {
        state.counters["ratio_to_100"] = mean / few->second;
    }
}
// The smaller table first: the larger one's ratio needs its time.
BENCHMARK(BM_SaveThroughWindow)
    ->ArgNames({"accounts", "indexed"})
    ->Args({kFewAccounts, 0})
    ->Args({kFewAccounts, 1})
    ->Args({kManyAccounts, 0})
    ->Args({kManyAccounts, 1})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMicrosecond);

// The logins Salvar reads afresh at every save, alone: the one part of a save that reads every
// account of the table whatever its indexes.
// The duplicate-login check of an addition alone: one login looked up on the server, with an
// index on USUARIO or without one.
void BM_SaveLoginQuery(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    const bool indexed = state.range(1) != 0;
    Editor& editor = TheEditor(accounts);
    editor.SetIndex("USUARIO", indexed);
    const std::string login = editor.window->accountsTable.FieldByName("USUARIO").AsString();
    auto& logins = editor.window->loginQuery;
    bool found = false;
    for (auto _ : state) {
        logins.SetParameters({login});
        logins.Open();
        found = logins.Locate("USUARIO", login);
    }
    if (!found) state.SkipWithError("the login was not found");
    logins.Close();
    editor.SetIndex("USUARIO", false);
    state.counters["accounts"] = accounts;
    state.counters["indexed"] = indexed ? 1 : 0;
}
BENCHMARK(BM_SaveLoginQuery)
    ->ArgNames({"accounts", "indexed"})
    ->ArgsProduct({{kFewAccounts, kManyAccounts}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void PrintSaveRatios() {
    for (const bool indexed : {false, true}) {
        const auto few = saveSeconds.find({kFewAccounts, indexed});
        const auto many = saveSeconds.find({kManyAccounts, indexed});
        if (few == saveSeconds.end() || many == saveSeconds.end()) continue;
        std::printf(
            "Save through the window, %s index on dataprocessamento: %d accounts %.3f ms, "
            "%d accounts %.3f ms, ratio %.2f (goal: within 1.5)\n",
            indexed ? "with an" : "without an", kFewAccounts, few->second * 1000.0, kManyAccounts,
            many->second * 1000.0, many->second / few->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    orvanel::desktop::InstallFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSaveRatios();
    theEditors.clear();
    return 0;
}
