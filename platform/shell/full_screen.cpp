// Full-screen windows: one that hides the taskbar keeps it hidden while it
// is the active window (the taskbar reads TaskbarHidden when it draws).
#include "platform/shell.h"
#include "platform/test/user.h"
#include "user/state.h"

using namespace platform::user;

BOOL SHFullScreen(HWND hwnd, DWORD state) {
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
