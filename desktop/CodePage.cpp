#include "desktop/CodePage.h"

#include <optional>

#include "data/CodePage.h"

namespace orvanel::desktop {

namespace {

char16_t CharacterOf(unsigned char byte) { return data::Windows1252ToUnicode(byte); }

std::optional<unsigned char> ByteOf(char32_t character) {
    return data::UnicodeToWindows1252(character);
}

}  // namespace

QString FromCodePage(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char byte : bytes) {
        text.append(QChar(CharacterOf(static_cast<unsigned char>(byte))));
    }
    return text;
}

std::string ToCodePage(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (char32_t character : text.toUcs4()) {
        bytes.push_back(static_cast<char>(ByteOf(character).value_or('?')));
    }
    return bytes;
}

bool CodePageHolds(char32_t character) { return ByteOf(character).has_value(); }

bool CanBeTyped(char32_t character) {
    return CodePageHolds(character) && QChar::category(character) != QChar::Other_Control;
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

CodePageValidator::CodePageValidator(QObject* parent) : QValidator(parent) {}

QValidator::State CodePageValidator::validate(QString& input, int& /*pos*/) const {
    for (char32_t character : input.toUcs4()) {
        if (!CanBeTyped(character)) {
            return Invalid;
        }
    }
    return Acceptable;
}

}  // namespace orvanel::desktop
