#include "data/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <array>
#include <cstdint>
#include <vector>

#include "data/CodePage.h"
#include "data/Errors.h"

namespace orvanel::data {
namespace {

constexpr std::size_t kStackLength = 128;

}  // namespace

struct Collation::Impl {
    std::unique_ptr<icu::Collator> collator;
};

Collation::Collation() : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    impl_->collator.reset(icu::Collator::createInstance(icu::Locale("pt", "BR"), status));
    if (U_FAILURE(status) || !impl_->collator) {
        throw DatabaseError(
            CodePageMessage("Não foi possível abrir a ordenação portuguesa do ICU: ") +
            u_errorName(status));
    }
    impl_->collator->setStrength(icu::Collator::TERTIARY);
}

Collation::~Collation() = default;

void Collation::AppendSortKey(std::string_view text, std::string& key) const {
    if (text.empty()) return;
    std::array<UChar, kStackLength> stackText{};
    std::vector<UChar> heapText;
    UChar* unicode = stackText.data();
    if (text.size() > stackText.size()) {
        heapText.resize(text.size());
        unicode = heapText.data();
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        unicode[i] = Windows1252ToUnicode(static_cast<unsigned char>(text[i]));
    }
    const auto length = static_cast<std::int32_t>(text.size());

    const std::size_t start = key.size();
    key.resize(start + 4 * text.size() + 16);
    auto* out = reinterpret_cast<std::uint8_t*>(key.data() + start);
    auto capacity = static_cast<std::int32_t>(key.size() - start);
    std::int32_t needed = impl_->collator->getSortKey(unicode, length, out, capacity);
    if (needed > capacity) {
        key.resize(start + static_cast<std::size_t>(needed));
        out = reinterpret_cast<std::uint8_t*>(key.data() + start);
        needed = impl_->collator->getSortKey(unicode, length, out, needed);
    }
    // ICU ends the key with a zero byte, which adds nothing to the order.
    key.resize(start + static_cast<std::size_t>(needed > 0 ? needed - 1 : 0));
}

std::string Collation::SortKey(std::string_view text) const {
    std::string key;
    AppendSortKey(text, key);
    return key;
}

int CompareSortKeys(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace orvanel::data
