#include "desktop/Keyboard.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>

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
    : QObject(group), group_(group), first_(first) {
    group->installEventFilter(this);
    // The same keys on the window reach the group from the other pages. While the group is shown
    // both match, and Qt hands the keys to one of them as ambiguous: either goes to the group.
    auto* fromAnyPage = new QShortcut(QKeySequence::mnemonic(group->title()), group->window());
    fromAnyPage->setContext(Qt::WindowShortcut);
    connect(fromAnyPage, &QShortcut::activated, this, &GroupAccelerator::GoToGroup);
    connect(fromAnyPage, &QShortcut::activatedAmbiguously, this, &GroupAccelerator::GoToGroup);
}

bool GroupAccelerator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        GoToGroup();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void GroupAccelerator::GoToGroup() {
    if (group_ == nullptr) return;
    for (QWidget* w = group_; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        // A tab page's parent is the tab widget's stack.
        QWidget* stack = w->parentWidget();
        auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs != nullptr && tabs->indexOf(w) >= 0) tabs->setCurrentWidget(w);
    }
    MoveFocus(first_);
}

}  // namespace orvanel::desktop
