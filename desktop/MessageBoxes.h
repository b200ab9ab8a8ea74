#pragma once

// Every modal message of the program goes through one service, so tests can answer boxes.

#include <QMessageBox>
#include <QString>

namespace orvanel::desktop {

enum class BoxIcon { Information, Exclamation, Stop, Question };

struct MessageBox {
    QString title;
    QString text;
    BoxIcon icon = BoxIcon::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

class MessageBoxService {
  public:
    virtual ~MessageBoxService() = default;
    // Shows the box modally and returns the button pressed (NoButton when closed without one).
    virtual QMessageBox::StandardButton Show(QWidget* parent, const MessageBox& box) = 0;
};

// The program's service: a Qt message box with exactly the given title, text, icon and buttons.
class QtMessageBoxService final : public MessageBoxService {
  public:
    QMessageBox::StandardButton Show(QWidget* parent, const MessageBox& box) override;
};

}  // namespace orvanel::desktop
