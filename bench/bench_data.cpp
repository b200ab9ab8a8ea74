// The data-access layer against a plain Connector/C fetch, on setup_i tables of realistic rows.
//
// Needs a running server: ORVANEL_BENCH_SERVER_FILE names its facts file (section [server]: host,
// port, user, password), as scripts/db-server writes it. scripts/bench does all of this.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mysql.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "accounts/Columns.h"
#include "accounts/SetupRecord.h"
#include "bench/BenchSupport.h"
#include "data/Collation.h"
#include "data/DataSet.h"
#include "rights/Catalogue.h"

// ---- heap use -----------------------------------------------------------------------------------
// Every allocation of the process (the layer, Connector/C, ICU, the standard library) is counted
// by replacing malloc and friends, so that a peak is the true peak of one operation. Sanitizer
// builds have allocators of their own: there the memory counters stay at zero.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANEL_COUNT_HEAP 0
#else
#define ORVANEL_COUNT_HEAP 1
#endif

namespace {

const std::string kAccounts(orvanel::accounts::kAccountsTable);
const std::string kLogin(orvanel::accounts::account::kLogin);

std::atomic<long long> gHeapInUse{0};
std::atomic<long long> gHeapPeak{0};

[[maybe_unused]] void CountHeap(long long delta) {
    const long long now = gHeapInUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = gHeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Bytes of heap above the level at construction, at the highest point since.
class HeapPeak {
  public:
    HeapPeak() : base_(gHeapInUse.load()) { gHeapPeak.store(base_); }
    double MiB() const { return static_cast<double>(gHeapPeak.load() - base_) / (1024.0 * 1024.0); }

  private:
    long long base_;
};

}  // namespace

#if ORVANEL_COUNT_HEAP
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

static long long Usable(void* pointer) {
    return pointer == nullptr ? 0 : static_cast<long long>(malloc_usable_size(pointer));
}

void* malloc(std::size_t size) {
    void* pointer = __libc_malloc(size);
    CountHeap(Usable(pointer));
    return pointer;
}
void* calloc(std::size_t count, std::size_t size) {
    void* pointer = __libc_calloc(count, size);
    CountHeap(Usable(pointer));
    return pointer;
}
void* realloc(void* pointer, std::size_t size) {
    const long long before = Usable(pointer);
    void* moved = __libc_realloc(pointer, size);
    if (moved != nullptr) {
        CountHeap(Usable(moved) - before);
    } else if (size == 0) {
        CountHeap(-before);
    }
    return moved;
}
void free(void* pointer) {
    CountHeap(-Usable(pointer));
    __libc_free(pointer);
}
void* memalign(std::size_t alignment, std::size_t size) {
    void* pointer = __libc_memalign(alignment, size);
    CountHeap(Usable(pointer));
    return pointer;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    *result = memalign(alignment, size);
    return *result == nullptr ? ENOMEM : 0;
}
}
#endif

namespace {

using namespace orvanel::data;
using namespace orvanel::bench;

// ---- the server and the benchmark databases ---------------------------------------------------

const ConnectionSettings& Server() {
    static const ConnectionSettings settings = ReadBenchServer();
    return settings;
}

std::string DatabaseFor(int rows) { return "orvanel_bench_" + std::to_string(rows); }

ConnectionSettings SettingsFor(int rows) {
    ConnectionSettings settings = Server();
    settings.database = DatabaseFor(rows);
    return settings;
}

// A raw connection like the layer's: latin1 over TCP.
struct RawConnection {
    explicit RawConnection(const ConnectionSettings& settings) : mysql(mysql_init(nullptr)) {
        const unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
        mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
        const char* database = settings.database.empty() ? nullptr : settings.database.c_str();
        if (mysql_real_connect(mysql, settings.server.c_str(), settings.user.c_str(),
                               settings.password.c_str(), database, settings.port, nullptr,
                               0) == nullptr) {
            const std::string message = mysql_error(mysql);
            mysql_close(mysql);
            throw std::runtime_error("cannot connect: " + message);
        }
    }
    ~RawConnection() { mysql_close(mysql); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void Exec(const std::string& sql) {
        if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
            throw std::runtime_error(std::string(mysql_error(mysql)) + " in " + sql.substr(0, 80));
        }
        if (MYSQL_RES* result = mysql_store_result(mysql)) mysql_free_result(result);
    }

