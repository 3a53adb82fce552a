// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) end it the
// way its own close does: its first window gets WM_CLOSE on its own thread.
#pragma once

#include "platform/types.h"

namespace platform::start {

// From now on each of the three signals posts WM_CLOSE to the oldest
// top-level window of `mainThread` (the program's own hidden window); with
// none yet, or at a second signal, the signal's own default action ends
// the program. Call before any other thread starts: the threads started
// later inherit the signals blocked, so only the watcher ever takes them.
void WatchEndSignals(DWORD mainThread);

} // namespace platform::start
