#include "tests/support/TestDatabase.h"

#include <mysqld_error.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

namespace orvanel::test {
namespace {

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys of section [server]; test code, so only what scripts/db-server writes.
std::map<std::string, std::string> ServerSection(const std::string& path) {
    std::istringstream lines(ReadFile(path));
    std::map<std::string, std::string> keys;
    bool inServer = false;
    for (std::string line; std::getline(lines, line);) {
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed.front() == '[') {
            inServer = trimmed == "[server]";
            continue;
        }
        const auto equals = trimmed.find('=');
        if (inServer && equals != std::string::npos) {
            keys[Trim(trimmed.substr(0, equals))] = Trim(trimmed.substr(equals + 1));
        }
    }
    return keys;
}

std::string ServerFile() {
    const char* fromEnvironment = std::getenv("ORVANEL_TEST_SERVER_FILE");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                  : ORVANEL_TEST_SERVER_FILE;
}

}  // namespace

ServerFacts ReadServerFacts(const std::string& path) {
    auto keys = ServerSection(path);
    const auto required = [&](const char* key) {
        auto found = keys.find(key);
        if (found == keys.end() || found->second.empty()) {
            throw std::runtime_error(path + ": key '" + key + "' missing in [server]");
        }
        return found->second;
    };
    ServerFacts facts;
    facts.host = required("host");
    facts.port = static_cast<unsigned>(std::stoul(required("port")));
    facts.user = required("user");
    facts.password = required("password");
    facts.socket = keys["socket"];
    return facts;
}

namespace {

std::string UniqueName() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    std::ostringstream name;
    name << "orvtest_" << getpid() << '_' << ++counter << '_' << std::hex << random();
    return name.str();
}

std::runtime_error ServerError(MYSQL* mysql, std::string_view sql) {
    constexpr std::size_t kShown = 200;
    std::string statement(sql.substr(0, kShown));
    if (sql.size() > kShown) statement += "...";
    return std::runtime_error(std::string(mysql_error(mysql)) + " [in: " + statement + "]");
}

}  // namespace

const ServerFacts& Server() {
    static const ServerFacts facts = ReadServerFacts(ServerFile());
    return facts;
}

std::string FixturePath(std::string_view file) {
    return std::string(ORVANEL_FIXTURES_DIR) + "/" + std::string(file);
}

const std::vector<Schema>& Schemas() {
    static const std::vector<Schema> schemas{
        {"latin1", "schema.sql", "latin1"},
        {"utf8mb4", "schema_utf8mb4.sql", "utf8mb4"},
    };
    return schemas;
}

const Schema& DefaultSchema() { return Schemas().front(); }

const Schema& SchemaNamed(std::string_view name) {
    for (const Schema& schema : Schemas()) {
        if (name == schema.name) return schema;
    }
    throw std::invalid_argument("no test schema named " + std::string(name));
}

void TestDatabase::Connect(const ServerFacts& server) {
    mysql_ = mysql_init(nullptr);
    if (mysql_ == nullptr) throw std::runtime_error("mysql_init failed");
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const unsigned timeout = 10;
    mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "latin1");
    mysql_optionsv(mysql_, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (mysql_real_connect(mysql_, server.host.c_str(), server.user.c_str(),
                           server.password.c_str(), nullptr, server.port, nullptr,
                           CLIENT_MULTI_STATEMENTS) == nullptr) {
        const std::string message = mysql_error(mysql_);
        mysql_close(mysql_);
        throw std::runtime_error("cannot connect to the test server: " + message);
    }
}

// On a cluster node a database just made through another node may not be applied here yet: a
// read that waits for every write the cluster committed before it lets it arrive.
bool TestDatabase::CaughtUpWithCluster() {
    const std::string read =
        "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + name_ + "'";
    for (const std::string& sql :
         {std::string("SET @orvanel_sync_wait = @@SESSION.wsrep_sync_wait, "
                      "SESSION wsrep_sync_wait = 1"),
          read, std::string("SET SESSION wsrep_sync_wait = @orvanel_sync_wait")}) {
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) return false;
        if (MYSQL_RES* result = mysql_store_result(mysql_)) mysql_free_result(result);
    }
    return true;
}

