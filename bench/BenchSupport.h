// What the benchmarks share: medians, the goal lines printed at the end of a run, and the plain
// Connector/C fetch that the layer is measured against.
#pragma once

#include <benchmark/benchmark.h>
#include <mysql.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "data/Connection.h"

namespace orvanel::bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration);
double Median(std::vector<double> values);

// An operator's pause before a save: nobody saves twice within a millisecond. Saves sent back to
// back find the server and the machine hot from the last one, and are faster than any save made
// by hand; the saves of the "paced" benchmarks wait this long first, untimed.
constexpr std::chrono::milliseconds kOperatorPause{100};
void OperatorPause();

// "goal 1.50 met" or "goal 1.50 MISSED by 12%"; with a unit, "goal 1.00 ms MISSED by 40% (0.40 ms
// over)". Lower is better.
std::string Verdict(double value, double goal, const char* unit = "");
// A line of the summary that PrintGoalLines prints once every benchmark has run.
void AddGoalLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintGoalLines();

// The plain way to read a result: stored whole by Connector/C, copied value by value into
// strings ("" for NULL), Connector/C's result freed. The copy is handed back so that the caller
// decides whether its freeing is timed.
std::vector<std::vector<std::string>> PlainFetch(MYSQL* mysql, const std::string& sql);

// A field of /proc/self/status in KiB (VmRSS: resident now, VmHWM: highest since the last
// reset), 0 when it cannot be read.
long long StatusKiB(const char* field);

// For its life, this thread (and the threads it starts) and every thread of the benchmarks'
// server run on the first two cores this process may use: a machine of two cores, where the
// program and the server share them. Pinned() is false where that could not be done.
class TwoCores {
  public:
    TwoCores();
    ~TwoCores();
    TwoCores(const TwoCores&) = delete;
    TwoCores& operator=(const TwoCores&) = delete;
    bool Pinned() const { return pinned_; }

  private:
    std::vector<unsigned char> saved_;  // this thread's cores before
    std::vector<int> serverThreads_;
    bool pinned_ = false;
};

// Where the first time in a process is what the operator meets, each sample is a process of its
// own: the benchmark starts its own binary again with a task in ORVANEL_BENCH_FRESH_TASK, that
// process does the task once, prints the seconds it took with PrintFreshSeconds and ends, and
// TimeInFreshProcess hands them back (it throws when the process fails or prints none). The
// process inherits the environment, so it finds the same server and platform.
std::optional<std::string> FreshProcessTask();
void PrintFreshSeconds(double seconds);
double TimeInFreshProcess(const std::string& task);
// Each round of the benchmark a fresh process of the task, its seconds the round's time; the
// seconds of each, or none after a failure, which skips the benchmark.
std::vector<double> TimeFreshProcesses(benchmark::State& state, const std::string& task);

// A started program: its process and the reading end of a pipe from its stdout or stderr.
struct SpawnedProcess {
    pid_t pid = 0;
    int output = -1;
};
// Starts program with these arguments and this process's environment, in which each of
// variables ("NAME=value") takes the place of one of the same name; stream (STDOUT_FILENO or
// STDERR_FILENO) goes into the pipe. Throws when it cannot be started.
SpawnedProcess Spawn(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& variables, int stream);

// The private server that scripts/bench started, from the file ORVANEL_BENCH_SERVER_FILE names
// (section [server]: host, port, user, password); no database chosen.
orvanel::data::ConnectionSettings ReadBenchServer();

}  // namespace orvanel::bench
