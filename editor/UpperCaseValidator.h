// Input boxes whose letters are turned to upper case, holding only characters of the system's
// code page and no control characters. Like an upper-case edit box of Windows it also capitalises
// text set by the program.
#pragma once

#include <QValidator>

namespace orvanel::editor {

class UpperCaseValidator : public QValidator {
    Q_OBJECT
  public:
    explicit UpperCaseValidator(QObject* parent = nullptr);
    // Upper-cases each letter whose capital the code page holds (so "ß" and "µ" stay as typed)
    // and refuses text with a character the code page cannot hold or a control character.
    State validate(QString& input, int& pos) const override;
};

}  // namespace orvanel::editor
