#pragma once

// A widget that leaves some of its pixels unpainted (a check box around its square, a label
// around its text) is repainted by Qt together with everything behind it, parents and
// overlapped siblings first. Where all that shows under it is one plain colour, the widget can
// fill that colour itself and be repainted alone: the same pixels, fewer widgets painted.

#include <QWidget>

class QAbstractButton;

namespace orvanel::desktop {

// The widget fills its rectangle, before it paints, with the brush its backdrop paints (the
// nearest ancestor that fills its own background, else the window) in the backdrop's state at
// that moment, and Qt no longer paints what is behind it. Only for widgets under which the
// backdrop's own fill shows alone: no frame line, caption or other widget behind them.
void FillFromBackdrop(QWidget* widget);

// As FillFromBackdrop, and the button is then drawn from pictures of its whole rectangle, one
// for each look it has taken (checked or not, enabled or not, with the focus or without): what it
// draws is what it drew in that look, but the square is not drawn nor the caption shaped again.
// Whatever else a look is drawn from (text, size, fonts, palettes, style, the backdrop's brush)
// makes its pictures anew; under the mouse or pressed, the button draws itself as usual.
void FillFromBackdropWithPictures(QAbstractButton* button);

}  // namespace orvanel::desktop
