#include "data/Outcome.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "data/CodePage.h"

namespace orvanel::data {
namespace {

// Lower case for the ASCII letters; the accented ones of these phrases are lower case already.
std::string Folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

}  // namespace

bool SaysOutcome(const std::string& text) {
    static const std::array<std::string, 5> phrases = {
        CodePageMessage("nada foi gravado"), CodePageMessage("nada foi lido nem gravado"),
        CodePageMessage("pode ou não ter sido gravada"), CodePageMessage("a conta foi gravada"),
        CodePageMessage("não foi gravada")};
    const std::string folded = Folded(text);
    return std::any_of(phrases.begin(), phrases.end(), [&](const std::string& phrase) {
        return folded.find(phrase) != std::string::npos;
    });
}

std::string TextWithOutcome(const DatabaseError& error) {
    const std::string text = error.what();
    if (SaysOutcome(text)) return text;
    return CodePageMessage("Nada foi gravado. ") + text;
}

void ThrowWithOutcome(const DatabaseError& error) {
    if (SaysOutcome(error.what())) throw;
    const std::string told = TextWithOutcome(error);
    if (dynamic_cast<const RowChangedError*>(&error) != nullptr) {
        throw RowChangedError(told, error.Code());
    }
    throw DatabaseError(told, error.Code());
}

void ThrowStoredButNotRefreshed(const DatabaseError& error) {
    ThrowStoredButNotRefreshed(error, CodePageMessage("A conta foi gravada"));
}

void ThrowStoredButNotRefreshed(const DatabaseError& error, const std::string& stored) {
    throw DatabaseError(stored +
                            CodePageMessage(", mas a lista de contas não pôde ser lida de novo "
                                            "agora (Atualizar o fará). ") +
                            error.Detail(),
                        error.Code());
}

}  // namespace orvanel::data
