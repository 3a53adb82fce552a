// What a window does with the messages its procedure leaves to the default.
#include <algorithm>

#include "platform/gdi.h"
#include "user/state.h"

namespace platform::user {
namespace {

void EraseWithClassBrush(HWND hwnd, HDC dc) {
    HBRUSH brush = nullptr;
    {
        std::lock_guard guard(Shared().lock);
        if (Window* window = FindLocked(hwnd))
            brush = window->windowClass->background;
    }
    // Small values are system colour indexes (COLOR_WINDOW + 1 and the like): a window colour.
    if (reinterpret_cast<uintptr_t>(brush) < 0x100)
        brush = brush ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)) : nullptr;
    if (!brush)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
}

LRESULT SetText(HWND hwnd, LPCWSTR text) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window)
        return FALSE;
    window->text = text ? text : u"";
    return TRUE;
}

LRESULT GetText(HWND hwnd, WPARAM size, LPWSTR buffer) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window || !buffer || size == 0)
        return 0;
    size_t count = std::min<size_t>(window->text.size(), size - 1);
    std::copy_n(window->text.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<LRESULT>(count);
}

LRESULT TextLength(HWND hwnd) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    return window ? static_cast<LRESULT>(window->text.size()) : 0;
}

bool FocusInside(HWND root) {
    HWND focus = GetFocus();
    std::lock_guard guard(Shared().lock);
    return focus && RootLocked(focus) == root;
}

} // namespace
} // namespace platform::user

using namespace platform::user;

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (BeginPaint(hwnd, &paint))
            EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        EraseWithClassBrush(hwnd, reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    // The menu key asks the window for its context menu, as from the
    // keyboard (no point); a child that has none passes the ask to its parent.
    case WM_KEYDOWN:
        if (wParam == VK_APPS)
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), LPARAM(-1));
        return 0;
    case WM_CONTEXTMENU:
        if (HWND parent = GetParent(hwnd))
            return SendMessageW(parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !FocusInside(hwnd))
            SetFocus(hwnd);
        return 0;
    case WM_SETTEXT:
        return SetText(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
        return GetText(hwnd, wParam, reinterpret_cast<LPWSTR>(lParam));
    case WM_GETTEXTLENGTH:
        return TextLength(hwnd);
    }
    return 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}
