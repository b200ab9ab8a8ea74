#pragma once

// A widget that leaves some of its pixels unpainted (a check box around its square, a label
// around its text) is repainted by Qt together with everything behind it, parents and
// overlapped siblings first. Where all that shows under it is one plain colour, the widget can
// fill that colour itself and be repainted alone: the same pixels, fewer widgets painted.

#include <QWidget>

namespace orvanel::desktop {

// The widget fills its rectangle, before it paints, with the brush its backdrop paints (the
// nearest ancestor that fills its own background, else the window) in the backdrop's state at
// that moment, and Qt no longer paints what is behind it. Only for widgets under which the
// backdrop's own fill shows alone: no frame line, caption or other widget behind them.
void FillFromBackdrop(QWidget* widget);

}  // namespace orvanel::desktop
