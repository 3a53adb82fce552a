#include "user/state.h"

#include <algorithm>
#include <cstdio>

#include "kernel/internal.h"

namespace platform::user {

int Window::Frame() const {
    int frame = 0;
    if (style & WS_BORDER)
        frame += 1;
    if (exStyle & WS_EX_CLIENTEDGE)
        frame += 2;
    return std::min(frame, std::max(0, std::min(Width(), Height()) / 2));
}

RECT Window::ClientRect() const {
    int frame = Frame();
    return RECT{0, 0, std::max(0, Width() - 2 * frame), std::max(0, Height() - 2 * frame)};
}

void Fail(DWORD error, const char* what) {
#ifdef VANTOR_PLATFORM_DEBUG
    std::fprintf(stderr, "user: %s failed (error %u)\n", what, static_cast<unsigned>(error));
#else
    (void)what;
#endif
    SetLastError(error);
}

State& Shared() {
    static State* state = new State; // windows may outlive static destruction
    return *state;
}

Window* FindLocked(HWND hwnd) {
    State& state = Shared();
    auto found = state.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return found == state.windows.end() ? nullptr : found->second.get();
}

Queue* QueueLocked(DWORD thread) {
    State& state = Shared();
    auto found = state.queues.find(thread);
    return found == state.queues.end() ? nullptr : found->second.get();
}

bool VisibleLocked(const Window& window) {
    for (const Window* at = &window; at; at = at->parent)
        if (!(at->style & WS_VISIBLE))
            return false;
    return true;
}

POINT ScreenOriginLocked(const Window& window) {
    if (!window.parent)
        return POINT{window.rect.left, window.rect.top};
    POINT origin = ClientScreenOriginLocked(*window.parent);
    return POINT{origin.x + window.rect.left, origin.y + window.rect.top};
}

POINT ClientScreenOriginLocked(const Window& window) {
    POINT origin = ScreenOriginLocked(window);
    return POINT{origin.x + window.Frame(), origin.y + window.Frame()};
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard guard(Shared().lock);
        if (Window* window = FindLocked(hwnd))
            proc = window->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

std::vector<Window*>& SiblingsLocked(Window& window) {
    return window.parent ? window.parent->children : Shared().topLevel;
}

// Puts the window at the top of its band (topmost windows stay above the others).
void PlaceLocked(Window& window, HWND after) {
    auto& siblings = SiblingsLocked(window);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &window), siblings.end());
    if (after == HWND_TOPMOST && !window.parent)
        window.exStyle |= WS_EX_TOPMOST;
    else if (after == HWND_NOTOPMOST)
        window.exStyle &= ~WS_EX_TOPMOST;
    auto bandStart = std::find_if(siblings.begin(), siblings.end(),
                                  [](Window* other) { return !other->Topmost(); });
    if (window.Topmost() || after == HWND_TOPMOST) {
        if (after == HWND_BOTTOM)
            siblings.insert(bandStart, &window);
        else
            siblings.insert(siblings.begin(), &window);
        return;
    }
    if (after == HWND_BOTTOM) {
        siblings.push_back(&window);
        return;
    }
    Window* below = (after == HWND_TOP || after == HWND_NOTOPMOST) ? nullptr : FindLocked(after);
    auto at = below ? std::find(siblings.begin(), siblings.end(), below) : siblings.end();
    if (at != siblings.end() && !(*at)->Topmost())
        siblings.insert(at + 1, &window);
    else
        siblings.insert(bandStart, &window);
}

HWND RootLocked(HWND hwnd) {
    Window* window = FindLocked(hwnd);
    while (window && window->parent)
        window = window->parent;
    return window ? window->handle : nullptr;
}

} // namespace platform::user
