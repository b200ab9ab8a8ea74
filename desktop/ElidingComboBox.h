#pragma once

// A drop-down list whose shown text ends in "…" before the arrow when it is too long for the
// box, as a Windows list box draws it, instead of being cut off in the middle of a letter.

#include <QComboBox>

namespace orvanel::desktop {

class ElidingComboBox : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvanel::desktop
