#include "desktop/ScreenCursor.h"

#include <QGuiApplication>

#include "data/Connection.h"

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

std::function<void(bool)> WaitCursorHook() {
    return [](bool busy) {
        if (busy) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        } else if (QGuiApplication::overrideCursor() != nullptr) {
            QGuiApplication::restoreOverrideCursor();
        }
    };
}

void ShowWaitCursorWhileBusy(data::Connection& connection) {
    connection.SetBusyHook(WaitCursorHook());
}

}  // namespace orvanel::desktop
