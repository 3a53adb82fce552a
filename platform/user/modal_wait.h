// The wait of every modal call (message boxes, menus, cross-thread sends and
// paints, gestures): the calling thread sleeps in the kernel until it is
// woken, serves the messages sent to it, and looks again.
#pragma once

#include <functional>

#include "platform/types.h"

namespace platform::user {

// Returns once `done()` holds, or false when `timeoutMs` platform
// milliseconds (INFINITE: no limit) passed first. Whoever makes `done()`
// true wakes the waiting thread with WakeThread. An interruption point.
bool WaitServingSent(const std::function<bool()>& done, DWORD timeoutMs = INFINITE);

// One step of a modal loop on the calling thread: handles one message, or
// sleeps until something arrives (or the next timer is due). False when
// WM_QUIT came; it is posted again for the outer loop.
bool RunModalStep();

} // namespace platform::user
