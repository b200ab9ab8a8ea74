#include "data/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <array>
#include <cstdint>
#include <vector>

#include "data/Errors.h"

namespace orvanel::data {
namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their C1 code points, as the
// server's latin1 does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::size_t kStackLength = 128;

}  // namespace

char16_t Windows1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return static_cast<char16_t>(byte);
}

struct Collation::Impl {
    std::unique_ptr<icu::Collator> collator;
};

Collation::Collation() : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    impl_->collator.reset(icu::Collator::createInstance(icu::Locale("pt", "BR"), status));
    if (U_FAILURE(status) || !impl_->collator) {
        throw DatabaseError(std::string("Cannot open the Portuguese collation of ICU: ") +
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
