#include "tests/support/ScriptedMessageBoxes.h"

#include <QTest>

namespace orvanel::test {

namespace {

QString IconName(desktop::BoxIcon icon) {
    switch (icon) {
        case desktop::BoxIcon::Information:
            return QStringLiteral("information");
        case desktop::BoxIcon::Exclamation:
            return QStringLiteral("exclamation");
        case desktop::BoxIcon::Stop:
            return QStringLiteral("stop");
        case desktop::BoxIcon::Question:
            return QStringLiteral("question");
    }
    return QStringLiteral("?");
}

}  // namespace

QString Describe(const desktop::MessageBox& box) {
    return QStringLiteral("\"%1\" | \"%2\" | %3 | buttons 0x%4 default 0x%5")
        .arg(box.title, box.text, IconName(box.icon))
        .arg(static_cast<unsigned>(box.buttons.toInt()), 0, 16)
        .arg(static_cast<unsigned>(box.defaultButton), 0, 16);
}

ScriptedMessageBoxes::ScriptedMessageBoxes()
    : onFailure_([](const QString& description) {
          QTest::qFail(qPrintable(description), __FILE__, __LINE__);
      }) {}

void ScriptedMessageBoxes::Expect(QMessageBox::StandardButton answer) {
    answers_.push_back(answer);
}

QMessageBox::StandardButton ScriptedMessageBoxes::Show(QWidget* /*parent*/,
                                                       const desktop::MessageBox& box) {
    shown_.push_back(box);
    if (answers_.empty()) {
        return Fail(box, QStringLiteral("a message box nobody expected: "));
    }
    const QMessageBox::StandardButton answer = answers_.front();
    answers_.pop_front();
    if (!box.buttons.testFlag(answer)) {
        return Fail(box, QStringLiteral("the queued answer is not a button of the box: "));
    }
    return answer;
}

void ScriptedMessageBoxes::Clear() {
    answers_.clear();
    shown_.clear();
    unexpected_ = false;
}

QMessageBox::StandardButton ScriptedMessageBoxes::Fail(const desktop::MessageBox& box,
                                                       const QString& why) {
    unexpected_ = true;
    if (onFailure_) {
        onFailure_(why + Describe(box));
    }
    return box.defaultButton;
}

}  // namespace orvanel::test
