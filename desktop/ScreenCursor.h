#pragma once

// The application-wide screen cursor: one override cursor at most, none for the default.

#include <QCursor>
#include <optional>

namespace orvanel::desktop {

void SetScreenCursor(std::optional<Qt::CursorShape> shape);

}  // namespace orvanel::desktop