    MYSQL* mysql;
};

constexpr const char* kSetupTable = R"(CREATE TABLE setup_i (
  Codigo INT NOT NULL AUTO_INCREMENT,
  USUARIO VARCHAR(15) NULL, SENHA VARCHAR(15) NULL, CODFUN VARCHAR(3) NULL,
  CLI VARCHAR(8) NULL, FOR_ VARCHAR(8) NULL, FUN VARCHAR(8) NULL, DEP VARCHAR(8) NULL,
  FIL VARCHAR(8) NULL, REC VARCHAR(8) NULL, SUB VARCHAR(8) NULL, GRU VARCHAR(8) NULL,
  GRI VARCHAR(8) NULL, ORC VARCHAR(8) NULL, ENT VARCHAR(8) NULL, PRO VARCHAR(8) NULL,
  TRF VARCHAR(8) NULL, CMO VARCHAR(8) NULL, BAI VARCHAR(8) NULL, CMOC VARCHAR(8) NULL,
  TCO VARCHAR(8) NULL, CAI VARCHAR(8) NULL, CPG VARCHAR(8) NULL, CHQ VARCHAR(8) NULL,
  TSF VARCHAR(8) NULL, TFS VARCHAR(8) NULL, RFS VARCHAR(8) NULL, UTI VARCHAR(8) NULL,
  setor VARCHAR(15) NULL, apelido VARCHAR(50) NULL, contrasenha VARCHAR(15) NULL,
  dataprocessamento TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  NomeMaquinaLogado VARCHAR(255) NULL, SerieMaquinaLogado VARCHAR(255) NULL,
  IPMaquinaLogado VARCHAR(255) NULL, DataHoraLogado DATETIME NULL,
  NumCaixaLogado VARCHAR(50) NULL,
  PRIMARY KEY (Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci)";

// Names, nicknames and sectors as a Brazilian shop has them (latin1 bytes).
constexpr std::array<const char*, 24> kFirstNames = {"ANA",
                                                     "JO\xC3O",
                                                     "JOS\xC9",
                                                     "MARIA",
                                                     "FRANCISCO",
                                                     "ANT\xD4NIO",
                                                     "ADRIANA",
                                                     "C\xC9LIA",
                                                     "\xC1UREA",
                                                     "BRUNO",
                                                     "CAMILA",
                                                     "D\xC9"
                                                     "BORA",
                                                     "EDUARDO",
                                                     "F\xC1TIMA",
                                                     "GON\xC7"
                                                     "ALO",
                                                     "HELENA",
                                                     "\xCDTALO",
                                                     "JULIANA",
                                                     "LU\xCDS",
                                                     "M\xC1RCIO",
                                                     "OT\xC1VIO",
                                                     "PATR\xCD"
                                                     "CIA",
                                                     "S\xC9RGIO",
                                                     "ZULMIRA"};
constexpr std::array<const char*, 12> kLastNames = {"SILVA",
                                                    "SOUZA",
                                                    "OLIVEIRA",
                                                    "SANTOS",
                                                    "PEREIRA",
                                                    "LIMA",
                                                    "CARVALHO",
                                                    "GON\xC7"
                                                    "ALVES",
                                                    "ARA\xDAJO",
                                                    "MELO",
                                                    "BARBOSA",
                                                    "RIBEIRO"};
constexpr std::array<const char*, 3> kSectors = {"GERENCIAL", "OPERACIONAL", "VENDAS"};

std::string Escaped(MYSQL* mysql, const std::string& value) {
    std::string out(value.size() * 2 + 1, '\0');
    out.resize(mysql_real_escape_string(mysql, out.data(), value.data(), value.size()));
    return "'" + out + "'";
}

class RowMaker {
  public:
    explicit RowMaker(unsigned seed) : random_(seed) {}

    std::vector<std::optional<std::string>> Make(int index) {
        std::vector<std::optional<std::string>> values;
        // Logins are unique: a name cut to leave room for a number.
        const std::string number = std::string(1, ' ').append(std::to_string(index));
        const std::string name = std::string(Pick(kFirstNames)) + " " + Pick(kLastNames);
        std::string login = name.substr(0, 15 - number.size());
        login += number;
        values.emplace_back(std::move(login));
        values.emplace_back(Scrambled(6 + Below(5)));
        values.emplace_back(std::to_string(1 + Below(999)));
        for (const auto& module : orvanel::rights::Catalogue()) {
            values.emplace_back(Scrambled(static_cast<std::size_t>(module.n)));
        }
        values.emplace_back(Pick(kSectors));
        values.emplace_back(std::string(Pick(kFirstNames)) + " " + Pick(kLastNames));
        values.emplace_back(Upper(6 + Below(5)));
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "20%02u-%02u-%02u %02u:%02u:%02u", 20 + Below(4),
                      1 + Below(12), 1 + Below(28), Below(24), Below(60), Below(60));
        values.emplace_back(stamp);
        if (Below(3) == 0) {  // a third of the accounts never logged in
            for (int i = 0; i < 5; ++i) values.emplace_back(std::nullopt);
        } else {
            values.emplace_back("CAIXA-" + std::to_string(1 + Below(20)));
            values.emplace_back("WD-WCC4N" + std::to_string(1000000 + Below(8999999)));
            values.emplace_back("192.168.0." + std::to_string(2 + Below(250)));
            values.emplace_back(stamp);
            values.emplace_back(std::to_string(1 + Below(20)));
        }
        return values;
    }

