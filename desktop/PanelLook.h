#pragma once

// A disabled panel of the system refuses the mouse, the keyboard and the focus but draws its
// contents as usual; Qt would grey all of them. A widget on such a panel that is disabled by
// itself (or by a container between it and the panel) still looks disabled.

#include <QWidget>

namespace orvanel::desktop {

// The name of the boolean property that says "drawn as disabled"; style sheets can select on it
// (for instance QLineEdit[drawnDisabled="true"]) in place of :disabled.
inline constexpr char kDrawnDisabled[] = "drawnDisabled";

// Makes the panel draw its contents as if enabled while it is disabled, for the widgets on it
// now. Its enabled state and what it refuses stay Qt's own. A widget's look follows the changes
// Qt reports: one enabled on its own while the panel is disabled looks disabled until the panel
// is enabled again.
void DrawContentsEnabledWhenDisabled(QWidget* panel);

}  // namespace orvanel::desktop
