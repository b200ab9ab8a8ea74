#include "data/TableStreams.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <thread>

#include "data/DataSet.h"
#include "data/Statement.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace orvanel::data {
namespace detail {
namespace {

// Each stream waits on the server about two thirds of its time: up to eight streams still
// shorten an opening on a machine of many cores, beyond that the server's sending sets the pace.
constexpr std::size_t kMostStreams = 8;

std::size_t CoresForThisProcess() {
#if defined(__linux__)
    // A process pinned to some cores (taskset, a container's limit) has only those.
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return static_cast<std::size_t>(std::max(CPU_COUNT(&cores), 1));
    }
#endif
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

std::optional<long long> IntegerOf(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

class BoundsSink : public RowSink {
  public:
    void OnColumns(const std::vector<ResultColumn>&) override {}
    void OnRow(const ResultRow& row) override {
        low = IntegerOf(row.Get(0));
        high = IntegerOf(row.Get(1));
    }
    std::optional<long long> low, high;
};

// The i-th of count boundaries splitting [low, low + span] into stretches of about equal size.
long long Boundary(long long low, unsigned long long span, std::size_t i, std::size_t count) {
    const unsigned long long offset = span / count * i + span % count * i / count;
    return static_cast<long long>(static_cast<unsigned long long>(low) + offset);
}

void Run(const Table& table, RangeStream& stream, std::atomic<bool>& stop,
         std::atomic<int>& failures,
         void (Table::*read)(RangeStream&, const std::atomic<bool>&) const) {
    try {
        stream.connection->Open();
    } catch (const DatabaseError&) {
        stream.unconnected = true;
        stop = true;
        return;
    }
    try {
        (table.*read)(stream, stop);
    } catch (const StreamAbandoned&) {
    } catch (...) {
        stream.failure = std::current_exception();
        stream.failedAs = ++failures;
        stop = true;
    }
}

}  // namespace

void SharedIndex::Put(std::vector<KeyIndex::Entry>& entries) {
    const std::lock_guard lock(mutex);
    // The ranges hold about equal rows: room for as many again from each stream still reading,
    // and an eighth more, so that neither a range a little fuller nor the rows added after the
    // opening make the index grow at once.
    const std::size_t expected = index->Size() + entries.size() * unfinished;
    index->Reserve(expected + expected / 8);
    --unfinished;
    for (const KeyIndex::Entry& entry : entries) index->Put(entry);
    std::vector<KeyIndex::Entry>().swap(entries);
}

}  // namespace detail

std::size_t ParallelStreamsForThisMachine() {
    const std::size_t cores = detail::CoresForThisProcess();
    if (cores <= 2) return 1;
    return std::min(cores / 2, detail::kMostStreams);
}

std::optional<std::pair<long long, long long>> Table::KeyBounds() {
    const std::string key = detail::QuoteIdentifier(columns_[*keyColumn_].name);
    detail::BoundsSink bounds;
    detail::StreamQuery(
        connection_,
        "SELECT MIN(" + key + "),MAX(" + key + ") FROM " + detail::QuoteIdentifier(tableName_),
        bounds);
    if (!bounds.low || !bounds.high) return std::nullopt;
    return std::pair(*bounds.low, *bounds.high);
}

// The key's bounds split it into ranges of about equal size: an auto-increment key, even with
// the gaps deletions leave, gives ranges of about equal rows. Each range is read whole by one
// statement, but the ranges are not one snapshot: a row another program changes while they
// stream may come as it was before or after the change, as with a single stream that began a
// moment earlier or later; the quick refresh after the next save reads it again, since its
// margin reaches back below the newest stamp read.
std::optional<std::optional<std::string>> Table::LoadInParallel(std::vector<Row>& rows,
                                                                KeyIndex* index,
                                                                RowBlocks& blocks) {
    const std::size_t count =
        parallelStreams_ != 0 ? parallelStreams_ : ParallelStreamsForThisMachine();
    // Without an order or a number for a key, the rows' order would be the server's, which
    // ranges read apart cannot give.
    if (count < 2 || !indexColumn_ || !keyColumn_ || !columns_[*keyColumn_].numeric ||
        !rows.empty()) {
        return std::nullopt;
    }
    const Connection::Exchange exchange(connection_);
    const auto bounds = KeyBounds();
    if (!bounds) return std::nullopt;
    const auto [low, high] = *bounds;
    const unsigned long long span =
        static_cast<unsigned long long>(high) - static_cast<unsigned long long>(low);
    if (span < parallelMinimumKeys_) return std::nullopt;

    ConnectionSettings settings = connection_.Settings();
    const ServerAddress node = connection_.CurrentNode();
    settings.server = node.host;
    settings.port = node.port;
    settings.otherNodes.clear();
    if (settings.timeout > 0) {
        settings.connectTimeout = std::min(settings.connectTimeout, settings.timeout);
    }
    const std::string key = detail::QuoteIdentifier(columns_[*keyColumn_].name);
    std::vector<detail::RangeStream> streams(count);
    detail::SharedIndex sharedIndex{index, {}, count};
    for (std::size_t i = 0; i < count; ++i) {
        // The first and last ranges are open, so that no key is outside every range.
        std::string where;
        if (i > 0) where = key + ">=" + std::to_string(detail::Boundary(low, span, i, count));
        if (i + 1 < count) {
            where += (where.empty() ? "" : " AND ") + key + "<" +
                     std::to_string(detail::Boundary(low, span, i + 1, count));
        }
        streams[i].sql = SelectList() + " WHERE " + where;
        streams[i].connection = std::make_unique<Connection>(settings);
        if (index != nullptr) streams[i].index = &sharedIndex;
    }

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    {
        std::vector<std::thread> threads;
        const auto join = [&] {
            for (auto& thread : threads) thread.join();
        };
        try {
            for (auto& stream : streams) {
                threads.emplace_back(
                    [&] { detail::Run(*this, stream, stop, failures, &Table::ReadRange); });
            }
        } catch (...) {
            stop = true;
            join();
            throw;
        }
        join();
    }
    for (auto& stream : streams) stream.connection.reset();

    // A server that refuses more sessions still serves this one, as before.
    const bool unconnected =
        std::any_of(streams.begin(), streams.end(), [](const auto& s) { return s.unconnected; });
    const auto failed = std::find_if(streams.begin(), streams.end(),
                                     [](const auto& stream) { return stream.failedAs == 1; });
    if (unconnected || failed != streams.end()) {
        if (index != nullptr) index->Clear();  // it views rows about to be freed
        if (unconnected) return std::nullopt;
        std::rethrow_exception(failed->failure);
    }
    MergeRanges(streams, rows, blocks);
    std::optional<std::string> newest;
    for (auto& stream : streams) {
        if (stream.newest && (!newest || *stream.newest > *newest)) newest = stream.newest;
    }
    return newest;
}

// The ranges' ordered rows merged with the comparison of a single opening (the sort keys'
// prefixes settle most of it without reading a row); their keys differ, so nothing is left to
// the order of arrival.
void Table::MergeRanges(std::vector<detail::RangeStream>& streams, std::vector<Row>& rows,
                        RowBlocks& blocks) const {
    std::size_t total = 0;
    for (const auto& stream : streams) total += stream.rows.size();
    rows.reserve(total);
    std::vector<std::size_t> next(streams.size(), 0);
    const auto before = [&](std::size_t s, std::size_t t) {
        const auto& a = streams[s].prefixes[next[s]];
        const auto& b = streams[t].prefixes[next[t]];
        if (a != b) return a < b;
        return Before(streams[s].rows[next[s]].View(), streams[t].rows[next[t]].View());
    };
    for (std::size_t taken = 0; taken < total; ++taken) {
        std::size_t best = streams.size();
        for (std::size_t s = 0; s < streams.size(); ++s) {
            if (next[s] == streams[s].rows.size()) continue;
            if (best == streams.size() || before(s, best)) best = s;
        }
        rows.push_back(std::move(streams[best].rows[next[best]++]));
    }
    for (auto& stream : streams) {
        std::vector<Row>().swap(stream.rows);
        blocks.Adopt(std::move(stream.blocks));
    }
}

}  // namespace orvanel::data