  private:
    unsigned Below(unsigned n) { return static_cast<unsigned>(random_() % n); }
    template <std::size_t N>
    const char* Pick(const std::array<const char*, N>& from) {
        return from[Below(static_cast<unsigned>(N))];
    }
    std::string Scrambled(std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(0x21 + Below(0xDE));
        return text;
    }
    std::string Upper(std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + Below(26));
        return text;
    }

    std::mt19937 random_;
};

constexpr const char* kColumns =
    "USUARIO,SENHA,CODFUN,CLI,FOR_,FUN,DEP,FIL,REC,SUB,GRU,GRI,ORC,ENT,PRO,TRF,CMO,BAI,CMOC,TCO,"
    "CAI,CPG,CHQ,TSF,TFS,RFS,UTI,setor,apelido,contrasenha,dataprocessamento,NomeMaquinaLogado,"
    "SerieMaquinaLogado,IPMaquinaLogado,DataHoraLogado,NumCaixaLogado";

void CreateDatabase(int rows) {
    RawConnection raw(Server());
    raw.Exec("DROP DATABASE IF EXISTS " + DatabaseFor(rows));
    raw.Exec("CREATE DATABASE " + DatabaseFor(rows) + " CHARACTER SET latin1");
    raw.Exec("USE " + DatabaseFor(rows));
    raw.Exec(kSetupTable);
    RowMaker maker(static_cast<unsigned>(rows));
    constexpr int kBatch = 1000;
    for (int first = 0; first < rows; first += kBatch) {
        std::string sql = std::string("INSERT INTO setup_i (") + kColumns + ") VALUES ";
        for (int i = first; i < std::min(rows, first + kBatch); ++i) {
            sql += i == first ? "(" : ",(";
            const auto values = maker.Make(i);
            for (std::size_t v = 0; v < values.size(); ++v) {
                if (v > 0) sql += ',';
                sql += values[v] ? Escaped(raw.mysql, *values[v]) : "NULL";
            }
            sql += ')';
        }
        raw.Exec(sql);
    }
}

void EnsureDatabase(int rows) {
    static std::map<int, bool> made;
    if (!made[rows]) {
        CreateDatabase(rows);
        made[rows] = true;
    }
}

void SetTimestampIndex(int rows, bool indexed) {
    RawConnection raw(SettingsFor(rows));
    raw.Exec("ALTER TABLE setup_i DROP INDEX IF EXISTS ix_dataprocessamento");
    if (indexed) raw.Exec("ALTER TABLE setup_i ADD INDEX ix_dataprocessamento (dataprocessamento)");
}

std::string EditorSelect() {
    std::string sql = "SELECT ";
    const auto fields = orvanel::accounts::EditorSetupFields();
    for (std::size_t i = 0; i < fields.size(); ++i) sql += (i > 0 ? "," : "") + fields[i].name;
    return sql + " FROM setup_i";
}

// ---- resident memory ----------------------------------------------------------------------------

// Resident memory above the level at construction, at the highest point since. Freed heap is
// given back first, so that an earlier round's pages do not hide this one's.
class ResidentPeak {
  public:
    ResidentPeak() {
        malloc_trim(0);
        if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);  // resets VmHWM to the resident size now
            std::fclose(refs);
        }
        base_ = StatusKiB("VmRSS");
    }
    double MiB() const { return static_cast<double>(StatusKiB("VmHWM") - base_) / 1024.0; }

  private:
    long long base_ = 0;
};

// ---- benchmarks -------------------------------------------------------------------------------

// The rows of the statement read as they stream in (mysql_use_result) and dropped at once: the
// server's sending and the reading alone, what a streamed opening cannot do without. On loopback
// a reader that works on each row may still end a little sooner, as the server then wakes it
// less often. Gives the count.
std::size_t BareStream(MYSQL* mysql, const std::string& sql) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
        throw std::runtime_error(mysql_error(mysql));
    }
    MYSQL_RES* result = mysql_use_result(mysql);
    if (result == nullptr) throw std::runtime_error(mysql_error(mysql));
    std::size_t count = 0;
    while (mysql_fetch_row(result) != nullptr) ++count;
    const bool failed = mysql_errno(mysql) != 0;
    mysql_free_result(result);
    if (failed) throw std::runtime_error(mysql_error(mysql));
    return count;
}

