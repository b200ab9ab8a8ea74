// The find as the operator types it, one piece for the account bar and the copy window: the text
// of a find box looked for among the held accounts, and a status beside it that says when
// nothing holds it.
#pragma once

#include <optional>

class QLabel;
class QLineEdit;

namespace orvanel::accounts {
class AccountSearch;
}

namespace orvanel::editor {

class TypedFind {
  public:
    TypedFind(const QLineEdit& box, QLabel& status) : box_(box), status_(status) {}

    // The first held account (1-based) whose login or employee holds the text, 0 when none;
    // nothing when the box is empty, and the status is cleared.
    std::optional<int> FromTop(accounts::AccountSearch& search) const;
    // The next one after row current, from the first again past the last; nothing when the box
    // is empty, and the status is left as it is.
    std::optional<int> After(accounts::AccountSearch& search, int current) const;

  private:
    std::optional<int> Find(accounts::AccountSearch& search, int from) const;

    const QLineEdit& box_;
    QLabel& status_;
};

}  // namespace orvanel::editor
