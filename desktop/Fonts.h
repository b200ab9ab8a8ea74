#pragma once

// The windows name Windows fonts; this platform has metric-compatible or look-alike faces.

#include <QFont>
#include <QString>

namespace orvanel::desktop {

// "MS Sans Serif" and "Arial" -> Liberation Sans, "Century Gothic" -> URW Gothic. Safe to call
// more than once: the program calls it at start, the auxiliary windows once more for themselves.
void InstallFontSubstitutes();

// A font of the given character height in pixels, as Windows measures font heights.
QFont WindowsFont(const QString& family, int pixelHeight, bool bold = false);

// The font of the system's windows and message boxes: "MS Sans Serif", 8 points.
QFont WindowFont();

}  // namespace orvanel::desktop