// The same rows split into `streams` ranges of the key, each read as it streams in on a session
// of its own (connecting included) on a thread of its own, nothing kept: the floor of an opening
// over parallel ranges. Gives the count.
std::size_t ParallelBareStreams(const ConnectionSettings& settings, const std::string& select,
                                std::size_t streams) {
    RawConnection bounds(settings);
    if (mysql_real_query(bounds.mysql, "SELECT MIN(Codigo),MAX(Codigo) FROM setup_i", 44) != 0) {
        throw std::runtime_error(mysql_error(bounds.mysql));
    }
    MYSQL_RES* result = mysql_store_result(bounds.mysql);
    MYSQL_ROW row = result != nullptr ? mysql_fetch_row(result) : nullptr;
    const long long low = row != nullptr && row[0] != nullptr ? std::atoll(row[0]) : 0;
    const long long high = row != nullptr && row[1] != nullptr ? std::atoll(row[1]) : 0;
    if (result != nullptr) mysql_free_result(result);
    std::vector<std::size_t> counts(streams, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < streams; ++i) {
        const long long from =
            low + (high - low) * static_cast<long long>(i) / static_cast<long long>(streams);
        const long long to =
            low + (high - low) * static_cast<long long>(i + 1) / static_cast<long long>(streams);
        std::string sql = select + " WHERE Codigo >= " + std::to_string(i == 0 ? low : from);
        if (i + 1 < streams) sql += " AND Codigo < " + std::to_string(to);
        threads.emplace_back([&, i, sql] {
            RawConnection raw(settings);
            counts[i] = BareStream(raw.mysql, sql);
        });
    }
    for (auto& thread : threads) thread.join();
    std::size_t count = 0;
    for (const std::size_t n : counts) count += n;
    return count;
}

// The layer's opening (ordered by USUARIO; over parallel key ranges as the machine's cores say)
// beside the same opening on one session alone, the plain fetch of the same columns, the bare
// stream of those rows (the floor of an opening on one session) and the bare streams of the
// ranges at once (the floor of an opening over ranges), in turns. With pinned, the benchmark and
// the server share two cores, as on a small shop's machine. Neither opening's nor the plain
// fetch's time includes freeing what it holds: that is timed apart (close_ms, plain_free_ms).
// The time reported is the layer's; each ratio is a median over the median of the plain fetch,
// but the verdict on two cores, which is the median of each round's ratio to one session.
void BM_OpenTable(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool pinned = state.range(1) != 0;
    EnsureDatabase(rows);
    std::optional<TwoCores> cores;
    if (pinned) {
        cores.emplace();
        if (!cores->Pinned()) {
            state.SkipWithError("cannot pin the benchmark and the server to two cores");
            return;
        }
    }
    const std::size_t streams = orvanel::data::ParallelStreamsForThisMachine();
    Connection connection(SettingsFor(rows));
    Table table(connection, kAccounts, orvanel::accounts::EditorSetupFields());
    table.SetIndexFieldNames(kLogin);
    Connection oneConnection(SettingsFor(rows));
    Table one(oneConnection, kAccounts, orvanel::accounts::EditorSetupFields());
    one.SetIndexFieldNames(kLogin);
    one.SetParallelReading(std::numeric_limits<std::size_t>::max());
    RawConnection raw(SettingsFor(rows));
    const std::string select = EditorSelect();
    std::vector<double> layer, single, plain, close, plainFree, stream, ranges;
    double layerHeap = 0, plainHeap = 0, layerResident = 0, plainResident = 0;
    for (auto _ : state) {
        {
            const ResidentPeak resident;
            const HeapPeak heap;
            const auto start = Clock::now();
            table.Open();
            const auto opened = Clock::now();
            layerHeap = std::max(layerHeap, heap.MiB());
            layerResident = std::max(layerResident, resident.MiB());
            layer.push_back(Seconds(opened - start));
            state.SetIterationTime(layer.back());
        }
        if (table.RecordCount() != rows) state.SkipWithError("wrong row count");
        {
            const auto start = Clock::now();
            table.Close();
            close.push_back(Seconds(Clock::now() - start));
        }
        {
            const auto start = Clock::now();
            one.Open();
            single.push_back(Seconds(Clock::now() - start));
            if (one.RecordCount() != rows) state.SkipWithError("wrong row count, one session");
            one.Close();
        }
        {
            const ResidentPeak resident;
            const HeapPeak heap;
            const auto start = Clock::now();
            auto copy = PlainFetch(raw.mysql, select);
            const auto fetched = Clock::now();
            plainHeap = std::max(plainHeap, heap.MiB());
            plainResident = std::max(plainResident, resident.MiB());
            plain.push_back(Seconds(fetched - start));
            if (copy.size() != static_cast<std::size_t>(rows)) state.SkipWithError("plain rows");
            const auto freeing = Clock::now();
            copy = {};
            plainFree.push_back(Seconds(Clock::now() - freeing));
        }
        {
            const auto start = Clock::now();
            const std::size_t count = BareStream(raw.mysql, select);
            stream.push_back(Seconds(Clock::now() - start));
            if (count != static_cast<std::size_t>(rows)) state.SkipWithError("stream rows");
        }
        {
            const auto start = Clock::now();
            const std::size_t count =
                ParallelBareStreams(SettingsFor(rows), select, std::max<std::size_t>(streams, 2));
            ranges.push_back(Seconds(Clock::now() - start));
            if (count != static_cast<std::size_t>(rows)) state.SkipWithError("range rows");
        }
    }
    const double base = Median(plain);
    const double ratio = Median(layer) / base;
    state.counters["layer_ms"] = Median(layer) * 1000.0;
    state.counters["one_session_ms"] = Median(single) * 1000.0;
    state.counters["plain_ms"] = base * 1000.0;
    state.counters["ratio"] = ratio;
    state.counters["one_session_ratio"] = Median(single) / base;
    state.counters["stream_ratio"] = Median(stream) / base;
    state.counters["ranges_ratio"] = Median(ranges) / base;
    state.counters["streams"] = static_cast<double>(streams);
    state.counters["close_ms"] = Median(close) * 1000.0;
    state.counters["plain_free_ms"] = Median(plainFree) * 1000.0;
    state.counters["layer_heap_MiB"] = layerHeap;
    state.counters["plain_heap_MiB"] = plainHeap;
    state.counters["layer_rss_MiB"] = layerResident;
    state.counters["plain_rss_MiB"] = plainResident;
    state.SetItemsProcessed(state.iterations() * rows);
    const double memory = plainResident > 0 ? layerResident / plainResident : 0;
    std::string verdict = "no goal at this size";
    if (pinned) {
        // Two cores: no slower than one session alone, by the median of each round's ratio of
        // the two, which were timed one after the other, so that the machine's load weighs on
        // both alike.
        std::vector<double> paired;
        for (std::size_t i = 0; i < std::min(layer.size(), single.size()); ++i) {
            paired.push_back(layer[i] / single[i]);
        }
        char against[64];
        std::snprintf(against, sizeof against, "%.3f times one session's, ", Median(paired));
        verdict = against + Verdict(Median(paired), 1.0);
    } else if (rows >= 100000) {
        verdict = Verdict(ratio, 0.30) + "; memory " + Verdict(memory, 0.25);
    }
    AddGoalLine(
        "Open, ordered, %d rows%s, %zu stream%s: %.1f ms, ratio %.2f to the plain fetch's %.1f ms "
        "(%s); one session %.2f, bare single stream %.2f, bare parallel streams %.2f; close "
        "%.1f ms; resident %.0f MiB against %.0f MiB (%.2f)",
        rows, pinned ? " on 2 cores" : "", streams, streams == 1 ? "" : "s", Median(layer) * 1000.0,
        ratio, base * 1000.0, verdict.c_str(), Median(single) / base, Median(stream) / base,
        Median(ranges) / base, Median(close) * 1000.0, layerResident, plainResident, memory);
}

