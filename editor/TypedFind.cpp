#include "editor/TypedFind.h"

#include <QLabel>
#include <QLineEdit>

#include "accounts/AccountSearch.h"
#include "desktop/CodePage.h"

namespace orvanel::editor {

std::optional<int> TypedFind::FromTop(accounts::AccountSearch& search) const {
    if (box_.text().isEmpty()) status_.clear();
    return Find(search, 1);
}

std::optional<int> TypedFind::After(accounts::AccountSearch& search, int current) const {
    return Find(search, current + 1);
}

std::optional<int> TypedFind::Find(accounts::AccountSearch& search, int from) const {
    const std::string text = desktop::ToCodePage(box_.text());
    if (text.empty()) return std::nullopt;
    const int found = search.Find(text, from);
    status_.setText(found == 0 ? QStringLiteral("Nada encontrado") : QString());
    return found;
}

}  // namespace orvanel::editor
