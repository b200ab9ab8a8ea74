#pragma once

// A database of its own for each test, on the private server that the test run starts.

#include <mysql.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::test {

struct ServerFacts {
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
    std::string socket;
};

// The facts file written by scripts/db-server ($ORVANEL_TEST_SERVER_FILE, else the build tree's);
// throws std::runtime_error when it is absent or incomplete.
const ServerFacts& Server();
// The facts of the file at `path` (the same format: section [server]).
ServerFacts ReadServerFacts(const std::string& path);

// Absolute path of tests/fixtures/<file>.
std::string FixturePath(std::string_view file);

// A fresh database with a connection of its own (latin1, TCP), dropped when destroyed.
class TestDatabase {
  public:
    explicit TestDatabase(bool loadSchema = true);
    // A fresh database like the one above, on another private server.
    TestDatabase(const ServerFacts& server, bool loadSchema);
    // A session of its own on another server (a cluster's other node) in the database `name`
    // that already exists there; it leaves the database in place when destroyed.
    TestDatabase(const ServerFacts& server, std::string name);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Name() const;
    // Runs one or more statements; throws std::runtime_error with the server's message.
    void Exec(std::string_view sql);
    // The rows of the first result, byte for byte; nullopt for NULL.
    std::vector<std::vector<std::optional<std::string>>> Rows(std::string_view sql);
    MYSQL* Raw();

  private:
    void Send(std::string_view sql);
    void DiscardResults();

    void Connect(const ServerFacts& server);

    MYSQL* mysql_ = nullptr;
    std::string name_;
    bool owned_ = true;
};

}  // namespace orvanel::test
