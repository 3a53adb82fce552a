// Window classes and windows: creation, destruction, placement, z-order,
// texts and window words.
#include <algorithm>
#include <cwctype>

#include "gdi/objects.h"
#include "host/host.h"
#include "kernel/internal.h"
#include "platform/test/user.h"
#include "user/compositor.h"
#include "user/instance_link.h"
#include "user/state.h"

namespace platform::user {
namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

std::u16string Fold(LPCWSTR name) {
    std::u16string folded;
    for (; name && *name; ++name)
        folded.push_back(*name < 128 ? static_cast<char16_t>(std::towlower(*name)) : *name);
    return folded;
}

bool IsAtom(LPCWSTR name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
    State& state = Shared();
    if (IsAtom(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& [key, windowClass] : state.classes)
            if (windowClass->atom == atom)
                return windowClass;
        return nullptr;
    }
    auto found = state.classes.find(Fold(name));
    return found == state.classes.end() ? nullptr : found->second;
}

void DrawFrame(Window& window) {
    int frame = window.Frame();
    if (!frame || !window.surface)
        return;
    gdi::Surface& surface = *window.surface;
    int w = window.Width(), h = window.Height();
    COLORREF outer = (window.style & WS_BORDER) ? RGB(0, 0, 0) : RGB(128, 128, 128);
    COLORREF inner = RGB(64, 64, 64);
    for (int i = 0; i < frame; ++i) {
        COLORREF colour = i == 0 ? outer : inner;
        gdi::FillSurface(surface, RECT{i, i, w - i, i + 1}, colour);
        gdi::FillSurface(surface, RECT{i, h - i - 1, w - i, h - i}, colour);
        gdi::FillSurface(surface, RECT{i, i, i + 1, h - i}, colour);
        gdi::FillSurface(surface, RECT{w - i - 1, i, w - i, h - i}, colour);
    }
}

// A new surface for the window's size, keeping what the old one showed.
void ResizeSurface(Window& window) {
    auto fresh = gdi::CreateSurface(std::max(1, window.Width()), std::max(1, window.Height()), 16);
    if (!fresh)
        return;
    gdi::FillSurface(*fresh, RECT{0, 0, fresh->width, fresh->height}, RGB(255, 255, 255));
    if (window.surface)
        gdi::BlitSurface(*window.surface, RECT{0, 0, window.surface->width, window.surface->height},
                         *fresh, POINT{0, 0});
    window.surface = fresh;
    DrawFrame(window);
}

void CollectTree(Window& window, std::vector<HWND>& out) {
    for (Window* child : window.children)
        CollectTree(*child, out);
    out.push_back(window.handle);
}

// Hides the window and drops the activation and the capture it held; true
// when it was the active window.
bool HideLocked(State& state, Window& window) {
    window.style &= ~WS_VISIBLE;
    if (state.capture && RootLocked(state.capture) == RootLocked(window.handle))
        state.capture = nullptr;
    if (state.active != window.handle)
        return false;
    state.active = nullptr;
    return true;
}

void SendSize(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

} // namespace

} // namespace platform::user

