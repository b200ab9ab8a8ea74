#pragma once

// The wait window: a borderless banner with a gauge that advances once a second from the
// window's creation and closes (hides) the window when full. The program makes it at start-up
// and never shows it: the suite's programs all make it so, and a later use of it (a long
// operation) finds it ready.

#include <QWidget>
#include <memory>

#include "desktop/MessageBoxes.h"

class QTimer;

namespace Ui {
class WaitWindow;
}

namespace orvanel::windows {

class WaitWindow : public QWidget {
    Q_OBJECT
  public:
    explicit WaitWindow(orvanel::desktop::MessageBoxService& boxes, QWidget* parent = nullptr);
    ~WaitWindow() override;

    // The window's handlers, run from the timer and from Qt's events inside the guard.
    void AdvanceGauge();
    void AllowClose(bool& canClose);
    void ProcessPendingEvents();
    void ShowWaitCursor();
    void RestoreCursor();

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void CentreOnScreen();

    std::unique_ptr<Ui::WaitWindow> ui;
    orvanel::desktop::MessageBoxService& boxes_;
    QTimer* gaugeTimer;
};

}  // namespace orvanel::windows
