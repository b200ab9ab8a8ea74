#include "desktop/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "desktop/Fonts.h"

namespace orvanel::desktop {

namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Exclamation:
            return QMessageBox::Warning;
        case BoxIcon::Stop:
            return QMessageBox::Critical;
        case BoxIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Keeps a box centred over the window, or over the screen, while it takes its size: Qt places a
// message box before it has measured its text, and it then grows downwards from there.
class Centring : public QObject {
  public:
    Centring(QWidget* box, QWidget* over) : QObject(box), over_(over) {
        box->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
            Centre(static_cast<QWidget*>(watched));
        }
        return false;
    }

  private:
    void Centre(QWidget* box) const {
        QRect area;
        if (over_ != nullptr) {
            area = over_->window()->frameGeometry();
        } else if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
            area = screen->availableGeometry();
        } else if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            area = primary->availableGeometry();
        }
        if (area.isEmpty()) return;
        QRect frame = box->frameGeometry();
        frame.moveCenter(area.center());
        box->move(frame.topLeft());
    }

    QPointer<QWidget> over_;
};

}  // namespace

QMessageBox::StandardButton QtMessageBoxService::Show(QWidget* parent, const MessageBox& box) {
    // Qt centres a box over its parent's window even when that window is not on screen (a
    // refused launch), which puts it in a corner: such a box is centred over the screen.
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    QWidget* over = window != nullptr && window->isVisible() ? parent : nullptr;
    QMessageBox message(QtIcon(box.icon), box.title, box.text, box.buttons, over);
    new Centring(&message, over);
    // Fonts do not pass to a box of its own; it speaks in the window's font.
    message.setFont(window != nullptr ? window->font() : WindowFont());
    // Texts are the system's own; a "<" in them must not turn them into rich text.
    message.setTextFormat(Qt::PlainText);
    // The operators read Portuguese; the buttons speak it as the system's own boxes do.
    if (QAbstractButton* yes = message.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("&Sim"));
    if (QAbstractButton* no = message.button(QMessageBox::No)) no->setText(QStringLiteral("&Não"));
    if (box.defaultButton != QMessageBox::NoButton) {
        message.setDefaultButton(box.defaultButton);
    }
    // The window the box came from, or the one active before it, takes the activation back
    // when the box closes: without a window manager nobody else does, and the keyboard would
    // reach no window until a click.
    const QPointer<QWidget> back = over != nullptr ? window : QApplication::activeWindow();
    message.exec();
    if (back != nullptr && back->isVisible()) back->activateWindow();
    return message.standardButton(message.clickedButton());
}

}  // namespace orvanel::desktop
