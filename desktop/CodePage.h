#pragma once

// The one conversion between the system's code page, Windows-1252, and QString, both ways, on
// the table of data/CodePage.h. Database values and error texts are bytes in that code page;
// the program's own messages reach it through data's CodePageMessage.

#include <QString>
#include <QValidator>
#include <string>
#include <string_view>

namespace orvanel::desktop {

// Every byte has a character: the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the control characters of the same code, so any byte string round-trips.
QString FromCodePage(std::string_view bytes);

// A character the code page cannot hold becomes "?", one per character. Input boxes use
// CodePageValidator, so such characters reach this only from code.
std::string ToCodePage(const QString& text);

// True when the code page has a byte for the character.
bool CodePageHolds(char32_t character);

// What an input box takes: a character of the code page that is no control character (tab,
// line feed and NUL among them), so that a stored value reads back as what the box showed.
bool CanBeTyped(char32_t character);

// Catalogue captions are UTF-8 source text.
QString FromUtf8(std::string_view text);

// Accepts only text of characters that CanBeTyped, typed or pasted.
class CodePageValidator : public QValidator {
    Q_OBJECT
  public:
    explicit CodePageValidator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
};

}  // namespace orvanel::desktop