TestDatabase::TestDatabase(const ServerFacts& server, std::string name)
    : name_(std::move(name)), owned_(false) {
    Connect(server);
    if (mysql_select_db(mysql_, name_.c_str()) != 0 &&
        (mysql_errno(mysql_) != ER_BAD_DB_ERROR || !CaughtUpWithCluster() ||
         mysql_select_db(mysql_, name_.c_str()) != 0)) {
        const std::string message = mysql_error(mysql_);
        mysql_close(mysql_);
        throw std::runtime_error("cannot use database " + name_ + ": " + message);
    }
}

TestDatabase::TestDatabase(bool loadSchema) : TestDatabase(Server(), loadSchema) {}

TestDatabase::TestDatabase(const Schema& schema) : TestDatabase(Server(), schema) {}

TestDatabase::TestDatabase(const ServerFacts& server, bool loadSchema) : name_(UniqueName()) {
    Connect(server);
    Create(DefaultSchema(), loadSchema);
}

TestDatabase::TestDatabase(const ServerFacts& server, const Schema& schema)
    : name_(UniqueName()), schema_(&schema) {
    Connect(server);
    Create(schema, true);
}

void TestDatabase::Create(const Schema& schema, bool loadTables) {
    try {
        Exec("CREATE DATABASE `" + name_ + "` CHARACTER SET " + schema.charset);
        if (mysql_select_db(mysql_, name_.c_str()) != 0) throw ServerError(mysql_, "USE");
        if (loadTables) Exec(ReadFile(FixturePath(schema.file)));
    } catch (...) {
        mysql_query(mysql_, ("DROP DATABASE IF EXISTS `" + name_ + "`").c_str());
        mysql_close(mysql_);
        throw;
    }
}

TestDatabase::~TestDatabase() {
    // Nothing to report from a destructor; a database left behind dies with the test server.
    if (owned_) mysql_query(mysql_, ("DROP DATABASE IF EXISTS `" + name_ + "`").c_str());
    mysql_close(mysql_);
}

const std::string& TestDatabase::Name() const { return name_; }

MYSQL* TestDatabase::Raw() { return mysql_; }

void TestDatabase::Send(std::string_view sql) {
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) throw ServerError(mysql_, sql);
}

// Reads and frees every result after the current one, so that the connection is ready again
// and an error in a later statement is not lost.
void TestDatabase::DiscardResults() {
    for (;;) {
        const int status = mysql_next_result(mysql_);
        if (status < 0) return;
        if (status > 0) throw ServerError(mysql_, "a later statement");
        if (MYSQL_RES* result = mysql_store_result(mysql_)) {
            mysql_free_result(result);
        } else if (mysql_field_count(mysql_) != 0) {
            throw ServerError(mysql_, "a later statement");
        }
    }
}

void TestDatabase::Exec(std::string_view sql) {
    Send(sql);
    if (MYSQL_RES* result = mysql_store_result(mysql_)) {
        mysql_free_result(result);
    } else if (mysql_field_count(mysql_) != 0) {
        throw ServerError(mysql_, sql);
    }
    DiscardResults();
}

std::vector<std::vector<std::optional<std::string>>> TestDatabase::Rows(std::string_view sql) {
    Send(sql);
    std::vector<std::vector<std::optional<std::string>>> rows;
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (result == nullptr) {
        if (mysql_field_count(mysql_) != 0) throw ServerError(mysql_, sql);
        DiscardResults();
        return rows;
    }
    const unsigned columns = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        auto& values = rows.emplace_back();
        for (unsigned i = 0; i < columns; ++i) {
            if (row[i] == nullptr) {
                values.emplace_back(std::nullopt);
            } else {
                values.emplace_back(std::string(row[i], lengths[i]));
            }
        }
    }
    mysql_free_result(result);
    DiscardResults();
    return rows;
}

}  // namespace orvanel::test
