#include "desktop/ElidingComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace orvanel::desktop {

namespace {

constexpr int kTextMargin = 2;  // pixels between the text and the arrow

}  // namespace

void ElidingComboBox::paintEvent(QPaintEvent* event) {
    if (isEditable()) {
        QComboBox::paintEvent(event);  // the line edit draws the text
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight,
                                                  field.width() - 2 * kTextMargin);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace orvanel::desktop
