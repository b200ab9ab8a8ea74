#include "editor/UpperCaseValidator.h"

#include "desktop/CodePage.h"

namespace orvanel::editor {

UpperCaseValidator::UpperCaseValidator(QObject* parent) : QValidator(parent) {}

QValidator::State UpperCaseValidator::validate(QString& input, int& /*pos*/) const {
    QString upper;
    upper.reserve(input.size());
    for (char32_t character : input.toUcs4()) {
        if (!desktop::CanBeTyped(character)) return Invalid;
        const char32_t capital = QChar::toUpper(character);
        upper.append(QString::fromUcs4(desktop::CodePageHolds(capital) ? &capital : &character, 1));
    }
    input = upper;
    return Acceptable;
}

}  // namespace orvanel::editor