using namespace platform::user;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
        IsAtom(windowClass->lpszClassName) || !*windowClass->lpszClassName) {
        Fail(ERROR_INVALID_PARAMETER, __func__);
        return 0;
    }
    ATOM atom = 0;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        auto& slot = state.classes[Fold(windowClass->lpszClassName)];
        if (slot)
            return slot->atom; // the first registration stays
        slot = std::make_shared<WindowClass>();
        slot->name = windowClass->lpszClassName;
        slot->atom = atom = state.nextAtom++;
        slot->style = windowClass->style;
        slot->proc = windowClass->lpfnWndProc;
        slot->instance = windowClass->hInstance;
        slot->icon = windowClass->hIcon;
        slot->background = windowClass->hbrBackground;
    }
    // The program's first class icon is its window's icon on the desktop.
    using namespace platform;
    if (auto icon = gdi::Lookup<gdi::Icon>(windowClass->hIcon, gdi::ObjectKind::Icon))
        host::SetWindowIcon(icon->width, icon->height, icon->argb);
    return atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    State& state = Shared();
    std::lock_guard guard(state.lock);
    auto windowClass = FindClassLocked(className);
    if (!windowClass) {
        Fail(ERROR_CANNOT_FIND_WND_CLASS, __func__);
        return FALSE;
    }
    for (auto& [value, window] : state.windows)
        if (window->windowClass == windowClass)
            return FALSE;
    state.classes.erase(Fold(windowClass->name.c_str()));
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
    EnsureStarted();
    HWND hwnd = nullptr;
    CREATESTRUCTW create{};
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        auto windowClass = FindClassLocked(className);
        if (!windowClass) {
            Fail(ERROR_CANNOT_FIND_WND_CLASS, __func__);
            return nullptr;
        }
        Window* parentWindow = parent ? FindLocked(parent) : nullptr;
        if ((style & WS_CHILD) && !parentWindow) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return nullptr;
        }
        bool child = (style & WS_CHILD) != 0;
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = child ? 0 : kScreenWidth;
            height = child ? 0 : kScreenHeight;
        }
        auto window = std::make_shared<Window>();
        window->handle = reinterpret_cast<HWND>(state.nextHandle);
        state.nextHandle += 4;
        window->windowClass = windowClass;
        window->proc = windowClass->proc;
        window->style = style & ~WS_VISIBLE;
        window->exStyle = exStyle & ~WS_EX_TOPMOST;
        window->parent = child ? parentWindow : nullptr;
        window->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
        window->text = windowName ? windowName : u"";
        window->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
        window->instance = instance;
        window->thread = GetCurrentThreadId();
        window->update = window->ClientRect();
        window->erase = true;
        ResizeSurface(*window);
        if (!window->surface) {
            Fail(ERROR_NOT_ENOUGH_MEMORY, __func__);
            return nullptr;
        }
        CurrentQueueLocked();
        state.windows.emplace(reinterpret_cast<uintptr_t>(window->handle), window);
        PlaceLocked(*window, (exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP);
        hwnd = window->handle;
        create = CREATESTRUCTW{parameter, instance, menu,        parent,     height,    width,
                               y,         x,        LONG(style), windowName, className, exStyle};
    }
    if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        Fail(ERROR_INVALID_PARAMETER, __func__);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    SendSize(hwnd);
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    PublishTopLevel(hwnd);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    std::vector<HWND> tree;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        Window* window = FindLocked(hwnd);
        if (!window || window->destroying) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return FALSE;
        }
        if (window->thread != GetCurrentThreadId()) {
            Fail(ERROR_ACCESS_DENIED, __func__);
            return FALSE;
        }
        CollectTree(*window, tree);
        for (HWND each : tree)
            FindLocked(each)->destroying = true;
    }
    ShowWindow(hwnd, SW_HIDE);
    UnpublishTopLevel(hwnd);
    for (HWND each : tree) {
        CallProc(each, WM_DESTROY, 0, 0);
        std::shared_ptr<Window> released; // freed after the lock is let go
        State& state = Shared();
        std::lock_guard guard(state.lock);
        auto found = state.windows.find(reinterpret_cast<uintptr_t>(each));
        if (found == state.windows.end())
            continue;
        released = found->second;
        ForgetWindowLocked(*released);
        auto& siblings = SiblingsLocked(*released);
        siblings.erase(std::remove(siblings.begin(), siblings.end(), released.get()),
                       siblings.end());
        state.windows.erase(found);
    }
    ComposeScreen();
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
    bool wasVisible = false;
    bool activate = false;
    bool deactivated = false;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        Window* window = FindLocked(hwnd);
        if (!window) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return FALSE;
        }
        wasVisible = (window->style & WS_VISIBLE) != 0;
        bool show = command != SW_HIDE;
        if (show == wasVisible && !(show && window->TopLevel() && state.active != hwnd &&
                                    command != SW_SHOWNA && command != SW_SHOWNOACTIVATE))
            return wasVisible;
        if (show)
            window->style |= WS_VISIBLE;
        MarkWindowDirtyLocked(*window);
        if (!show)
            deactivated = HideLocked(state, *window);
        activate = show && window->TopLevel() && command != SW_SHOWNA &&
                   command != SW_SHOWNOACTIVATE && !window->destroying;
    }
    if (wasVisible != (command != SW_HIDE))
        SendMessageW(hwnd, WM_SHOWWINDOW, command != SW_HIDE, 0);
    if (deactivated)
        Notify(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    if (activate)
        ActivateWindow(hwnd, true, WA_ACTIVE);
    ComposeScreen();
    return wasVisible;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    bool moved = false, sized = false, deactivated = false;
    LPARAM clientOrigin = 0; // WM_MOVE: the client area's corner in the parent's coordinates
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        Window* window = FindLocked(hwnd);
        if (!window) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return FALSE;
        }
        MarkWindowDirtyLocked(*window);
        RECT rect = window->rect;
        if (!(flags & SWP_NOMOVE)) {
            rect.right += x - rect.left;
            rect.bottom += y - rect.top;
            rect.left = x;
            rect.top = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            rect.right = rect.left + std::max(0, width);
            rect.bottom = rect.top + std::max(0, height);
        }
        moved = rect.left != window->rect.left || rect.top != window->rect.top;
        clientOrigin = MAKELPARAM(static_cast<SHORT>(rect.left + window->Frame()),
                                  static_cast<SHORT>(rect.top + window->Frame()));
        sized =
            rect.right - rect.left != window->Width() || rect.bottom - rect.top != window->Height();
        window->rect = rect;
        if (sized) {
            ResizeSurface(*window);
            window->update = window->ClientRect();
            window->erase = true;
        }
        if (!(flags & SWP_NOZORDER))
            PlaceLocked(*window, insertAfter);
        if (flags & SWP_SHOWWINDOW)
            window->style |= WS_VISIBLE;
        if (flags & SWP_HIDEWINDOW)
            deactivated = HideLocked(state, *window);
        MarkWindowDirtyLocked(*window);
    }
    if (deactivated)
        Notify(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    if (sized)
        SendSize(hwnd);
    if (moved)
        SendMessageW(hwnd, WM_MOVE, 0, clientOrigin);
    if (!(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && insertAfter != HWND_BOTTOM &&
        IsWindowVisible(hwnd) && !GetParent(hwnd) && GetForegroundWindow() != hwnd)
        ActivateWindow(hwnd, false, WA_ACTIVE);
    ComposeScreen();
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace {

// Fills `rect` with what `measure` says of the window; `caller` names the
// call in the failure report.
template <typename Measure>
BOOL WindowRect(HWND hwnd, LPRECT rect, const char* caller, Measure measure) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window || !rect) {
        Fail(ERROR_INVALID_WINDOW_HANDLE, caller);
        return FALSE;
    }
    *rect = measure(*window);
    return TRUE;
}

// Moves `point` by the window's client origin on the screen, times `sign`.
BOOL ShiftByClientOrigin(HWND hwnd, LPPOINT point, int sign) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window || !point)
        return FALSE;
    POINT origin = ClientScreenOriginLocked(*window);
    point->x += sign * origin.x;
    point->y += sign * origin.y;
    return TRUE;
}

} // namespace

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    return WindowRect(hwnd, rect, __func__,
                      [](const Window& window) { return window.ClientRect(); });
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    return WindowRect(hwnd, rect, __func__, [](const Window& window) {
        POINT origin = ScreenOriginLocked(window);
        return RECT{origin.x, origin.y, origin.x + window.Width(), origin.y + window.Height()};
    });
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    return ShiftByClientOrigin(hwnd, point, 1);
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    return ShiftByClientOrigin(hwnd, point, -1);
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd)) {
        Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
        return FALSE;
    }
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE
                                                                                          : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Still true while the window handles WM_DESTROY.
