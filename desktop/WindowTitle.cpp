#include "desktop/WindowTitle.h"

#include <QWidget>

namespace orvanel::desktop {

void SetExactWindowTitle(QWidget* window, const QString& title) {
    QString escaped = title;
    // Qt shows "[*][*]" as one literal "[*]".
    escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    window->setWindowTitle(escaped);
}

}  // namespace orvanel::desktop
