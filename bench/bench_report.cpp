// The permissions report with 100,000 accounts: building both views from the stored strings
// (goal: under 1 s), one keystroke of the report's find, and writing the spreadsheet file
// (goal: under 2 s, with memory that does not hold the whole file twice); the goals are met by
// the worst run, the median is beside it. Each case runs a few
// single-iteration repetitions, so the first run is shown with the others.
//
// No server needed: the accounts are made in memory as the editor would hold them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "report/CsvWriter.h"
#include "report/ReportModel.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"

namespace {

constexpr int kAccounts = 100000;
const orvanel::rights::Keys kKeys{"12/34", "K"};

// Accounts with random flags, strings of random length (some shorter, some longer than their
// module), logins and employee names with accents.
const std::vector<orvanel::report::AccountSource>& Accounts() {
    static const std::vector<orvanel::report::AccountSource> accounts = [] {
        std::mt19937 random(14);
        std::vector<orvanel::report::AccountSource> made(kAccounts);
        const auto modules = orvanel::rights::Catalogue();
        for (int i = 0; i < kAccounts; ++i) {
            auto& a = made[static_cast<std::size_t>(i)];
            a.login = "CAIXA " + std::to_string(i);
            a.employee = "JO\xC3O DA CONCEI\xC7\xC3O " + std::to_string(i);
            a.sector = i % 3 == 0 ? "GER\xCANCIA" : "LOJA";
            for (std::size_t m = 0; m < modules.size(); ++m) {
                std::string plain;
                const int length = modules[m].n - 1 + static_cast<int>(random() % 3);
                for (int p = 0; p < length; ++p) plain += random() % 2 ? 'S' : 'N';
                a.stored[m] = orvanel::rights::ScrambleText(plain, kKeys);
            }
        }
        return made;
    }();
    return accounts;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Every run's time of each case, for the goal lines.
std::vector<double> buildTimes, keystrokeTimes, writeTimes;
using orvanel::bench::Clock;
using orvanel::bench::Seconds;

void BM_BuildBothViews(benchmark::State& state) {
    const auto& accounts = Accounts();
    for (auto _ : state) {
        const auto start = Clock::now();
        orvanel::report::ReportModel model(accounts, kKeys);
        buildTimes.push_back(Seconds(Clock::now() - start));
        benchmark::DoNotOptimize(model.Holders(0).data());
        benchmark::DoNotOptimize(model.HeldModules(kAccounts - 1).data());
    }
    state.counters["accounts"] = kAccounts;
}
BENCHMARK(BM_BuildBothViews)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_FindKeystroke(benchmark::State& state) {
    orvanel::report::ReportModel model(Accounts(), kKeys);
    const char* const typed[] = {"c", "co", "con", "conc", "conce", "concei", "conceic"};
    std::size_t next = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        model.SetFind(typed[next++ % std::size(typed)]);
        keystrokeTimes.push_back(Seconds(Clock::now() - start));
        benchmark::DoNotOptimize(model.Shown().data());
    }
}
BENCHMARK(BM_FindKeystroke)->Iterations(7)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_WriteSpreadsheet(benchmark::State& state) {
    const orvanel::report::ReportModel model(Accounts(), kKeys);
    const auto path = std::filesystem::temp_directory_path() / "orvanel-bench-report.csv";
    long long growthKb = 0;
    for (auto _ : state) {
        const long long before = orvanel::bench::StatusKiB("VmRSS");
        ResetPeak();
        const auto start = Clock::now();
        orvanel::report::SaveCsv(model, path);
        writeTimes.push_back(Seconds(Clock::now() - start));
        growthKb = orvanel::bench::StatusKiB("VmHWM") - before;
    }
    const auto bytes = static_cast<double>(std::filesystem::file_size(path));
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["peak_growth_kB"] = static_cast<double>(growthKb);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteSpreadsheet)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void AddGoalLines() {
    using orvanel::bench::AddGoalLine;
    using orvanel::bench::Median;
    using orvanel::bench::Verdict;
    if (!buildTimes.empty()) {
        const double worst = *std::max_element(buildTimes.begin(), buildTimes.end());
        AddGoalLine("Report's two views, %d accounts: median %.0f ms, worst %.0f ms (%s)",
                    kAccounts, Median(buildTimes) * 1000.0, worst * 1000.0,
                    Verdict(worst, 1.0, " s").c_str());
    }
    if (!keystrokeTimes.empty()) {
        const double worst = *std::max_element(keystrokeTimes.begin(), keystrokeTimes.end());
        AddGoalLine(
            "Report's find, %d accounts: a keystroke median %.1f ms, worst %.1f ms (no goal of "
            "its own)",
            kAccounts, Median(keystrokeTimes) * 1000.0, worst * 1000.0);
    }
    if (!writeTimes.empty()) {
        const double worst = *std::max_element(writeTimes.begin(), writeTimes.end());
        AddGoalLine("Report's spreadsheet file, %d accounts: median %.0f ms, worst %.0f ms (%s)",
                    kAccounts, Median(writeTimes) * 1000.0, worst * 1000.0,
                    Verdict(worst, 2.0, " s").c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AddGoalLines();
    orvanel::bench::PrintGoalLines();
    return 0;
}
