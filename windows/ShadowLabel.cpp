#include "windows/ShadowLabel.h"

#include <QPainter>

namespace orvanel::windows {

ShadowLabel::ShadowLabel(QWidget* parent) : QLabel(parent) {}

void ShadowLabel::setShadowColor(const QColor& color) {
    shadowColor_ = color;
    update();
}

void ShadowLabel::setShadowSize(int pixels) {
    shadowSize_ = pixels;
    updateGeometry();
    update();
}

QSize ShadowLabel::sizeHint() const { return QLabel::sizeHint() + QSize(shadowSize_, shadowSize_); }

void ShadowLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setFont(font());
    const QRect area = contentsRect().adjusted(0, 0, -shadowSize_, -shadowSize_);
    const int flags = static_cast<int>(alignment()) | Qt::TextSingleLine;
    painter.setPen(shadowColor_);
    painter.drawText(area.translated(shadowSize_, shadowSize_), flags, text());
    // A label on a disabled panel still reads as normal text; only a label disabled itself
    // is drawn greyed.
    const QPalette::ColorGroup group =
        testAttribute(Qt::WA_ForceDisabled) ? QPalette::Disabled : QPalette::Active;
    painter.setPen(palette().color(group, foregroundRole()));
    painter.drawText(area, flags, text());
}

}  // namespace orvanel::windows
