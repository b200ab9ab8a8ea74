#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "data/Ini.h"

namespace orvanel::bench {
namespace {

std::vector<std::string>& GoalLines() {
    static std::vector<std::string> lines;
    return lines;
}

}  // namespace

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void OperatorPause() { std::this_thread::sleep_for(kOperatorPause); }

std::string Verdict(double value, double goal, const char* unit) {
    char text[96];
    if (value <= goal) {
        std::snprintf(text, sizeof text, "goal %.2f%s met", goal, unit);
    } else {
        std::snprintf(text, sizeof text, "goal %.2f%s MISSED by %.0f%%", goal, unit,
                      (value / goal - 1.0) * 100.0);
    }
    return text;
}

void AddGoalLine(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    GoalLines().emplace_back(text);
}

void PrintGoalLines() {
    for (const std::string& line : GoalLines()) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::vector<std::vector<std::string>> PlainFetch(MYSQL* mysql, const std::string& sql) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
        throw std::runtime_error(mysql_error(mysql));
    }
    MYSQL_RES* result = mysql_store_result(mysql);
    if (result == nullptr) throw std::runtime_error(mysql_error(mysql));
    const unsigned columns = mysql_num_fields(result);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(mysql_num_rows(result));
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        auto& copy = rows.emplace_back();
        copy.reserve(columns);
        for (unsigned i = 0; i < columns; ++i) {
            copy.emplace_back(row[i] != nullptr ? std::string(row[i], lengths[i]) : std::string());
        }
    }
    mysql_free_result(result);
    benchmark::DoNotOptimize(rows.data());
    return rows;
}

orvanel::data::ConnectionSettings ReadBenchServer() {
    const char* path = std::getenv("ORVANEL_BENCH_SERVER_FILE");
    if (path == nullptr || *path == '\0') {
        throw std::runtime_error("ORVANEL_BENCH_SERVER_FILE is not set (run scripts/bench)");
    }
    const orvanel::data::IniFile facts(path);
    if (!facts.Exists()) throw std::runtime_error(std::string("cannot read ") + path);
    orvanel::data::ConnectionSettings settings;
    settings.server = facts.ReadString("server", "host", "127.0.0.1");
    settings.port = static_cast<unsigned>(facts.ReadInteger("server", "port", 0));
    settings.user = facts.ReadString("server", "user", "root");
    settings.password = facts.ReadString("server", "password", "");
    return settings;
}

namespace {

// The server's threads, by the process id the server wrote beside its facts file.
std::vector<int> ServerThreads() {
    const char* facts = std::getenv("ORVANEL_BENCH_SERVER_FILE");
    if (facts == nullptr) return {};
    std::ifstream pidFile(std::filesystem::path(facts).parent_path() / "mysqld.pid");
    int pid = 0;
    if (!(pidFile >> pid) || pid <= 0) return {};
    std::vector<int> threads;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        threads.push_back(std::atoi(task.path().filename().c_str()));
    }
    return threads;
}

}  // namespace

TwoCores::TwoCores() {
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2) return;
    saved_.assign(reinterpret_cast<const unsigned char*>(&all),
                  reinterpret_cast<const unsigned char*>(&all) + sizeof all);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    serverThreads_ = ServerThreads();
    if (serverThreads_.empty()) return;
    for (const int thread : serverThreads_) sched_setaffinity(thread, sizeof two, &two);
    pinned_ = sched_setaffinity(0, sizeof two, &two) == 0;
}

TwoCores::~TwoCores() {
    if (saved_.empty()) return;
    cpu_set_t all;
    std::memcpy(&all, saved_.data(), sizeof all);
    sched_setaffinity(0, sizeof all, &all);
    // Threads the server started meanwhile took the two cores from the thread that started them.
    for (const int thread : ServerThreads()) sched_setaffinity(thread, sizeof all, &all);
}

long long StatusKiB(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long long value = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::atoll(line + length + 1);
            break;
        }
    }
    std::fclose(status);
    return value;
}

}  // namespace orvanel::bench
