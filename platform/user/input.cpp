// Turns the host's input into messages: the stylus goes to the topmost
// visible window under it (children before parents; the window that got
// the press keeps the stylus until it lifts), keys and characters to the
// focused window, registered keys as hot keys. The shell's layer (message
// boxes, menus) looks at everything first.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "host/host.h"
#include "kernel/internal.h"
#include "user/compositor.h"
#include "user/input.h"
#include "user/state.h"
#include "user/system_classes.h"
#include "user/view.h"

namespace platform::user {
namespace {

constexpr int kStillRadius = 4;

std::mutex g_pressLock;
StylusPress g_press;
std::atomic<UINT> g_modifiers{0}; // MOD_* held down

bool Inside(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

Window* HitLocked(Window& window, POINT point, const RECT& clip) {
    if (!(window.style & WS_VISIBLE) || (window.style & WS_DISABLED))
        return nullptr;
    POINT origin = ScreenOriginLocked(window);
    RECT area{origin.x, origin.y, origin.x + window.Width(), origin.y + window.Height()};
    if (!Inside(area, point) || !Inside(clip, point))
        return nullptr;
    int frame = window.Frame();
    RECT client{area.left + frame, area.top + frame, area.right - frame, area.bottom - frame};
    for (Window* child : window.children)
        if (Window* hit = HitLocked(*child, point, client))
            return hit;
    return &window;
}

Window* WindowAtLocked(POINT point) {
    for (Window* window : Shared().topLevel)
        if (Window* hit = HitLocked(*window, point, RECT{0, 0, 240, 320}))
            return hit;
    return nullptr;
}

LPARAM ClientPoint(const Window& window, POINT point) {
    POINT origin = ClientScreenOriginLocked(window);
    return MAKELPARAM(static_cast<SHORT>(point.x - origin.x),
                      static_cast<SHORT>(point.y - origin.y));
}

void RecordPress(const host::InputEvent& event) {
    std::lock_guard guard(g_pressLock);
    uint64_t now = NowMs();
    switch (event.kind) {
    case host::InputKind::StylusDown:
        g_press = StylusPress{g_press.sequence + 1, now, 0, false, POINT{event.x, event.y}};
        break;
    case host::InputKind::StylusMove:
        if (std::abs(event.x - g_press.down.x) > kStillRadius ||
            std::abs(event.y - g_press.down.y) > kStillRadius)
            g_press.moved = true;
        break;
    case host::InputKind::StylusUp:
        if (!g_press.upMs)
            g_press.upMs = now;
        break;
    default:
        break;
    }
}

void Stylus(const host::InputEvent& event) {
    POINT point{event.x, event.y};
    HWND target = nullptr, activate = nullptr;
    DWORD owner = 0;
    UINT message = 0;
    LPARAM where = 0;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        Window* window = nullptr;
        if (event.kind == host::InputKind::StylusDown) {
            // A window that took the capture between presses (an open
            // drop-down list) gets the next press wherever it lands.
            Window* held = state.capture ? FindLocked(state.capture) : nullptr;
            window = held && VisibleLocked(*held) ? held : WindowAtLocked(point);
            state.capture = window ? window->handle : nullptr;
            message = WM_LBUTTONDOWN;
            if (window && window != held && RootLocked(window->handle) != state.active)
                activate = RootLocked(window->handle);
        } else {
            window = state.capture ? FindLocked(state.capture) : WindowAtLocked(point);
            message = event.kind == host::InputKind::StylusUp ? WM_LBUTTONUP : WM_MOUSEMOVE;
            if (message == WM_LBUTTONUP)
                state.capture = nullptr;
        }
        if (!window)
            return;
        target = window->handle;
        owner = window->thread;
        where = ClientPoint(*window, point);
    }
    if (activate)
        PostTask(owner, [activate] { ActivateWindow(activate, true, WA_CLICKACTIVE); });
    WPARAM buttons = message == WM_LBUTTONUP ? 0 : MK_LBUTTON;
    PostInput(target, message, buttons, where);
}

UINT ModifierOf(UINT vk) {
    switch (vk) {
    case VK_SHIFT:
        return MOD_SHIFT;
    case VK_CONTROL:
        return MOD_CONTROL;
    case VK_MENU:
        return MOD_ALT;
    case VK_LWIN:
        return MOD_WIN;
    }
    return 0;
}

bool HotKeyFor(UINT vk) {
    HotKey found{};
    {
        std::lock_guard guard(Shared().lock);
        bool matched = false;
        for (const HotKey& key : Shared().hotKeys)
            if (key.vk == vk && (key.modifiers & ~MOD_KEYUP) == g_modifiers) {
                found = key;
                matched = true;
                break;
            }
        if (!matched)
            return false;
    }
    LPARAM lParam = MAKELPARAM(g_modifiers.load(), vk);
    if (found.hwnd)
        PostInput(found.hwnd, WM_HOTKEY, static_cast<WPARAM>(found.id), lParam);
    else
        PostToThread(found.thread, nullptr, WM_HOTKEY, static_cast<WPARAM>(found.id), lParam);
    return true;
}

HWND KeyTarget() {
    std::lock_guard guard(Shared().lock);
    return Shared().focus ? Shared().focus : Shared().active;
}

void Key(const host::InputEvent& event) {
    bool down = event.kind == host::InputKind::KeyDown;
    if (UINT modifier = ModifierOf(event.key))
        down ? g_modifiers.fetch_or(modifier) : g_modifiers.fetch_and(~modifier);
    if (down && HotKeyFor(event.key))
        return;
    HWND target = KeyTarget();
    if (!target)
        return;
    LPARAM lParam = 1 | (event.repeat ? (LPARAM(1) << 30) : 0);
    if (!down)
        lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    PostInput(target, down ? WM_KEYDOWN : WM_KEYUP, event.key, lParam, true);
}

void Quit() {
    DWORD thread = 0;
    {
        std::lock_guard guard(Shared().lock);
        for (auto& [value, window] : Shared().windows)
            if (window->TopLevel()) {
                thread = window->thread;
                break;
            }
    }
    if (thread)
        PostToThread(thread, nullptr, WM_QUIT, 0, 0);
}

void Sink(const host::InputEvent& event, void*) {
    switch (event.kind) {
    case host::InputKind::StylusDown:
    case host::InputKind::StylusMove:
    case host::InputKind::StylusUp:
        RecordPress(event);
        if (!TheView().takeStylus(event))
            Stylus(event);
        return;
    case host::InputKind::KeyDown:
    case host::InputKind::KeyUp:
        if (!TheView().takeKey(event))
            Key(event);
        return;
    case host::InputKind::Char:
        if (HWND target = KeyTarget())
            PostInput(target, WM_CHAR, event.ch, 1);
        return;
    case host::InputKind::Quit:
        if (host::HideOnClose())
            host::ShowHostWindow(false);
        else
            Quit();
        return;
    }
}

} // namespace

StylusPress LatestPress() {
    std::lock_guard guard(g_pressLock);
    return g_press;
}

void EnsureStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterSystemClasses();
        host::SetInputSink(&Sink, nullptr);
        TheView().start();
        ComposeWholeScreen();
    });
}

} // namespace platform::user

using namespace platform::user;

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
    EnsureStarted();
    std::lock_guard guard(Shared().lock);
    State& state = Shared();
    if (hwnd && !FindLocked(hwnd)) {
        Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
        return FALSE;
    }
    for (const HotKey& key : state.hotKeys)
        if (key.vk == vk && key.modifiers == modifiers) {
            Fail(ERROR_HOTKEY_ALREADY_REGISTERED, __func__);
            return FALSE;
        }
    if (!hwnd)
        CurrentQueueLocked();
    state.hotKeys.push_back(HotKey{hwnd, GetCurrentThreadId(), id, modifiers, vk});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    std::lock_guard guard(Shared().lock);
    DWORD self = GetCurrentThreadId();
    auto before = Shared().hotKeys.size();
    std::erase_if(Shared().hotKeys, [&](const HotKey& key) {
        return key.hwnd == hwnd && key.id == id && (hwnd || key.thread == self);
    });
    if (Shared().hotKeys.size() == before) {
        Fail(ERROR_HOTKEY_NOT_REGISTERED, __func__);
        return FALSE;
    }
    return TRUE;
}
