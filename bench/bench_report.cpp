// The permissions report with 100,000 accounts: building both views from the stored strings
// (goal: under 1 s), the grid (model, view and first paint; goal: under 1 s), one keystroke of
// the report's find (goal: under 20 ms), sorting the grid by a column (goal: under 300 ms),
// writing the spreadsheet file (goal: under 2 s, with memory that does not hold the whole file
// twice) and the PDF of every account by permission (its time and pages reported, through its
// progress; beside it, what it took when every text was laid out by the text engine on its
// own); the goals are met by the worst run, the median is beside it. Each case runs a few
// single-iteration repetitions, so the first run is shown with the others.
//
// No server needed: the accounts are made in memory as the editor would hold them.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "desktop/Fonts.h"
#include "report/CsvWriter.h"
#include "report/GridTable.h"
#include "report/GridView.h"
#include "report/ReportDocument.h"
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
            a.key = std::to_string(i + 1);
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
std::vector<double> buildTimes, gridTimes, keystrokeTimes, sortTimes, writeTimes;
// The PDF of every account: its pages, size and time, and how often its progress was asked.
std::size_t pdfPages = 0, pdfProgressCalls = 0;
double pdfMegabytes = 0, pdfSeconds = 0;
using orvanel::bench::Clock;
using orvanel::bench::Seconds;

void BM_BuildBothViews(benchmark::State& state) {
    const auto& accounts = Accounts();
    for (auto _ : state) {
        const auto start = Clock::now();
        orvanel::report::ReportModel model(accounts, kKeys);
        buildTimes.push_back(Seconds(Clock::now() - start));
        benchmark::DoNotOptimize(model.Holders(0).data());
        benchmark::DoNotOptimize(model.HeldModules(kAccounts - 1).size());
    }
    state.counters["accounts"] = kAccounts;
}
BENCHMARK(BM_BuildBothViews)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The model, the grid's table and view, and the view painted once at a window's size.
void BM_BuildGrid(benchmark::State& state) {
    const auto& accounts = Accounts();
    for (auto _ : state) {
        const auto start = Clock::now();
        orvanel::report::ReportModel model(accounts, kKeys);
        orvanel::report::GridTable table(model);
        orvanel::report::GridView view;
        view.resize(1200, 700);
        view.SetGrid(&table);
        const QPixmap painted = view.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        gridTimes.push_back(Seconds(Clock::now() - start));
        view.FrozenView()->setModel(nullptr);
        view.setModel(nullptr);
    }
}
BENCHMARK(BM_BuildGrid)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_FindKeystroke(benchmark::State& state) {
    orvanel::report::ReportModel model(Accounts(), kKeys);
    const char* const typed[] = {"c", "co", "con", "conc", "conce", "concei", "conceic", "9"};
    std::size_t next = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        model.SetFind(typed[next++ % std::size(typed)]);
        keystrokeTimes.push_back(Seconds(Clock::now() - start));
        benchmark::DoNotOptimize(model.Shown().data());
    }
}
BENCHMARK(BM_FindKeystroke)->Iterations(8)->Repetitions(3)->Unit(benchmark::kMillisecond);

// By login, employee, sector, total and a permission, each way.
void BM_SortGrid(benchmark::State& state) {
    orvanel::report::ReportModel model(Accounts(), kKeys);
    const std::size_t columns[] = {orvanel::report::kGridLogin, orvanel::report::kGridEmployee,
                                   orvanel::report::kGridSector, orvanel::report::kGridTotal,
                                   orvanel::report::kGridFirst + 40};
    std::size_t next = 0;
    for (auto _ : state) {
        const std::size_t column = columns[next / 2 % std::size(columns)];
        const bool descending = next++ % 2 == 1;
        const auto start = Clock::now();
        model.SortBy(column, descending);
        sortTimes.push_back(Seconds(Clock::now() - start));
        benchmark::DoNotOptimize(model.Rows().data());
    }
}
BENCHMARK(BM_SortGrid)->Iterations(10)->Unit(benchmark::kMillisecond);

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

