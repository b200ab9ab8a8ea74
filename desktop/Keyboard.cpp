#include "desktop/Keyboard.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "desktop/Focus.h"

namespace orvanel::desktop {

namespace {

class AltTextFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+Alt is AltGr on Windows keyboards, which types characters such as "@".
            const Qt::KeyboardModifiers chord = key->modifiers();
            if (chord.testFlag(Qt::AltModifier) && !chord.testFlag(Qt::ControlModifier) &&
                !key->text().isEmpty() && key->text().front().isPrint()) {
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void RefuseAltText(QWidget* window) {
    auto* filter = new AltTextFilter(window);
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) edit->installEventFilter(filter);
    for (QComboBox* combo : window->findChildren<QComboBox*>()) combo->installEventFilter(filter);
}

GroupAccelerator::GroupAccelerator(QGroupBox* group, QWidget* first)
    : QObject(group), first_(first) {
    group->installEventFilter(this);
}

bool GroupAccelerator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        MoveFocus(first_);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace orvanel::desktop