// First to last, reading the login of every row on the way.
void BM_MoveThroughAllRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    EnsureDatabase(rows);
    Connection connection(SettingsFor(rows));
    Table table(connection, kAccounts, orvanel::accounts::EditorSetupFields());
    table.SetIndexFieldNames(kLogin);
    table.Open();
    const Field& login = table.FieldByName(kLogin);
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (table.First(); !table.Eof(); table.Next()) bytes += login.AsString().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// One save as the editor makes it: change one column of the current row to a value it does
// not hold, post, quick-refresh. Gives the seconds it took.
double SaveOnce(Table& table) {
    Field& field = table.FieldByName("CLI");
    const std::string next = field.AsString() == "SSSSS" ? "NNNNN" : "SSSSS";
    const auto start = Clock::now();
    table.Edit();
    field.SetString(next);
    table.Post();
    table.RefreshQuick(false);
    return Seconds(Clock::now() - start);
}

// The saves' medians: (rows, indexed, paced) -> seconds.
using SaveCase = std::tuple<int, bool, bool>;
std::map<SaveCase, double> steadySave, firstSave, firstSaveWorst;

const char* Pacing(bool paced) { return paced ? "paced as an operator's" : "back to back"; }

void ReportSaveRatio(const SaveCase& save) {
    const auto steady = steadySave.find(save);
    const auto first = firstSave.find(save);
    if (steady == steadySave.end() || first == firstSave.end()) return;
    const auto [rows, indexed, paced] = save;
    const double ratio = first->second / steady->second;
    AddGoalLine(
        "First save of a fresh process after opening, %d rows, %s index on dataprocessamento, "
        "saves %s: median %.3f ms (worst %.3f ms), steady save %.3f ms, ratio %.2f (%s)",
        rows, indexed ? "with an" : "without an", Pacing(paced), first->second * 1000.0,
        firstSaveWorst[save] * 1000.0, steady->second * 1000.0, ratio, Verdict(ratio, 1.5).c_str());
}