BOOL IsWindow(HWND hwnd) {
    std::lock_guard guard(Shared().lock);
    return FindLocked(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    return window && VisibleLocked(*window);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window)
        return FALSE;
    BOOL wasDisabled = (window->style & WS_DISABLED) != 0;
    if (enable)
        window->style &= ~WS_DISABLED;
    else
        window->style |= WS_DISABLED;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    return window && !(window->style & WS_DISABLED);
}

HWND GetParent(HWND hwnd) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    return window && window->parent ? window->parent->handle : nullptr;
}

HWND GetDlgItem(HWND parent, int id) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(parent);
    if (!window)
        return nullptr;
    for (Window* child : window->children)
        if (child->id == id)
            return child->handle;
    return nullptr;
}

LONG_PTR GetWindowLongW(HWND hwnd, int index) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window) {
        Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
        return 0;
    }
    switch (index) {
    case GWL_USERDATA:
        return window->userData;
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->proc);
    case GWL_STYLE:
        return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(window->exStyle);
    case GWL_ID:
        return window->id;
    }
    Fail(ERROR_INVALID_PARAMETER, __func__);
    return 0;
}

LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window) {
        Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
        return 0;
    }
    LONG_PTR previous = 0;
    switch (index) {
    case GWL_USERDATA:
        previous = std::exchange(window->userData, value);
        break;
    case GWL_WNDPROC:
        if (!value) {
            Fail(ERROR_INVALID_PARAMETER, __func__);
            return 0;
        }
        previous = reinterpret_cast<LONG_PTR>(
            std::exchange(window->proc, reinterpret_cast<WNDPROC>(value)));
        break;
    case GWL_STYLE:
        previous = static_cast<LONG_PTR>(
            std::exchange(window->style, (static_cast<DWORD>(value) & ~WS_VISIBLE) |
                                             (window->style & WS_VISIBLE)));
        break;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(std::exchange(window->exStyle, static_cast<DWORD>(value)));
        break;
    case GWL_ID:
        previous = std::exchange(window->id, value);
        break;
    default:
        Fail(ERROR_INVALID_PARAMETER, __func__);
        return 0;
    }
    SetLastError(0);
    return previous;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window)
        return 0;
    if (processId)
        *processId = GetCurrentProcessId();
    return window->thread;
}

