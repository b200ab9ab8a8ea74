#pragma once

// The access-denied window: a heading band with an animated padlock, one sentence and an OK
// button that closes the window. The program makes it at start-up and never shows it: the
// suite's programs all make it so, ready for a refusal of a right to be shown in it.

#include <QDialog>
#include <memory>

#include "desktop/MessageBoxes.h"

namespace Ui {
class AccessDeniedWindow;
}

namespace orvanel::windows {

class LoopingGif;

class AccessDeniedWindow : public QDialog {
    Q_OBJECT
  public:
    explicit AccessDeniedWindow(orvanel::desktop::MessageBoxService& boxes,
                                QWidget* parent = nullptr);
    ~AccessDeniedWindow() override;

    // Closes the window: a modal run ends with the result cancel, otherwise it is hidden.
    void CloseWindow();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void SetUpButtonPicture();

    std::unique_ptr<Ui::AccessDeniedWindow> ui;
    orvanel::desktop::MessageBoxService& boxes_;
    orvanel::windows::LoopingGif* padlock_;
};

}  // namespace orvanel::windows
