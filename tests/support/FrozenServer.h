#pragma once

// A test server's process frozen with SIGSTOP: what a server that stops answering looks like.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace orvanel::test {

// The process id the server of a data directory wrote, 0 when there is none.
inline pid_t ServerPid(const std::string& dataDir) {
    std::ifstream file(dataDir + "/mysqld.pid");
    pid_t pid = 0;
    file >> pid;
    return pid;
}

// True once every thread of the process has stopped: kill() returns before a busy machine has
// stopped them all, and a thread still running could answer.
inline bool AllThreadsStopped(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) return false;
        const char state = line[close + 2];
        if (state != 'T' && state != 't') return false;
    }
    return !error;
}

// The server's process frozen for the scope's life; it runs again also when the test fails.
class FrozenServer {
  public:
    explicit FrozenServer(const std::string& dataDir) : pid_(ServerPid(dataDir)) {
        if (pid_ <= 0) return;
        kill(pid_, SIGSTOP);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!AllThreadsStopped(pid_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FrozenServer() { Resume(); }
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;
    bool Frozen() const { return pid_ > 0 && AllThreadsStopped(pid_); }
    void Resume() {
        if (pid_ > 0) kill(pid_, SIGCONT);
        pid_ = 0;
    }

  private:
    pid_t pid_;
};

}  // namespace orvanel::test
