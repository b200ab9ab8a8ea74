// A table opened over key ranges read at the same time, each on a session and a thread of its
// own. Internal to data/.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/Connection.h"
#include "data/KeyIndex.h"
#include "data/Row.h"
#include "data/RowOrder.h"

namespace orvanel::data::detail {

// Thrown by a stream that gives up because another one failed.
struct StreamAbandoned {};

// The index by key that the streams fill, one at a time, each as soon as it has ended: most of
// it is made while the last streams still read.
struct SharedIndex {
    KeyIndex* index = nullptr;
    std::mutex mutex;
    std::size_t unfinished = 0;  // streams that have not put their rows yet
    // Puts the entries of one stream and frees them.
    void Put(std::vector<KeyIndex::Entry>& entries);
};

// One key range: the statement that reads it and what its stream made of the rows.
struct RangeStream {
    std::string sql;
    std::unique_ptr<Connection> connection;
    std::vector<Row> rows;                   // in order once the stream ended
    std::vector<RowOrder::Prefix> prefixes;  // of the rows, in their order
    std::vector<KeyIndex::Entry> entries;    // for the index by key, in the order rows came
    SharedIndex* index = nullptr;            // where they go; nullptr: the rows are not indexed
    RowBlocks blocks;
    std::optional<std::string> newest;  // the newest TIMESTAMP value read
    std::exception_ptr failure;
    int failedAs = 0;  // 1 for the first stream to fail, 2 for the next...
    bool unconnected = false;
};

}  // namespace orvanel::data::detail