// The same save sent by plain Connector/C on a connection of its own: the row changed by its
// key, then the rows of the last seconds read back. With first=1 each round connects afresh and
// fetches the whole table (not timed), as opening does: what the server alone adds to a first
// save. With paced=1 each save waits an operator's pause first (not timed).
std::map<SaveCase, double> plainSave;

void ReportPlainSaveRatio(int rows, bool paced) {
    const auto steady = plainSave.find({rows, false, paced});
    const auto after = plainSave.find({rows, true, paced});
    if (steady == plainSave.end() || after == plainSave.end()) return;
    AddGoalLine(
        "  the same save in plain Connector/C, %d rows, saves %s: after a full fetch %.3f ms, "
        "steady %.3f ms, ratio %.2f",
        rows, Pacing(paced), after->second * 1000.0, steady->second * 1000.0,
        after->second / steady->second);
}

void BM_PlainSave(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool first = state.range(1) != 0;
    const bool paced = state.range(2) != 0;
    EnsureDatabase(rows);
    SetTimestampIndex(rows, true);
    RawConnection raw(SettingsFor(rows));
    const std::string update =
        "UPDATE setup_i SET CLI=IF(CLI='SSSSS','NNNNN','SSSSS') WHERE Codigo=" +
        std::to_string(rows / 2);
    const std::string reread = EditorSelect() + " WHERE dataprocessamento>=NOW()-INTERVAL 1 SECOND";
    std::vector<double> took;
    std::optional<RawConnection> fresh;
    for (auto _ : state) {
        RawConnection* on = &raw;
        if (first) {
            fresh.reset();
            on = &fresh.emplace(SettingsFor(rows));
            PlainFetch(on->mysql, EditorSelect());
        }
        if (paced) OperatorPause();
        const auto start = Clock::now();
        on->Exec(update);
        const auto changed = PlainFetch(on->mysql, reread);
        took.push_back(Seconds(Clock::now() - start));
        state.SetIterationTime(took.back());
        if (changed.empty()) state.SkipWithError("the changed row was not read back");
    }
    plainSave[{rows, first, paced}] = Median(took);
    state.counters["median_us"] = Median(took) * 1e6;
    ReportPlainSaveRatio(rows, paced);
}

// The first save of a process, as the operator meets it after the program opened the accounts:
// what a child process started by BM_PostAndQuickRefresh does. The table opened (not timed),
// with paced an operator's pause (not timed), then one save, timed.
int FirstSaveOfAProcess(const std::string& task) {
    int rows = 0, paced = 0;
    if (std::sscanf(task.c_str(), "first-save %d %d", &rows, &paced) != 2) return 2;
    Connection connection(SettingsFor(rows));
    Table table(connection, kAccounts, orvanel::accounts::EditorSetupFields());
    table.SetIndexFieldNames(kLogin);
    table.Open();
    table.SetRecNo(rows / 2);
    if (paced != 0) OperatorPause();
    PrintFreshSeconds(SaveOnce(table));
    return 0;
}

// A save's cost, median. With first=0, saves one after another on an open table (the first
// after opening is not among them); with first=1, each round is a process of its own that opens
// the table and saves once (only the save timed). With paced=1 each save waits an operator's
// pause first (not timed), the first after opening included.
void BM_PostAndQuickRefresh(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool indexed = state.range(1) != 0;
    const bool first = state.range(2) != 0;
    const bool paced = state.range(3) != 0;
    EnsureDatabase(rows);
    SetTimestampIndex(rows, indexed);
    std::vector<double> took;
    if (first) {
        const std::string task =
            "first-save " + std::to_string(rows) + " " + std::to_string(paced ? 1 : 0);
        took = TimeFreshProcesses(state, task);
    } else {
        Connection connection(SettingsFor(rows));
        Table table(connection, kAccounts, orvanel::accounts::EditorSetupFields());
        table.SetIndexFieldNames(kLogin);
        table.Open();
        table.SetRecNo(rows / 2);
        SaveOnce(table);
        for (auto _ : state) {
            if (paced) OperatorPause();
            took.push_back(SaveOnce(table));
            state.SetIterationTime(took.back());
        }
    }
    if (took.empty()) {
        AddGoalLine("Save, %d rows, first=%d, indexed=%d, paced=%d: NOT MEASURED, it failed", rows,
                    first ? 1 : 0, indexed ? 1 : 0, paced ? 1 : 0);
        return;
    }
    const double worst = *std::max_element(took.begin(), took.end());
    (first ? firstSave : steadySave)[{rows, indexed, paced}] = Median(took);
    if (first) firstSaveWorst[{rows, indexed, paced}] = worst;
    state.counters["median_us"] = Median(took) * 1e6;
    state.counters["worst_us"] = worst * 1e6;
    ReportSaveRatio({rows, indexed, paced});
}

