// How the programs of one user find each other's top-level windows: every
// top-level window with a class and a title listens on a Unix socket in the
// user's private runtime folder, named after a hash of the two. The only
// request is "bring that window forward", and only a process of the same
// user may make it; the window's own thread acts on it.
#pragma once

#include "platform/user.h"

namespace platform::user {

// A handle that stands for a window of another program.
bool IsRemoteWindow(HWND hwnd);
HWND FindRemoteWindow(LPCWSTR className, LPCWSTR windowName);
bool BringRemoteForward(HWND remote);

} // namespace platform::user