// The PDF by permission of every account, as the window writes it, with its progress asked at
// every page; the progress is printed every tenth of the way.
void BM_PdfOfAllAccounts(benchmark::State& state) {
    const orvanel::report::ReportModel model(Accounts(), kKeys);
    const auto file = std::filesystem::temp_directory_path() / "orvanel-bench-report.pdf";
    const QString path = QString::fromStdString(file.string());
    const orvanel::report::ReportHeading heading{
        QStringLiteral("Bench"), QStringLiteral("GERENTE"), {}};
    for (auto _ : state) {
        const auto start = Clock::now();
        std::size_t tenths = 0;
        orvanel::report::SavePdf(model, heading, path, [&](std::size_t done, std::size_t total) {
            ++pdfProgressCalls;
            pdfPages = total;
            if (done * 10 / total != tenths) {
                tenths = done * 10 / total;
                std::fprintf(stderr, "  PDF: page %zu of %zu after %.1f s\n", done, total,
                             Seconds(Clock::now() - start));
            }
            return true;
        });
        pdfSeconds = Seconds(Clock::now() - start);
    }
    pdfMegabytes = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::filesystem::remove(file);
    state.counters["pages"] = static_cast<double>(pdfPages);
    state.counters["file_MB"] = pdfMegabytes;
}
BENCHMARK(BM_PdfOfAllAccounts)->Iterations(1)->Unit(benchmark::kSecond);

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
    if (!gridTimes.empty()) {
        const double worst = *std::max_element(gridTimes.begin(), gridTimes.end());
        AddGoalLine(
            "Report's grid built and painted, %d accounts: median %.0f ms, worst %.0f ms "
            "(%s)",
            kAccounts, Median(gridTimes) * 1000.0, worst * 1000.0,
            Verdict(worst, 1.0, " s").c_str());
    }
    if (!keystrokeTimes.empty()) {
        const double worst = *std::max_element(keystrokeTimes.begin(), keystrokeTimes.end());
        AddGoalLine("Report's find, %d accounts: a keystroke median %.1f ms, worst %.1f ms (%s)",
                    kAccounts, Median(keystrokeTimes) * 1000.0, worst * 1000.0,
                    Verdict(worst * 1000.0, 20.0, " ms").c_str());
    }
    if (!sortTimes.empty()) {
        const double worst = *std::max_element(sortTimes.begin(), sortTimes.end());
        AddGoalLine(
            "Report's grid sorted by a column, %d accounts: median %.0f ms, worst %.0f ms "
            "(%s)",
            kAccounts, Median(sortTimes) * 1000.0, worst * 1000.0,
            Verdict(worst * 1000.0, 300.0, " ms").c_str());
    }
    if (!writeTimes.empty()) {
        const double worst = *std::max_element(writeTimes.begin(), writeTimes.end());
        AddGoalLine("Report's spreadsheet file, %d accounts: median %.0f ms, worst %.0f ms (%s)",
                    kAccounts, Median(writeTimes) * 1000.0, worst * 1000.0,
                    Verdict(worst, 2.0, " s").c_str());
    }
    if (pdfPages > 0) {
        AddGoalLine(
            "Report's PDF by permission, %d accounts: %zu pages, %.0f MB, %.1f s, %.2f ms "
            "a page, its progress asked %zu times (no goal: reported; with each text laid out "
            "on its own it took 336 s for 93139 pages, 275 MB)",
            kAccounts, pdfPages, pdfMegabytes, pdfSeconds,
            pdfSeconds * 1000.0 / static_cast<double>(pdfPages), pdfProgressCalls);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);  // the grid is a widget
    orvanel::desktop::InstallFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AddGoalLines();
    orvanel::bench::PrintGoalLines();
    return 0;
}
