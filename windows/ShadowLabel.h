#pragma once

// A label whose text carries a drop shadow: the text drawn once in the shadow colour, moved
// right and down by the shadow size, then in the label's own colour on top.

#include <QColor>
#include <QLabel>

namespace orvanel::windows {

class ShadowLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(int shadowSize READ shadowSize WRITE setShadowSize)
  public:
    // Qt-style accessors, as the form compiler sets properties through them.
    explicit ShadowLabel(QWidget* parent = nullptr);

    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    int shadowSize() const { return shadowSize_; }
    void setShadowSize(int pixels);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor shadowColor_{192, 192, 192};
    int shadowSize_ = 2;
};

}  // namespace orvanel::windows
