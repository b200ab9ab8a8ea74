#include "windows/WaitWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "desktop/ScreenCursor.h"
#include "ui_WaitWindow.h"
#include "windows/Resources.h"

namespace orvanel::windows {

using orvanel::desktop::ConnectGuarded;
using orvanel::desktop::Guarded;

WaitWindow::WaitWindow(orvanel::desktop::MessageBoxService& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      ui(std::make_unique<Ui::WaitWindow>()),
      boxes_(boxes),
      gaugeTimer(new QTimer(this)) {
    orvanel::windows::InitResources();
    orvanel::desktop::InstallFontSubstitutes();
    ui->setupUi(this);
    // What the form cannot hold: the font height in pixels and the window's kind.
    setFont(orvanel::desktop::WindowsFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(320, 206);
    // An auxiliary window never ends the program by closing.
    setAttribute(Qt::WA_QuitOnClose, false);

    gaugeTimer->setObjectName(QStringLiteral("gaugeTimer"));
    gaugeTimer->setInterval(1000);
    ConnectGuarded(boxes_, this, gaugeTimer, &QTimer::timeout, [this] { AdvanceGauge(); });
    gaugeTimer->start();
}

WaitWindow::~WaitWindow() = default;

void WaitWindow::AdvanceGauge() {
    ui->gauge->setValue(std::min(ui->gauge->value() + 1, ui->gauge->maximum()));
    if (ui->gauge->value() >= 100) {
        gaugeTimer->stop();
        close();
    }
}

void WaitWindow::AllowClose(bool& canClose) { canClose = true; }

void WaitWindow::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void WaitWindow::ShowWaitCursor() { orvanel::desktop::SetScreenCursor(Qt::WaitCursor); }

void WaitWindow::RestoreCursor() { orvanel::desktop::SetScreenCursor(std::nullopt); }

bool WaitWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        Guarded(boxes_, this, [this] { ProcessPendingEvents(); });
    }
    return QWidget::event(event);
}

void WaitWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        CentreOnScreen();
        Guarded(boxes_, this, [this] { ShowWaitCursor(); });
    }
}

void WaitWindow::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    const bool ran = Guarded(boxes_, this, [&] {
        AllowClose(canClose);
        if (canClose) {
            RestoreCursor();
        }
    });
    // A failing handler stops the close where it failed.
    event->setAccepted(ran && canClose);
}

void WaitWindow::CentreOnScreen() {
    if (const QScreen* display = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(display->geometry().center());
        move(frame.topLeft());
    }
}

}  // namespace orvanel::windows
