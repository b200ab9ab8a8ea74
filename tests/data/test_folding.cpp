// Folding texts for finding: what a Brazilian reader takes for the same letters folds alike.
#include <gtest/gtest.h>

#include <string>

#include "data/TextFolding.h"

namespace {

using orvanel::data::TextFolding;

const TextFolding& Folding() {
    static const TextFolding folding;
    return folding;
}

bool Contains(const std::string& text, const std::string& part) {
    return Folding().Fold(text).find(Folding().Fold(part)) != std::string::npos;
}

struct Case {
    const char* text;  // latin1
    const char* part;  // latin1
    bool found;
};

// Texts and parts in Windows-1252.
const Case kCases[] = {
    {"JO\xC3O", "joao", true},
    {"A\xC7\x41\xCD", "acai", true},
    {"a\xe7\x61\xed", "A\xC7\x41\xCD", true},
    {"CONCEI\xC7\xC3O ARA\xDAJO", "conceicao", true},
    {"JOS\xC9 APARECIDO", "jose ap", true},
    {"GON\xC7\x41LVES", "goncalves", true},
    {"\xC2NGELA", "angela", true},
    {"M\xDCLLER", "muller", true},
    {"STRA\xDF\x45", "strasse", true},  // one letter that reads as two
    {"\xC6TER", "aeter", true},
    {"JO\xC3O", "joa o", false},
    {"JO\xC3O", "jo\xE3o ", false},
    {"JOSE", "josi", false},
    {"MARIA DAS GRA\xC7\x41S", "gracas", true},
    {"MARIA DAS GRA\xC7\x41S", "graca s", false},
    {"D'\xC1VILA", "d'avila", true},
    {"D'\xC1VILA", "davila", false},  // punctuation counts
    {"CAIXA01", "xa0", true},
    {"CAIXA01", "xa1", false},
};

TEST(TextFolding, ContainsIgnoringCaseAndAccents) {
    for (const Case& c : kCases) {
        EXPECT_EQ(Contains(c.text, c.part), c.found) << c.text << " / " << c.part;
    }
}

TEST(TextFolding, CodesAreNeverZeroAndIgnorablesVanish) {
    for (int byte = 1; byte < 256; ++byte) {
        const std::string folded = Folding().Fold(std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(folded.find('\0'), std::string::npos) << byte;
    }
    // Controls that are no blanks, and the soft hyphen, are nothing to the collator.
    EXPECT_EQ(Folding().Fold(std::string("\x01\x7F\xAD", 3)), "");
    EXPECT_EQ(Folding().Fold(std::string("A\0B", 3)), Folding().Fold("ab"));
    EXPECT_EQ(Folding().Fold(""), "");
}

TEST(TextFolding, DifferentLettersStayDifferent) {
    // Every ASCII letter and digit folds to a code of its own, the same for both cases.
    std::string seen;
    for (char c = 'A'; c <= 'Z'; ++c) {
        const std::string upper = Folding().Fold(std::string(1, c));
        ASSERT_EQ(upper.size(), 1U) << c;
        EXPECT_EQ(Folding().Fold(std::string(1, static_cast<char>(c - 'A' + 'a'))), upper) << c;
        seen += upper;
    }
    for (char c = '0'; c <= '9'; ++c) seen += Folding().Fold(std::string(1, c));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen.find(seen[i]), i) << "code " << i << " repeats";
    }
}

}  // namespace