// What the quick refresh's margin costs: steady saves at 100,000 rows with an index on the
// TIMESTAMP column, of one row, in turns without a margin and with 5 seconds, so that the load
// of the machine falls on both alike. The time is that of both saves.
void BM_SaveWithRefreshMargin(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    EnsureDatabase(rows);
    SetTimestampIndex(rows, true);
    Connection connection(SettingsFor(rows));
    Table table(connection, kAccounts, orvanel::accounts::EditorSetupFields());
    table.SetIndexFieldNames(kLogin);
    table.Open();
    table.SetRecNo(rows / 2);
    SaveOnce(table);
    std::vector<double> tookWithout, tookWith;
    for (auto _ : state) {
        connection.SetRefreshMargin(0);
        tookWithout.push_back(SaveOnce(table));
        connection.SetRefreshMargin(5);
        tookWith.push_back(SaveOnce(table));
        state.SetIterationTime(tookWith.back() + tookWithout.back());
    }
    const double ratio = Median(tookWith) / Median(tookWithout);
    state.counters["without_us"] = Median(tookWithout) * 1e6;
    state.counters["with5s_us"] = Median(tookWith) * 1e6;
    AddGoalLine(
        "Steady save, %d rows, index on dataprocessamento: quick refresh margin 5 s %.3f ms, "
        "without a margin %.3f ms, ratio %.2f (%s)",
        rows, Median(tookWith) * 1000.0, Median(tookWithout) * 1000.0, ratio,
        Verdict(ratio, 1.1).c_str());
}

// What guarding the passwords by digest costs: steady saves at 100,000 rows with an index on the
// TIMESTAMP column, in turns with every column the editor writes guarded by its bytes and with
// SENHA and contrasenha guarded by a salted digest instead, as the editor guards them. The time
// is that of both saves.
void BM_SaveWithPasswordDigest(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    EnsureDatabase(rows);
    SetTimestampIndex(rows, true);
    Connection connection(SettingsFor(rows));
    Table table(connection, kAccounts, orvanel::accounts::EditorSetupFields());
    table.SetIndexFieldNames(kLogin);
    table.Open();
    table.SetRecNo(rows / 2);
    SaveOnce(table);
    const auto written = orvanel::accounts::EditorWrittenColumns();
    const auto secrets = orvanel::accounts::SecretColumns();
    std::vector<double> byBytes, byDigest;
    for (auto _ : state) {
        table.SetGuardedFields(written);
        byBytes.push_back(SaveOnce(table));
        table.SetGuardedFields(written, secrets);
        byDigest.push_back(SaveOnce(table));
        state.SetIterationTime(byBytes.back() + byDigest.back());
    }
    const double ratio = Median(byDigest) / Median(byBytes);
    state.counters["bytes_us"] = Median(byBytes) * 1e6;
    state.counters["digest_us"] = Median(byDigest) * 1e6;
    AddGoalLine(
        "Steady save, %d rows, index on dataprocessamento: passwords guarded by digest %.3f ms, "
        "by their bytes %.3f ms, ratio %.2f (%s)",
        rows, Median(byDigest) * 1000.0, Median(byBytes) * 1000.0, ratio,
        Verdict(ratio, 1.1).c_str());
}

// What the time limit costs: opening the 10,000-row table on a new session and the first save
// after it, with the default limit (15 s, lock waits bounded in the session) and with none. The
// two connections take turns, so that the machine's load weighs on both alike.
struct OpenAndSave {
    std::vector<double> opens, saves;
    void Round(Connection& connection, Table& table, int rows) {
        connection.Close();  // the limits are set when a session connects
        const auto start = Clock::now();
        table.Open();
        opens.push_back(Seconds(Clock::now() - start));
        table.SetRecNo(rows / 2);
        saves.push_back(SaveOnce(table));
        table.Close();
    }
};

void BM_OpenAndSaveWithTimeLimit(benchmark::State& state) {
    constexpr int kRows = 10000;
    EnsureDatabase(kRows);
    SetTimestampIndex(kRows, true);
    ConnectionSettings limitedSettings = SettingsFor(kRows), unlimitedSettings = limitedSettings;
    limitedSettings.timeout = 15;
    unlimitedSettings.timeout = 0;
    Connection limited(limitedSettings), unlimited(unlimitedSettings);
    Table limitedTable(limited, kAccounts, orvanel::accounts::EditorSetupFields());
    Table unlimitedTable(unlimited, kAccounts, orvanel::accounts::EditorSetupFields());
    limitedTable.SetIndexFieldNames(kLogin);
    unlimitedTable.SetIndexFieldNames(kLogin);
    OpenAndSave with, without;
    bool limitedFirst = true;
    for (auto _ : state) {
        if (limitedFirst) with.Round(limited, limitedTable, kRows);
        without.Round(unlimited, unlimitedTable, kRows);
        if (!limitedFirst) with.Round(limited, limitedTable, kRows);
        limitedFirst = !limitedFirst;
        state.SetIterationTime(with.opens.back() + with.saves.back());
    }
    const double open = Median(with.opens) / Median(without.opens);
    const double save = Median(with.saves) / Median(without.saves);
    state.counters["open_ratio"] = open;
    state.counters["save_ratio"] = save;
    AddGoalLine(
        "Time limit of 15 s against none, %d rows: open on a new session %.2f ms against %.2f "
        "ms, "
        "ratio %.2f (%s); first save %.3f ms against %.3f ms, ratio %.2f (%s)",
        kRows, Median(with.opens) * 1e3, Median(without.opens) * 1e3, open,
        Verdict(open, 1.05).c_str(), Median(with.saves) * 1e3, Median(without.saves) * 1e3, save,
        Verdict(save, 1.05).c_str());
}

