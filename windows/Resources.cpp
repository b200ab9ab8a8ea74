#include "windows/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function in the current namespace, so it lives out here.
static void InitWindowsResources() { Q_INIT_RESOURCE(windows); }

namespace orvanel::windows {

void InitResources() {
    static const bool done = (InitWindowsResources(), true);
    (void)done;
}

}  // namespace orvanel::windows
