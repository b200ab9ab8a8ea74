#include "desktop/ScreenCursor.h"

#include <QGuiApplication>

namespace orvanel::desktop {

void SetScreenCursor(std::optional<Qt::CursorShape> shape) {
    if (!shape) {
        while (QGuiApplication::overrideCursor() != nullptr) {
            QGuiApplication::restoreOverrideCursor();
        }
    } else if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(QCursor(*shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(*shape));
    }
}

}  // namespace orvanel::desktop
