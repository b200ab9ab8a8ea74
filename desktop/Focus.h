#pragma once

// Moving the keyboard focus does nothing when the widget, or a panel, page or group holding
// it, is hidden or disabled; the operation then goes on with its next step.

#include <QWidget>

namespace orvanel::desktop {

// True when the widget and every container up to its window are not hidden and all of them,
// the window included, are enabled. "Hidden" means hidden by the program (isHidden()), not
// "not on screen": a window that has not been shown yet still lets its widgets take the focus
// it will give them when shown, so the rule gives the same answer before and after showing.
bool CanTakeFocus(const QWidget* widget);

void MoveFocus(QWidget* widget);

}  // namespace orvanel::desktop
