#include "data/TextFolding.h"

#include <unicode/coleitr.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "data/CodePage.h"
#include "data/Errors.h"

namespace orvanel::data {
namespace {

// The primary weights of one character under the collator, in order; ignorable parts dropped.
std::vector<std::int32_t> PrimaryWeights(const icu::RuleBasedCollator& collator, char16_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text(static_cast<UChar>(c));
    std::unique_ptr<icu::CollationElementIterator> elements(
        collator.createCollationElementIterator(text));
    std::vector<std::int32_t> weights;
    if (!elements) return weights;
    for (std::int32_t order = elements->next(status);
         U_SUCCESS(status) && order != icu::CollationElementIterator::NULLORDER;
         order = elements->next(status)) {
        const std::int32_t primary = icu::CollationElementIterator::primaryOrder(order);
        // The rest of a long primary weight comes as a continuation; it must not equal a
        // weight of its own.
        const bool continuation = (order & 0xC0) == 0xC0;
        if (primary != 0) weights.push_back(primary * 2 + (continuation ? 1 : 0));
    }
    if (U_FAILURE(status)) {
        throw DatabaseError(CodePageMessage("O ICU não conseguiu pesar um caractere: ") +
                            u_errorName(status));
    }
    return weights;
}

}  // namespace

TextFolding::TextFolding() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> opened(
        icu::Collator::createInstance(icu::Locale("pt", "BR"), status));
    auto* collator = dynamic_cast<icu::RuleBasedCollator*>(opened.get());
    if (U_FAILURE(status) || collator == nullptr) {
        throw DatabaseError(
            CodePageMessage("Não foi possível abrir a ordenação portuguesa do ICU: ") +
            u_errorName(status));
    }
    std::array<std::vector<std::int32_t>, 256> weights;
    std::map<std::int32_t, int> codeOf;  // every primary weight in use, numbered in its order
    for (int byte = 1; byte < 256; ++byte) {
        const auto b = static_cast<std::size_t>(byte);
        weights[b] = PrimaryWeights(*collator, Windows1252ToUnicode(static_cast<unsigned char>(b)));
        if (weights[b].size() > kMaxCodes) {
            throw DatabaseError(
                CodePageMessage("Um caractere da página de código pesa como letras demais"));
        }
        for (const std::int32_t w : weights[b]) codeOf.emplace(w, 0);
    }
    if (codeOf.size() > 255)
        throw DatabaseError(
            CodePageMessage("A página de código tem letras demais para comparar sem acentos"));
    int next = 1;
    for (auto& [weight, code] : codeOf) code = next++;
    for (std::size_t b = 1; b < 256; ++b) {
        Codes& codes = table_[b];
        for (const std::int32_t w : weights[b]) {
            codes.code[codes.length++] = static_cast<char>(static_cast<unsigned char>(codeOf[w]));
        }
    }
}

// Room for the most codes a text can fold to, then cut to what it took: one copy of a fixed
// size per character instead of an append.
void TextFolding::Append(std::string_view text, std::string& folded) const {
    const std::size_t start = folded.size();
    folded.resize(start + text.size() * kMaxCodes);
    char* out = folded.data() + start;
    for (const char c : text) {
        const Codes& codes = table_[static_cast<unsigned char>(c)];
        std::memcpy(out, codes.code.data(), kMaxCodes);
        out += codes.length;
    }
    folded.resize(static_cast<std::size_t>(out - folded.data()));
}

std::string TextFolding::Fold(std::string_view text) const {
    std::string folded;
    folded.reserve(text.size());
    Append(text, folded);
    return folded;
}

}  // namespace orvanel::data
