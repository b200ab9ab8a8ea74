#include "data/RowOrder.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "data/CodePage.h"
#include "data/Collation.h"
#include "data/Errors.h"

namespace orvanel::data {
namespace {

// Eight key bytes from offset as one number that orders like them, short keys padded with zeros.
std::uint64_t PrefixOf(std::string_view key, std::size_t offset) {
    std::uint64_t prefix = 0;
    for (std::size_t i = offset; i < offset + 8; ++i) {
        const auto byte = i < key.size() ? static_cast<unsigned char>(key[i]) : 0U;
        prefix = (prefix << 8) | byte;
    }
    return prefix;
}

}  // namespace

RowOrder::RowOrder(std::vector<Row>& rows, CompareRows ties, std::size_t runLength)
    : rows_(rows), ties_(std::move(ties)), runLength_(std::max<std::size_t>(runLength, 1)) {}

void RowOrder::Add(std::optional<long long> tie) {
    const std::size_t index = entries_.size();
    if (index >= std::numeric_limits<std::uint32_t>::max()) {
        throw DatabaseError(CodePageMessage("Registros demais para ordenar"));
    }
    const std::string_view key = rows_[index].OrderKey();
    entries_.push_back({PrefixOf(key, 0), PrefixOf(key, 8), tie.value_or(0),
                        static_cast<std::uint32_t>(index), tie.has_value()});
    if (entries_.size() - pending_ == runLength_) EndRun();
}

bool RowOrder::Before(const Entry& a, const Entry& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (a.prefixRest != b.prefixRest) return a.prefixRest < b.prefixRest;
    const RowView x = rows_[a.index].View();
    const RowView y = rows_[b.index].View();
    const int keys = CompareSortKeys(x.OrderKey(), y.OrderKey());
    if (keys != 0) return keys < 0;
    if (a.hasTie && b.hasTie) {
        if (a.tie != b.tie) return a.tie < b.tie;
    } else if (ties_) {
        const int ties = ties_(x, y);
        if (ties != 0) return ties < 0;
    }
    return a.index < b.index;
}

// Runs are merged as a binary counter adds: two of the same length become one, so that every
// row is moved about log2(rows / runLength) times in all.
void RowOrder::EndRun() {
    const auto less = [this](const Entry& a, const Entry& b) { return Before(a, b); };
    std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(pending_), entries_.end(), less);
    runs_.push_back(pending_);
    pending_ = entries_.size();
    while (runs_.size() >= 2) {
        const std::size_t last = entries_.size() - runs_.back();
        const std::size_t before = runs_.back() - runs_[runs_.size() - 2];
        if (before > last) break;
        MergeLastTwo();
    }
}

void RowOrder::MergeLastTwo() {
    const auto less = [this](const Entry& a, const Entry& b) { return Before(a, b); };
    const auto begin = entries_.begin();
    std::inplace_merge(begin + static_cast<std::ptrdiff_t>(runs_[runs_.size() - 2]),
                       begin + static_cast<std::ptrdiff_t>(runs_.back()), entries_.end(), less);
    runs_.pop_back();
}

void RowOrder::Finish(std::vector<Prefix>* prefixes) {
    if (pending_ < entries_.size()) EndRun();
    while (runs_.size() >= 2) MergeLastTwo();
    if (prefixes != nullptr) {
        prefixes->clear();
        prefixes->reserve(entries_.size());
        for (const Entry& entry : entries_) prefixes->push_back({entry.prefix, entry.prefixRest});
    }
    // The rows go to their places in place, cycle by cycle, instead of into a second vector:
    // place k takes the row that entry k names, and an entry that has placed its row names it.
    for (std::size_t start = 0; start < entries_.size(); ++start) {
        if (entries_[start].index == start) continue;
        Row held = std::move(rows_[start]);
        for (std::size_t at = start;;) {
            const std::size_t from = entries_[at].index;
            entries_[at].index = static_cast<std::uint32_t>(at);
            if (from == start) {
                rows_[at] = std::move(held);
                break;
            }
            rows_[at] = std::move(rows_[from]);
            at = from;
        }
    }
    std::vector<Entry>().swap(entries_);
    runs_.clear();
    pending_ = 0;
}

}  // namespace orvanel::data
