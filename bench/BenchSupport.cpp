#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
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
    char text[128];
    if (value <= goal) {
        std::snprintf(text, sizeof text, "goal %.2f%s met", goal, unit);
        return text;
    }
    // Below 10% a whole percent would say "missed by 0%".
    const double percent = (value / goal - 1.0) * 100.0;
    const int decimals = percent < 10.0 ? 1 : 0;
    if (*unit != '\0') {
        std::snprintf(text, sizeof text, "goal %.2f%s MISSED by %.*f%% (%.2f%s over)", goal, unit,
                      decimals, percent, value - goal, unit);
    } else {
        std::snprintf(text, sizeof text, "goal %.2f MISSED by %.*f%%", goal, decimals, percent);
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

namespace {

constexpr const char* kFreshTaskVariable = "ORVANEL_BENCH_FRESH_TASK";
constexpr const char* kFreshSecondsTag = "fresh_seconds=";

}  // namespace

std::optional<std::string> FreshProcessTask() {
    const char* task = std::getenv(kFreshTaskVariable);
    if (task == nullptr || *task == '\0') return std::nullopt;
    return std::string(task);
}

void PrintFreshSeconds(double seconds) {
    std::printf("%s%.9f\n", kFreshSecondsTag, seconds);
    std::fflush(stdout);
}

SpawnedProcess Spawn(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& variables, int stream) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view held(*variable);
        const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const auto& v) {
            const auto name = v.find('=');
            return held.substr(0, held.find('=')) == std::string_view(v).substr(0, name);
        });
        if (!replaced) environment.emplace_back(held);
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], stream);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    SpawnedProcess child;
    const int failed =
        posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    child.output = pipeEnds[0];
    return child;
}

double TimeInFreshProcess(const std::string& task) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const SpawnedProcess child =
        Spawn(self, {}, {std::string(kFreshTaskVariable) + "=" + task}, STDOUT_FILENO);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = read(child.output, buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    close(child.output);
    int status = 0;
    waitpid(child.pid, &status, 0);
    const auto tag = said.rfind(kFreshSecondsTag);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || tag == std::string::npos) {
        throw std::runtime_error("the fresh process of \"" + task + "\" failed: " + said);
    }
    return std::atof(said.c_str() + tag + std::strlen(kFreshSecondsTag));
}

std::vector<double> TimeFreshProcesses(benchmark::State& state, const std::string& task) {
    std::vector<double> times;
    for (auto _ : state) {
        try {
            times.push_back(TimeInFreshProcess(task));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return {};
        }
        state.SetIterationTime(times.back());
    }
    return times;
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
