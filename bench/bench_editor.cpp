// The editor window on a setup_i of 100,000 accounts: loading one account into the 103 check
// boxes, and stepping through every account with "Próximo" (goal: under 1 ms a step).
//
// Needs a running server: ORVANEL_BENCH_SERVER_FILE names its facts file (section [server]: host,
// port, user, password), as scripts/db-server writes it. scripts/bench does all of this.

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "data/Ini.h"
#include "data/Settings.h"
#include "data/UDm.h"
#include "desktop/Fonts.h"
#include "desktop/MessageBoxes.h"
#include "editor/uPermissoes1.h"
#include "rights/Catalogue.h"

namespace {

constexpr int kAccounts = 100000;
const char* const kDatabase = "orvanel_bench_editor";
const orvanel::rights::Keys kKeys{"12/34", "K"};
const char* const kToken = "QVSIST2021X";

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
            throw std::runtime_error(std::string("cannot connect: ") + mysql_error(mysql_));
        }
    }
    ~Raw() { mysql_close(mysql_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    void Exec(const std::string& sql) {
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
            throw std::runtime_error(std::string(mysql_error(mysql_)) + " in " + sql.substr(0, 80));
        }
        do {
            if (MYSQL_RES* result = mysql_store_result(mysql_)) mysql_free_result(result);
        } while (mysql_next_result(mysql_) == 0);
        if (mysql_errno(mysql_) != 0) throw std::runtime_error(mysql_error(mysql_));
    }
    std::string Quote(const std::string& bytes) {
        std::string out(bytes.size() * 2 + 1, '\0');
        out.resize(mysql_real_escape_string(mysql_, out.data(), bytes.data(), bytes.size()));
        return "'" + out + "'";
    }

  private:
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

// A fresh database of kAccounts accounts with random flags, 50 employees and a company.
void MakeDatabase(const ServerFacts& server) {
    Raw raw(server);
    raw.Exec(std::string("DROP DATABASE IF EXISTS ") + kDatabase);
    raw.Exec(std::string("CREATE DATABASE ") + kDatabase + " CHARACTER SET latin1");
    raw.Exec(std::string("USE ") + kDatabase);
    raw.Exec(ReadSchema());
    raw.Exec("INSERT INTO configuracao (Nome) VALUES ('\xD3tica Exemplo')");
    for (int code = 1; code <= 50; ++code) {
        raw.Exec(
            "INSERT INTO Funcionario (nomefuncionario, ativo, apelido) VALUES ('FUNCION\xC1RIO " +
            std::to_string(code) + "', 'A', 'F" + std::to_string(code) + "')");
    }
    std::mt19937 random(2021);
    std::string columns = "USUARIO, SENHA, CODFUN";
    for (const auto& module : orvanel::rights::Catalogue())
        columns += ", " + std::string(module.column);
    constexpr int kBatch = 1000;
    for (int first = 0; first < kAccounts; first += kBatch) {
        std::string sql = "INSERT INTO setup_i (" + columns + ") VALUES ";
        for (int i = first; i < first + kBatch; ++i) {
            sql += i == first ? "(" : ",(";
            sql +=
                raw.Quote("USUARIO " + std::to_string(i)) + ", " +
                raw.Quote(orvanel::rights::ScrambleText("SENHA" + std::to_string(i % 97), kKeys)) +
                ", '" + std::to_string(1 + i % 50) + "'";
            for (const auto& module : orvanel::rights::Catalogue()) {
                std::string plain;
                for (int p = 0; p < module.n; ++p) plain += (random() & 1) != 0 ? 'S' : 'N';
                sql += ", " + raw.Quote(orvanel::rights::ScrambleText(plain, kKeys));
            }
            sql += ")";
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

// The editor as the program runs it, shown on the first of kAccounts accounts.
struct Editor {
    Editor() : server(ReadServer()) {
        MakeDatabase(server);
        std::ofstream admin(config.filePath(QStringLiteral("Admin.ini")).toStdString());
        admin << "[LOCAL]\r\nPORTA=" << server.port << "\r\nSERVIDOR=" << server.host
              << "\r\nBANCO=" << kDatabase << "\r\n";
        admin.close();
        settings.dbUser = server.user;
        settings.dbPassword = server.password;
        settings.launchToken = kToken;
        settings.keys = kKeys;
        dm = std::make_unique<orvanel::data::TDM>(settings, config.path().toStdString());
        dm->DataModuleCreate();
        window = std::make_unique<TfrmPermissoes1>(
            *dm, settings,
            QStringList{QStringLiteral("Orvanel"), QString::fromLatin1(kToken),
                        QStringLiteral("BENCH")},
            boxes);
        window->show();
        QApplication::processEvents();
        if (window->tbSetup_i.RecordCount() != kAccounts) {
            throw std::runtime_error("the table does not hold every account");
        }
        next = window->findChild<QToolButton*>(QStringLiteral("ToolButton12"));
    }

    ServerFacts server;
    QTemporaryDir config;
    orvanel::data::InstallationSettings settings;
    NoBoxes boxes;
    std::unique_ptr<orvanel::data::TDM> dm;
    std::unique_ptr<TfrmPermissoes1> window;
    QToolButton* next = nullptr;
};

// Made on first use and destroyed by main before the application object goes.
std::unique_ptr<Editor> theEditor;

Editor& TheEditor() {
    if (!theEditor) theEditor = std::make_unique<Editor>();
    return *theEditor;
}

void BM_ShowRecordRights(benchmark::State& state) {
    Editor& editor = TheEditor();
    for (auto _ : state) {
        editor.window->ShowRecordRights();
    }
}
BENCHMARK(BM_ShowRecordRights)->Unit(benchmark::kMicrosecond);

// Every account once, "Próximo" pressed as the operator presses it; with the repaint that the
// event loop then makes, or without it.
void BM_NextThroughAllAccounts(benchmark::State& state) {
    Editor& editor = TheEditor();
    const bool paint = state.range(0) != 0;
    editor.window->tbSetup_i.First();
    for (auto _ : state) {
        editor.next->click();
        if (paint) QApplication::processEvents();
    }
    state.counters["accounts"] = editor.window->tbSetup_i.RecNo();
}
BENCHMARK(BM_NextThroughAllAccounts)
    ->ArgName("repaint")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kAccounts - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    orvanel::desktop::InstallFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theEditor.reset();
    return 0;
}
