#pragma once

// A database of its own for each test, on the private server that the test run starts.

#include <mysql.h>

#include <optional>
#include <ostream>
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

// One shape of the suite's three tables as installations have them. A test of anything that
// touches stored bytes runs over every one of Schemas().
struct Schema {
    const char* name;     // names the test's row: letters, digits and "_" only
    const char* file;     // in tests/fixtures
    const char* charset;  // the database's default character set
};
// latin1 first (the suite's own, and what a test without a schema gets); then utf8mb4 text
// columns with VARBINARY permission strings and SENHA, CODFUN CHAR(3), another column order and
// a column the program does not know.
const std::vector<Schema>& Schemas();
const Schema& DefaultSchema();
// Throws std::invalid_argument for a name not in Schemas().
const Schema& SchemaNamed(std::string_view name);
// How a test framework prints a schema: its name.
inline void PrintTo(const Schema& schema, std::ostream* out) { *out << schema.name; }
// The name of a parameterized test's schema, for a test name generator such as GoogleTest's.
struct SchemaName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

// A fresh database with a connection of its own (latin1, TCP), dropped when destroyed.
class TestDatabase {
  public:
    // With loadSchema, the default schema's tables.
    explicit TestDatabase(bool loadSchema = true);
    explicit TestDatabase(const Schema& schema);
    // A fresh database like the ones above, on another private server.
    TestDatabase(const ServerFacts& server, bool loadSchema);
    TestDatabase(const ServerFacts& server, const Schema& schema);
    // A session of its own on another server (a cluster's other node) in the database `name`
    // that already exists there; it leaves the database in place when destroyed.
    TestDatabase(const ServerFacts& server, std::string name);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Name() const;
    // The schema its tables were made with; the default one when none was loaded.
    const Schema& GetSchema() const { return *schema_; }
    // Runs one or more statements; throws std::runtime_error with the server's message.
    void Exec(std::string_view sql);
    // The rows of the first result, byte for byte; nullopt for NULL.
    std::vector<std::vector<std::optional<std::string>>> Rows(std::string_view sql);
    MYSQL* Raw();

  private:
    void Send(std::string_view sql);
    void DiscardResults();

    void Connect(const ServerFacts& server);
    bool CaughtUpWithCluster();
    void Create(const Schema& schema, bool loadTables);

    MYSQL* mysql_ = nullptr;
    std::string name_;
    const Schema* schema_ = &DefaultSchema();
    bool owned_ = true;
};

}  // namespace orvanel::test