namespace platform::user {

HWND FindLocalWindow(LPCWSTR className, LPCWSTR windowName) {
    std::lock_guard guard(Shared().lock);
    std::u16string folded = className && !IsAtom(className) ? Fold(className) : u"";
    for (Window* window : Shared().topLevel) {
        if (window->destroying)
            continue;
        if (className &&
            (IsAtom(className) ? window->windowClass->atom !=
                                     static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))
                               : Fold(window->windowClass->name.c_str()) != folded))
            continue;
        if (windowName && window->text != windowName)
            continue;
        return window->handle;
    }
    return nullptr;
}

namespace {

HWND FindTitled(const std::vector<Window*>& windows, const std::u16string& title) {
    for (Window* window : windows) {
        if (window->destroying)
            continue;
        if (window->text == title)
            return window->handle;
        if (HWND child = FindTitled(window->children, title))
            return child;
    }
    return nullptr;
}

} // namespace

HWND FindTitledWindow(const std::u16string& title) {
    std::lock_guard guard(Shared().lock);
    return FindTitled(Shared().topLevel, title);
}

} // namespace platform::user

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    if (HWND local = FindLocalWindow(className, windowName))
        return local;
    return FindRemoteWindow(className, windowName);
}

namespace platform::test {

HWND FindWindowTitled(const std::u16string& title) {
    return user::FindTitledWindow(title);
}

} // namespace platform::test
