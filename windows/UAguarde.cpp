#include "windows/UAguarde.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "desktop/ScreenCursor.h"
#include "ui_UAguarde.h"
#include "windows/Resources.h"

using orvanel::desktop::ConnectGuarded;
using orvanel::desktop::Guarded;

TfrmAguarde::TfrmAguarde(orvanel::desktop::MessageBoxService& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      ui(std::make_unique<Ui::TfrmAguarde>()),
      boxes_(boxes),
      timer2(new QTimer(this)) {
    orvanel::windows::InitResources();
    orvanel::desktop::InstallFontSubstitutes();
    ui->setupUi(this);
    // What the form cannot hold: the font height in pixels and the window's kind.
    setFont(orvanel::desktop::WindowsFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(320, 206);
    // An auxiliary window never ends the program by closing.
    setAttribute(Qt::WA_QuitOnClose, false);

    timer2->setObjectName(QStringLiteral("timer2"));
    timer2->setInterval(1000);
    ConnectGuarded(boxes_, this, timer2, &QTimer::timeout, [this] { timer2Timer(); });
    timer2->start();
}

TfrmAguarde::~TfrmAguarde() = default;

void TfrmAguarde::timer2Timer() {
    ui->Gauge1->setValue(std::min(ui->Gauge1->value() + 1, ui->Gauge1->maximum()));
    if (ui->Gauge1->value() >= 100) {
        timer2->stop();
        close();
    }
}

void TfrmAguarde::FormCloseQuery(bool& canClose) { canClose = true; }

void TfrmAguarde::FormActivate() { QCoreApplication::processEvents(); }

void TfrmAguarde::FormShow() { orvanel::desktop::SetScreenCursor(Qt::WaitCursor); }

void TfrmAguarde::FormClose() { orvanel::desktop::SetScreenCursor(std::nullopt); }

bool TfrmAguarde::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        Guarded(boxes_, this, [this] { FormActivate(); });
    }
    return QWidget::event(event);
}

void TfrmAguarde::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        CentreOnScreen();
        Guarded(boxes_, this, [this] { FormShow(); });
    }
}

void TfrmAguarde::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    const bool ran = Guarded(boxes_, this, [&] {
        FormCloseQuery(canClose);
        if (canClose) {
            FormClose();
        }
    });
    // A failing handler stops the close where it failed.
    event->setAccepted(ran && canClose);
}

void TfrmAguarde::CentreOnScreen() {
    if (const QScreen* display = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(display->geometry().center());
        move(frame.topLeft());
    }
}
