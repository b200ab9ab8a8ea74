// Modal windows in the editor's tests: the code that opens one waits in its own event loop, so a
// test acts on it from a timer once it is shown.
#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace orvanel::test {

// A window's keys work once it is the active window; the offscreen platform may hand the
// activation elsewhere for a moment.
inline void Activate(QWidget* window) {
    for (int i = 0; i < 50 && QApplication::activeWindow() != window; ++i) {
        window->activateWindow();
        QTest::qWait(10);
    }
}

// Runs `act` on the modal window named `name` once it is shown and active (polled); false in
// `*seen` until then.
inline void WhenModal(const QString& name, std::function<void(QWidget*)> act, bool* seen) {
    *seen = false;
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name, act = std::move(act), seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != name) return;
        timer->stop();
        timer->deleteLater();
        *seen = true;
        Activate(modal);
        act(modal);
    });
    timer->start();
}

}  // namespace orvanel::test
