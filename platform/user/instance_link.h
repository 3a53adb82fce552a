// How the programs of one user find each other's top-level windows: every
// top-level window with a class and a title listens on a Unix socket in the
// user's private runtime folder, named after a hash of the two. The
// requests are "bring that window forward" and "send it WM_COPYDATA with
// these bytes", and only a process of the same user may make them; the
// window's own thread acts on them.
#pragma once

#include "platform/user.h"

namespace platform::user {

// A handle that stands for a window of another program.
bool IsRemoteWindow(HWND hwnd);
HWND FindRemoteWindow(LPCWSTR className, LPCWSTR windowName);
bool BringRemoteForward(HWND remote);
// WM_COPYDATA to that window: its answer, 0 when it gives none in time.
LRESULT SendRemoteCopyData(HWND remote, const COPYDATASTRUCT* data);

} // namespace platform::user
