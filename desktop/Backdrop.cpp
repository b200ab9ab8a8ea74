#include "desktop/Backdrop.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace orvanel::desktop {

namespace {

const QWidget* BackdropOf(const QWidget* widget) {
    const QWidget* backdrop = widget->parentWidget();
    while (backdrop != nullptr && !backdrop->autoFillBackground() && !backdrop->isWindow()) {
        backdrop = backdrop->parentWidget();
    }
    return backdrop;
}

class BackdropFill : public QObject {
  public:
    explicit BackdropFill(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            Fill(*static_cast<QPaintEvent*>(event));
            // A style sheet that polishes the widget again takes the attribute away.
            if (!widget_->testAttribute(Qt::WA_OpaquePaintEvent)) {
                widget_->setAttribute(Qt::WA_OpaquePaintEvent);
            }
        }
        return false;
    }

  private:
    void Fill(const QPaintEvent& event) const {
        const QWidget* backdrop = BackdropOf(widget_);
        if (backdrop == nullptr) return;
        // The backdrop's palette as it paints now: its colour group follows its own state.
        const QBrush brush = backdrop->palette().brush(backdrop->backgroundRole());
        QPainter painter(widget_);
        // A textured brush stays aligned with the backdrop, as if it showed through.
        painter.setBrushOrigin(-widget_->mapTo(backdrop, QPoint(0, 0)));
        for (const QRect& rect : event.region()) painter.fillRect(rect, brush);
    }

    QWidget* widget_;
};

}  // namespace

void FillFromBackdrop(QWidget* widget) { new BackdropFill(widget); }

}  // namespace orvanel::desktop
