#pragma once

// Every event handler runs inside the guard: an exception ends the handler at the failing
// step and the default error box shows it. Nothing else in the program catches errors, and
// no exception may unwind through Qt's event dispatch.

#include <QObject>
#include <QWidget>
#include <functional>
#include <type_traits>

#include "desktop/MessageBoxes.h"

namespace orvanel::desktop {

// The error's text with a full stop appended when its last character's code is greater than
// that of the full stop.
QString DefaultErrorText(const QString& message);

// Caption "Orvanel", stop icon, one OK button.
MessageBox DefaultErrorBox(const QString& message);

// Runs the handler; on an exception shows the default error box. Returns true when the handler
// ran to its end.
bool Guarded(MessageBoxService& boxes, QWidget* parent, const std::function<void()>& handler);

namespace detail {

// The handler with the signal's arguments when it takes them, else with none. A template of its
// own, so that the branch not taken is never compiled.
template <typename Handler, typename... Arguments>
void CallHandler(const Handler& handler, const Arguments&... arguments) {
    if constexpr (std::is_invocable_v<const Handler&, const Arguments&...>) {
        handler(arguments...);
    } else {
        handler();
    }
}

}  // namespace detail

// Connects a signal to a handler that runs inside the guard, with the window as context and
// parent of the error box. The handler takes the signal's arguments or none.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectGuarded(MessageBoxService& boxes, QWidget* window,
                                       const Sender* sender, Signal signal, Handler handler) {
    return QObject::connect(
        sender, signal, window, [&boxes, window, handler](const auto&... arguments) {
            Guarded(boxes, window, [&] { detail::CallHandler(handler, arguments...); });
        });
}

}  // namespace orvanel::desktop
