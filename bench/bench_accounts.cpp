// A changed profile re-applied to 10,000 accounts in one transaction, and one permission granted
// to a whole sector of 10,000 accounts by a bulk change, each with the history of changes on and
// off: the time from the accounts held to the commit, and the statements sent.
//
// Needs a running server: ORVANEL_BENCH_SERVER_FILE names its facts file, as scripts/db-server
// writes it. scripts/bench does all of this.

#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "accounts/AccountBatch.h"
#include "accounts/AccountHistory.h"
#include "accounts/BulkChange.h"
#include "accounts/Columns.h"
#include "accounts/ProfileRights.h"
#include "accounts/SetupRecord.h"
#include "bench/BenchSupport.h"
#include "data/DataSet.h"
#include "data/Statement.h"

namespace {

using namespace orvanel;
using bench::Clock;

constexpr int kAccounts = 10000;
constexpr double kGoalSeconds = 5.0;
const rights::Keys kKeys{"12/34", "K"};
constexpr const char* kDatabase = "orvanel_bench_profiles";

data::ConnectionSettings Settings() {
    data::ConnectionSettings settings = bench::ReadBenchServer();
    settings.database = kDatabase;
    return settings;
}

// The suite's setup_i as the tests' fixture has it.
std::string SetupTableSql() {
    std::ifstream file(std::string(ORVANEL_FIXTURES_DIR) + "/schema.sql");
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    const auto start = all.find("CREATE TABLE `setup_i`");
    const auto end = all.find(';', start);
    if (start == std::string::npos || end == std::string::npos) {
        throw std::runtime_error("tests/fixtures/schema.sql has no setup_i");
    }
    return all.substr(start, end - start);
}

void Exec(data::Connection& connection, const std::string& sql) {
    data::detail::Write(connection, sql, {});
}

// Every account refusing everything, as a profile's accounts stood before it changed.
void ResetRights(data::Connection& connection) {
    const auto none = accounts::StoredRights(accounts::NoRights(), kKeys);
    std::string sql = "UPDATE setup_i SET ";
    std::vector<data::detail::Parameter> parameters;
    std::size_t m = 0;
    for (const rights::Module& module : rights::Catalogue()) {
        sql += m == 0 ? "" : ",";
        sql += module.column;
        sql += "=?";
        parameters.emplace_back(none[m++]);
    }
    data::detail::Write(connection, sql, parameters);
}

void MakeDatabase() {
    static bool made = false;
    if (made) return;
    data::ConnectionSettings server = bench::ReadBenchServer();
    data::Connection root(server);
    Exec(root, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
    Exec(root, std::string("CREATE DATABASE ") + kDatabase + " CHARACTER SET latin1");
    data::Connection connection(Settings());
    Exec(connection, SetupTableSql());
    Exec(connection,
         "INSERT INTO setup_i (USUARIO, SENHA, CODFUN, setor, apelido, contrasenha) "
         "SELECT CONCAT('CONTA', seq), 'x', seq % 1000, 'CAIXA', CONCAT('APELIDO ', seq), 'S' "
         "FROM seq_1_to_" +
             std::to_string(kAccounts));
    ResetRights(connection);
    made = true;
}

// What each kind of batch took, with the history off and on: its median and the statements sent.
struct Timed {
    double median = 0;
    std::size_t statements = 0;
};
using Results = std::map<bool, Timed>;
Results reapplied, bulkChanged;

// What the profile now grants that it did not: the cash desk's access, inclusion and report.
accounts::PlainRights ChangedProfile() {
    accounts::PlainRights plain = accounts::NoRights();
    plain[17] = "SSNNS";
    return plain;
}

using PlanBatch = std::function<std::vector<accounts::BatchAccount>(const data::Table&)>;

// Each round every account refused everything again and read again (not timed), then the time
// from the held accounts to the commit: the batch planned by plan and applied in one transaction,
// with the history of changes when the benchmark's argument says so, under that description.
void TimeBatches(benchmark::State& state, const PlanBatch& plan, const std::string& description,
                 Results& results) {
    const bool withHistory = state.range(0) != 0;
    MakeDatabase();
    data::Connection connection(Settings());
    data::Table table(connection, std::string(accounts::kAccountsTable),
                      accounts::EditorSetupFields());
    table.Open();
    accounts::AccountHistory history(connection, kKeys, "GERENTE", "BANCADA");
    std::vector<double> times;
    for (auto _ : state) {
        ResetRights(connection);
        table.Refresh();
        const auto start = Clock::now();
        const auto batch = plan(table);
        accounts::AccountBatch apply(connection, std::string(accounts::kAccountsTable),
                                     std::string(accounts::account::kKey),
                                     accounts::EditorWrittenColumns(), accounts::SecretColumns());
        if (withHistory) apply.SetHistory(&history, description);
        const auto result = apply.Apply(batch);
        const double seconds = bench::Seconds(Clock::now() - start);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        results[withHistory].statements = result.statements;
        if (result.changed != static_cast<std::size_t>(kAccounts)) {
            state.SkipWithError("not every account changed");
            return;
        }
    }
    results[withHistory].median = bench::Median(times);
}

// The profile's accounts decoded from the held strings and given what the changed profile grants.
std::vector<accounts::BatchAccount> ReappliedProfile(const data::Table& table) {
    const accounts::PlainRights before = accounts::NoRights();
    const accounts::PlainRights after = ChangedProfile();
    std::vector<accounts::BatchAccount> batch;
    batch.reserve(static_cast<std::size_t>(table.RecordCount()));
    std::array<std::string, accounts::kRightsColumns> stored;
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
        std::size_t m = 0;
        for (const rights::Module& module : rights::Catalogue()) {
            stored[m++] =
                std::string(table.HeldValue(recNo, table.FieldByName(module.column)).value_or(""));
        }
        const auto account = accounts::PlainOf(stored, kKeys);
        batch.push_back(
            {table.ValueAt(recNo, accounts::account::kKey),
             [&table, recNo](std::string_view column) {
                 return table.HeldValue(recNo, table.FieldByName(column));
             },
             accounts::StoredRights(accounts::Reapplied(before, after, account, true), kKeys)});
    }
    return batch;
}

void BM_ReapplyProfile(benchmark::State& state) {
    TimeBatches(state, ReappliedProfile, "Perfil CAIXA aplicado", reapplied);
}

// "Caixa: Relatório" granted to every account of the sector CAIXA: from choosing the accounts
// and planning what each is to hold to the commit.
void BM_BulkChange(benchmark::State& state) {
    accounts::RightsChange change;
    change.grants.insert({17, 5});
    const auto plan = [&change](const data::Table& table) {
        return accounts::PlanBulkChange(table, accounts::RowsInSector(table, "CAIXA"), change,
                                        kKeys)
            .batch;
    };
    TimeBatches(state, plan, "Altera\xE7\xE3o em lote: setor CAIXA", bulkChanged);
}

void AddGoalLines(const Results& results, const char* what) {
    for (const auto& [withHistory, timed] : results) {
        bench::AddGoalLine(
            "%s %d accounts in one transaction, history %s: %.2f s, %zu statements "
            "(%s)",
            what, kAccounts, withHistory ? "on" : "off", timed.median, timed.statements,
            bench::Verdict(timed.median, kGoalSeconds, " s").c_str());
    }
}

void ReportGoals() {
    AddGoalLines(bulkChanged, "One permission granted to a sector of");
    AddGoalLines(reapplied, "Profile re-applied to");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const auto& [name, run] : {std::pair{"BM_ReapplyProfile", &BM_ReapplyProfile},
                                    std::pair{"BM_BulkChange", &BM_BulkChange}}) {
        benchmark::RegisterBenchmark(name, run)
            ->ArgName("history")
            ->Arg(0)
            ->Arg(1)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportGoals();
    bench::PrintGoalLines();
    return 0;
}
