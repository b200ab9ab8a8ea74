#pragma once

// The application-wide screen cursor: one override cursor at most, none for the default.

#include <QCursor>
#include <functional>
#include <optional>

namespace orvanel::data {
class Connection;
}

namespace orvanel::desktop {

void SetScreenCursor(std::optional<Qt::CursorShape> shape);

// The wait cursor over the program's windows while the connection waits for the server; the
// cursor that was shown before comes back when the wait is over.
void ShowWaitCursorWhileBusy(data::Connection& connection);
// The connection's busy hook that does it.
std::function<void(bool busy)> WaitCursorHook();

}  // namespace orvanel::desktop
