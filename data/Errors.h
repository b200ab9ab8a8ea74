// The errors the data-access layer raises; nothing in data/ shows anything.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace orvanel::data {

// An error of the server or of the layer: its text (in the connection's code page) and its code,
// the server's or the client library's error number, 0 for the layer's own errors.
// Detail is what happened without what it means for a change (what a caller that knows better,
// a refresh after a stored save, tells instead); empty when the text says nothing of the kind.
class DatabaseError : public std::runtime_error {
  public:
    explicit DatabaseError(std::string message, unsigned code = 0, std::string detail = {})
        : std::runtime_error(std::move(message)), code_(code), detail_(std::move(detail)) {}
    unsigned Code() const noexcept { return code_; }
    const char* Detail() const noexcept { return detail_.empty() ? what() : detail_.c_str(); }

  private:
    unsigned code_;
    std::string detail_;
};

// An update refused because another program changed the row's guarded columns since they were
// read: nothing was written and the edit is still pending.
class RowChangedError : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

}  // namespace orvanel::data
