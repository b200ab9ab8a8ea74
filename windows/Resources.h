#pragma once

namespace orvanel::windows {

// Registers the windows' pictures; a static library's resources are otherwise dropped by
// the linker. Safe to call more than once.
void InitResources();

}  // namespace orvanel::windows
