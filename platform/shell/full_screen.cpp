// Full-screen windows: one that hides the taskbar keeps it hidden while it
// is the active window (the compositor leaves the taskbar out then).
#include "platform/shell.h"
#include "platform/test/user.h"
#include "user/compositor.h"
#include "user/state.h"

using namespace platform::user;

BOOL SHFullScreen(HWND hwnd, DWORD state) {
    EnsureStarted();
    {
        std::lock_guard guard(Shared().lock);
        Window* window = FindLocked(hwnd);
        if (!window) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return FALSE;
        }
        if (state & SHFS_HIDETASKBAR)
            window->hidesTaskbar = true;
        if (state & SHFS_SHOWTASKBAR)
            window->hidesTaskbar = false;
    }
    ComposeScreen(); // shows or hides the taskbar
    return TRUE;
}

namespace platform::user {

bool TaskbarHiddenLocked() {
    Window* active = FindLocked(Shared().active);
    return active && active->hidesTaskbar && VisibleLocked(*active);
}

} // namespace platform::user

namespace platform::test {

bool TaskbarHidden() {
    std::lock_guard guard(Shared().lock);
    return TaskbarHiddenLocked();
}

} // namespace platform::test
