#include "desktop/HandlerGuard.h"

#include <exception>

#include "desktop/CodePage.h"

namespace orvanel::desktop {

QString DefaultErrorText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

MessageBox DefaultErrorBox(const QString& message) {
    return MessageBox{QStringLiteral("Orvanel"), DefaultErrorText(message), BoxIcon::Stop,
                      QMessageBox::Ok, QMessageBox::Ok};
}

bool Guarded(MessageBoxService& boxes, QWidget* parent, const std::function<void()>& handler) {
    QString failure;
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        // Error texts are bytes in the code page (the server's messages among them).
        failure = FromCodePage(error.what());
    } catch (...) {
        failure = QStringLiteral("Erro desconhecido");
    }
    boxes.Show(parent, DefaultErrorBox(failure));
    return false;
}

}  // namespace orvanel::desktop