// The collation alone: sort keys of every login of the table, then their order.
void BM_CollateLogins(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    RowMaker maker(7);
    std::vector<std::string> logins;
    for (int i = 0; i < rows; ++i) logins.push_back(*maker.Make(i).front());
    const Collation collation;
    for (auto _ : state) {
        std::vector<std::string> keys;
        keys.reserve(logins.size());
        for (const auto& login : logins) keys.push_back(collation.SortKey(login));
        std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            return CompareSortKeys(a, b) < 0;
        });
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Every benchmark at 1,000 to 100,000 rows; with large, at 1,000,000 as well.
void RegisterBenchmarks(bool large) {
    std::vector<int> sizes = {1000, 10000, 100000};
    if (large) sizes.push_back(1000000);
    for (const int rows : sizes) {
        for (const int pinned : {0, 1}) {
            if (rows < 10000 && pinned != 0) continue;
            benchmark::RegisterBenchmark("BM_OpenTable", BM_OpenTable)
                ->ArgNames({"rows", "pinned"})
                ->Args({rows, pinned})
                ->UseManualTime()
                ->Iterations(rows >= 1000000 ? 5 : (rows >= 100000 ? 15 : 40))
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const int rows : sizes) {
        benchmark::RegisterBenchmark("BM_MoveThroughAllRows", BM_MoveThroughAllRows)
            ->Arg(rows)
            ->Unit(benchmark::kMillisecond);
    }
    // Each size with an index on the TIMESTAMP column; 100,000 rows also without one.
    std::vector<std::pair<int, int>> saves;
    for (const int rows : sizes) saves.emplace_back(rows, 1);
    saves.emplace_back(100000, 0);
    // Saves back to back and paced as an operator's; the paced rounds wait 100 ms each, so there
    // are fewer of them.
    for (const auto& [rows, indexed] : saves) {
        for (const int paced : {0, 1}) {
            auto* steady =
                benchmark::RegisterBenchmark("BM_PostAndQuickRefresh", BM_PostAndQuickRefresh)
                    ->ArgNames({"rows", "indexed", "first", "paced"})
                    ->Args({rows, indexed, 0, paced})
                    ->UseManualTime();
            if (paced != 0) {
                steady->Iterations(21);
            } else {
                steady->MinTime(1.0);
            }
            steady->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("BM_PostAndQuickRefresh", BM_PostAndQuickRefresh)
                ->ArgNames({"rows", "indexed", "first", "paced"})
                ->Args({rows, indexed, 1, paced})
                ->UseManualTime()
                ->Iterations(rows >= 1000000 ? 7 : 11)
                ->Unit(benchmark::kMicrosecond);
            if (indexed == 0) continue;
            for (const int first : {0, 1}) {
                benchmark::RegisterBenchmark("BM_PlainSave", BM_PlainSave)
                    ->ArgNames({"rows", "first", "paced"})
                    ->Args({rows, first, paced})
                    ->UseManualTime()
                    ->Iterations(first != 0 ? (rows >= 1000000 ? 5 : 11) : (paced ? 21 : 500))
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    benchmark::RegisterBenchmark("BM_SaveWithRefreshMargin", BM_SaveWithRefreshMargin)
        ->Arg(100000)
        ->UseManualTime()
        ->Iterations(2000)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_SaveWithPasswordDigest", BM_SaveWithPasswordDigest)
        ->Arg(100000)
        ->UseManualTime()
        ->Iterations(2000)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_OpenAndSaveWithTimeLimit", BM_OpenAndSaveWithTimeLimit)
        ->UseManualTime()
        ->Iterations(60)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CollateLogins", BM_CollateLogins)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto task = FreshProcessTask()) return FirstSaveOfAProcess(*task);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* large = std::getenv("ORVANEL_BENCH_LARGE");
    RegisterBenchmarks(large != nullptr && std::string(large) == "1");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintGoalLines();
    return 0;
}
