// Window captions shown exactly as given.
#pragma once

#include <QString>

class QWidget;

namespace orvanel::desktop {

// Qt reads "[*]" in a title as the place of its modified marker and drops it; a company or
// operator name may hold it, so it is passed on as literal text.
void SetExactWindowTitle(QWidget* window, const QString& title);

}  // namespace orvanel::desktop
