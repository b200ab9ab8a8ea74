// A crash must not write the program's memory to disk: it holds the database password, the
// launch token, the scrambler's keys and the accounts' passwords.
#pragma once

namespace orvanel::app {

// Asks the system for no core file and no crash dump of this process from now on. On Linux also
// no reading of its memory by other processes of the same user (ptrace, /proc). Called first at
// start-up.
void ForbidCrashDumps();

}  // namespace orvanel::app
