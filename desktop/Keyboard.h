// Keyboard habits of a Windows operator that Qt does not share.
#pragma once

#include <QObject>
#include <QPointer>

class QGroupBox;
class QWidget;

namespace orvanel::desktop {

// An Alt chord never types: Qt hands Alt plus a letter that no visible, enabled button claims to
// the focused box as text. Installed on every line edit and combo box of the window.
void RefuseAltText(QWidget* window);

// A group box's accelerator moves the focus to the group's first box (Qt goes back to the box
// last focused in the group), following the focus rule. It works from every page of the window:
// the tab pages that hold the group are brought to front first (Qt's own works only while the
// group is shown).
class GroupAccelerator : public QObject {
    Q_OBJECT
  public:
    GroupAccelerator(QGroupBox* group, QWidget* first);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void GoToGroup();

    QPointer<QGroupBox> group_;
    QPointer<QWidget> first_;
};

}  // namespace orvanel::desktop
