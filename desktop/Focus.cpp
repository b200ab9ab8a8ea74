#include "desktop/Focus.h"

namespace orvanel::desktop {

bool CanTakeFocus(const QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (!w->isEnabled()) {
            return false;
        }
        if (w->isWindow()) {
            break;  // the window's own showing does not count, see the header
        }
        if (w->isHidden()) {
            return false;
        }
    }
    return true;
}

void MoveFocus(QWidget* widget) {
    if (CanTakeFocus(widget)) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace orvanel::desktop
