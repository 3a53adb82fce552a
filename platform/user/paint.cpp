// Update rectangles, paints and window device contexts. A window's DC draws
// on the window's own surface; what it drew reaches the screen when the
// paint ends (EndPaint) or the DC goes back (ReleaseDC).
#include <algorithm>
#include <map>

#include "kernel/internal.h"
#include "user/compositor.h"
#include "user/rects.h"
#include "user/state.h"

namespace platform::user {
namespace {

// Window DCs that are out, with the window each draws on (null: the screen).
std::map<HDC, HWND>& WindowDCsLocked() {
    static auto* dcs = new std::map<HDC, HWND>;
    return *dcs;
}

RECT Offset(const RECT& rect, int dx, int dy) {
    return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// `rect` without `cut`, where the rest is still one rectangle; else `rect`.
RECT Subtract(const RECT& rect, const RECT& cut) {
    RECT overlap = Intersect(rect, cut);
    if (Empty(overlap))
        return rect;
    bool fullWidth = overlap.left == rect.left && overlap.right == rect.right;
    bool fullHeight = overlap.top == rect.top && overlap.bottom == rect.bottom;
    if (fullWidth && fullHeight)
        return RECT{};
    if (fullWidth && overlap.top == rect.top)
        return RECT{rect.left, overlap.bottom, rect.right, rect.bottom};
    if (fullWidth && overlap.bottom == rect.bottom)
        return RECT{rect.left, rect.top, rect.right, overlap.top};
    if (fullHeight && overlap.left == rect.left)
        return RECT{overlap.right, rect.top, rect.right, rect.bottom};
    if (fullHeight && overlap.right == rect.right)
        return RECT{rect.left, rect.top, overlap.left, rect.bottom};
    return rect;
}

void MarkClientDirtyLocked(const Window& window, const RECT& clientArea) {
    if (!VisibleLocked(window))
        return;
    POINT origin = ClientScreenOriginLocked(window);
    MarkScreenDirtyLocked(Offset(Intersect(clientArea, window.ClientRect()), origin.x, origin.y));
}

void InvalidateLocked(Window& window, const RECT* rect, bool erase) {
    RECT area = rect ? Intersect(*rect, window.ClientRect()) : window.ClientRect();
    if (Empty(area))
        return;
    window.update = Union(window.update, area);
    window.erase = window.erase || erase;
}

void CollectPaintOrder(Window& window, std::vector<HWND>& out) {
    out.push_back(window.handle);
    for (auto child = window.children.rbegin(); child != window.children.rend(); ++child)
        CollectPaintOrder(**child, out);
}

} // namespace

HWND NextDirtyWindowLocked(DWORD thread, HWND filter) {
    for (auto& [value, window] : Shared().windows)
        if (window->thread == thread && !Empty(window->update) && VisibleLocked(*window) &&
            (!filter || window->handle == filter))
            return window->handle;
    return nullptr;
}

void PaintTree(HWND hwnd) {
    std::vector<HWND> order;
    {
        std::lock_guard guard(Shared().lock);
        if (Window* window = FindLocked(hwnd))
            CollectPaintOrder(*window, order);
    }
    for (HWND each : order) {
        bool dirty = false;
        {
            std::lock_guard guard(Shared().lock);
            Window* window = FindLocked(each);
            dirty = window && !Empty(window->update) && VisibleLocked(*window);
        }
        if (dirty)
            CallProc(each, WM_PAINT, 0, 0);
    }
}

} // namespace platform::user

using namespace platform::user;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    std::vector<DWORD> owners;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        if (!hwnd) {
            for (auto& [value, window] : state.windows) {
                InvalidateLocked(*window, nullptr, erase);
                owners.push_back(window->thread);
            }
        } else {
            Window* window = FindLocked(hwnd);
            if (!window) {
                Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
                return FALSE;
            }
            InvalidateLocked(*window, rect, erase);
            owners.push_back(window->thread);
        }
    }
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    // The calling thread needs no wake-up: it looks for windows to paint
    // before it next sleeps.
    const DWORD self = GetCurrentThreadId();
    for (DWORD owner : owners)
        if (owner != self)
            platform::WakeThread(owner);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window) {
        Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
        return FALSE;
    }
    window->update = rect ? Subtract(window->update, *rect) : RECT{};
    if (Empty(window->update)) {
        window->update = RECT{};
        window->erase = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    std::lock_guard guard(Shared().lock);
    Window* window = FindLocked(hwnd);
    if (!window)
        return FALSE;
    if (rect)
        *rect = Empty(window->update) ? RECT{} : window->update;
    return !Empty(window->update);
}

BOOL UpdateWindow(HWND hwnd) {
    DWORD owner = 0;
    {
        std::lock_guard guard(Shared().lock);
        Window* window = FindLocked(hwnd);
        if (!window) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return FALSE;
        }
        owner = window->thread;
    }
    RunOnThread(owner, [hwnd] {
        PaintTree(hwnd);
        return LRESULT(0);
    });
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    if (!paint) {
        Fail(ERROR_INVALID_PARAMETER, __func__);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    bool erase = false;
    HDC dc = nullptr;
    {
        std::lock_guard guard(Shared().lock);
        Window* window = FindLocked(hwnd);
        if (!window) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return nullptr;
        }
        RECT area = Empty(window->update) ? RECT{} : window->update;
        erase = window->erase && !Empty(area);
        window->update = RECT{};
        window->erase = false;
        int frame = window->Frame();
        dc = platform::gdi::CreateSurfaceDC(window->surface, POINT{frame, frame},
                                            Offset(area, frame, frame));
        if (!dc)
            return nullptr;
        WindowDCsLocked()[dc] = hwnd;
        paint->hdc = dc;
        paint->rcPaint = area;
    }
    if (erase)
        paint->fErase =
            CallProc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint)
        return FALSE;
    {
        std::lock_guard guard(Shared().lock);
        auto& dcs = WindowDCsLocked();
        auto found = dcs.find(paint->hdc);
        if (found == dcs.end() || found->second != hwnd)
            return FALSE;
        dcs.erase(found);
        if (Window* window = FindLocked(hwnd))
            MarkClientDirtyLocked(*window, paint->rcPaint);
    }
    DeleteDC(paint->hdc);
    ComposeScreen();
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    std::lock_guard guard(Shared().lock);
    HDC dc = nullptr;
    if (!hwnd) {
        auto screen = ScreenSurfaceLocked();
        dc = platform::gdi::CreateSurfaceDC(screen, POINT{0, 0},
                                            RECT{0, 0, screen->width, screen->height});
    } else {
        Window* window = FindLocked(hwnd);
        if (!window) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return nullptr;
        }
        int frame = window->Frame();
        dc = platform::gdi::CreateSurfaceDC(window->surface, POINT{frame, frame},
                                            Offset(window->ClientRect(), frame, frame));
    }
    if (dc)
        WindowDCsLocked()[dc] = hwnd;
    return dc;
}

int ReleaseDC(HWND hwnd, HDC dc) {
    {
        std::lock_guard guard(Shared().lock);
        auto& dcs = WindowDCsLocked();
        auto found = dcs.find(dc);
        if (found == dcs.end() || found->second != hwnd)
            return 0;
        dcs.erase(found);
        if (Window* window = hwnd ? FindLocked(hwnd) : nullptr)
            MarkClientDirtyLocked(*window, window->ClientRect());
    }
    DeleteDC(dc);
    if (hwnd)
        ComposeScreen();
    else
        PresentScreen();
    return 1;
}
