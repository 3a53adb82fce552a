// The active (foreground) top-level window, the keyboard focus and the
// stylus capture.
#include "kernel/internal.h"
#include "user/compositor.h"
#include "user/instance_link.h"
#include "user/state.h"

namespace platform::user {

void Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD owner = 0;
    {
        std::lock_guard guard(Shared().lock);
        Window* window = FindLocked(hwnd);
        if (!window)
            return;
        owner = window->thread;
    }
    if (owner == GetCurrentThreadId())
        CallProc(hwnd, message, wParam, lParam);
    else
        PostTask(owner, [=] { CallProc(hwnd, message, wParam, lParam); });
}

void ActivateWindow(HWND hwnd, bool toTop, WORD how) {
    HWND root = nullptr, previous = nullptr;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        root = RootLocked(hwnd);
        Window* window = FindLocked(root);
        if (!window || window->destroying)
            return;
        if (toTop) {
            PlaceLocked(*window, HWND_TOP);
            MarkWindowDirtyLocked(*window);
        }
        previous = std::exchange(state.active, root);
        if (Queue* queue = QueueLocked(window->thread))
            queue->lastActive = root;
    }
    ComposeScreen();
    if (previous == root)
        return;
    if (previous)
        Notify(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(root));
    Notify(root, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(previous));
}

void ForgetWindowLocked(Window& window) {
    State& state = Shared();
    if (state.active == window.handle)
        state.active = nullptr;
    if (state.focus == window.handle)
        state.focus = nullptr;
    if (state.capture == window.handle)
        state.capture = nullptr;
    std::erase_if(state.hotKeys, [&](const HotKey& key) { return key.hwnd == window.handle; });
    if (Queue* queue = QueueLocked(window.thread)) {
        std::erase_if(queue->timers,
                      [&](const Timer& timer) { return timer.hwnd == window.handle; });
        if (queue->lastActive == window.handle)
            queue->lastActive = nullptr;
    }
}

} // namespace platform::user

using namespace platform::user;

BOOL SetForegroundWindow(HWND hwnd) {
    if (IsRemoteWindow(hwnd))
        return BringRemoteForward(hwnd) ? TRUE : FALSE;
    auto value = reinterpret_cast<uintptr_t>(hwnd);
    bool mostRecent = (value & 1) != 0;
    HWND base = reinterpret_cast<HWND>(value & ~uintptr_t(1));
    HWND target = nullptr;
    {
        std::lock_guard guard(Shared().lock);
        Window* window = FindLocked(base);
        if (!window || window->destroying) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return FALSE;
        }
        target = RootLocked(base);
        Queue* queue = QueueLocked(window->thread);
        if (mostRecent && queue && queue->lastActive) {
            Window* recent = FindLocked(queue->lastActive);
            if (recent && !recent->destroying && VisibleLocked(*recent))
                target = recent->handle;
        }
    }
    ActivateWindow(target, true, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard guard(Shared().lock);
    return Shared().active;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND previous = nullptr;
    {
        std::lock_guard guard(Shared().lock);
        previous = Shared().active;
        if (!FindLocked(hwnd)) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return nullptr;
        }
    }
    ActivateWindow(hwnd, true, WA_ACTIVE);
    return previous;
}

HWND GetActiveWindow() {
    return GetForegroundWindow();
}

HWND SetFocus(HWND hwnd) {
    HWND previous = nullptr;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        if (hwnd && !FindLocked(hwnd)) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return nullptr;
        }
        previous = std::exchange(state.focus, hwnd);
    }
    if (previous == hwnd)
        return previous;
    if (previous)
        Notify(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd)
        Notify(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() {
    std::lock_guard guard(Shared().lock);
    return Shared().focus;
}

HWND SetCapture(HWND hwnd) {
    std::lock_guard guard(Shared().lock);
    if (!FindLocked(hwnd))
        return nullptr;
    return std::exchange(Shared().capture, hwnd);
}

BOOL ReleaseCapture() {
    std::lock_guard guard(Shared().lock);
    Shared().capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard guard(Shared().lock);
    return Shared().capture;
}
