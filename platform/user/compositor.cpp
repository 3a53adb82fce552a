#include "user/compositor.h"

#include <algorithm>

#include "host/host.h"
#include "user/rects.h"
#include "user/state.h"

namespace platform::user {
namespace {

constexpr RECT kScreen{0, 0, host::kScreenWidth, host::kScreenHeight};

struct Overlay {
    int key;
    RECT rect;
    std::shared_ptr<gdi::Surface> surface;
};

struct Screen {
    RECT dirty{};
    std::vector<Overlay> overlays; // bottom first
    BackgroundPainter background = nullptr;
    void (*backgroundShown)() = nullptr;
    bool backgroundShowing = false;
};

// Guarded by the state lock.
Screen& TheScreen() {
    static Screen* screen = new Screen;
    return *screen;
}

// The screen area still to fill, as rectangles that do not overlap. Layers
// are drawn from the top down, each only where nothing above it drew.
class Remaining {
public:
    explicit Remaining(const RECT& area) {
        if (!Empty(area))
            rects_.push_back(area);
    }
    bool Done() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }

    // Calls draw(piece) for every part of `area` still to fill, and takes it out.
    template <typename Draw> void Cover(const RECT& area, Draw&& draw) {
        std::vector<RECT> next;
        for (const RECT& rect : rects_) {
            RECT piece = Intersect(rect, area);
            if (Empty(piece)) {
                next.push_back(rect);
                continue;
            }
            draw(piece);
            Split(rect, piece, next);
        }
        rects_.swap(next);
    }

private:
    static void Split(const RECT& rect, const RECT& piece, std::vector<RECT>& out) {
        if (piece.top > rect.top)
            out.push_back(RECT{rect.left, rect.top, rect.right, piece.top});
        if (piece.bottom < rect.bottom)
            out.push_back(RECT{rect.left, piece.bottom, rect.right, rect.bottom});
        if (piece.left > rect.left)
            out.push_back(RECT{rect.left, piece.top, piece.left, piece.bottom});
        if (piece.right < rect.right)
            out.push_back(RECT{piece.right, piece.top, rect.right, piece.bottom});
    }

    std::vector<RECT> rects_;
};

void Blit(gdi::Surface* target, gdi::Surface& source, POINT origin, const RECT& piece) {
    if (!target)
        return;
    RECT from{piece.left - origin.x, piece.top - origin.y, piece.right - origin.x,
              piece.bottom - origin.y};
    gdi::BlitSurface(source, from, *target, POINT{piece.left, piece.top});
}

// A window and its children, clipped to `clip`; children above their parent.
void CoverWindow(Window& window, const RECT& clip, Remaining& remaining, gdi::Surface* target) {
    if (!(window.style & WS_VISIBLE) || remaining.Done())
        return;
    POINT origin = ScreenOriginLocked(window);
    RECT area = Intersect(
        clip, RECT{origin.x, origin.y, origin.x + window.Width(), origin.y + window.Height()});
    if (Empty(area))
        return;
    int frame = window.Frame();
    RECT client =
        Intersect(area, RECT{origin.x + frame, origin.y + frame, origin.x + window.Width() - frame,
                             origin.y + window.Height() - frame});
    for (Window* child : window.children)
        CoverWindow(*child, client, remaining, target);
    remaining.Cover(area, [&](const RECT& piece) { Blit(target, *window.surface, origin, piece); });
}

// Fills `dirty` of the screen (or, without a target, only works
// out what the background would show).
Remaining ComposeLocked(const RECT& dirty, gdi::Surface* target) {
    Screen& screen = TheScreen();
    Remaining remaining(Intersect(dirty, kScreen));
    for (auto overlay = screen.overlays.rbegin(); overlay != screen.overlays.rend(); ++overlay)
        remaining.Cover(overlay->rect, [&](const RECT& piece) {
            Blit(target, *overlay->surface, POINT{overlay->rect.left, overlay->rect.top}, piece);
        });
    for (Window* window : Shared().topLevel)
        CoverWindow(*window, kScreen, remaining, target);
    if (target)
        for (const RECT& rect : remaining.Rects()) {
            if (screen.background)
                screen.background(*target, rect);
            else
                gdi::FillSurface(*target, rect, RGB(255, 255, 255));
        }
    return remaining;
}

} // namespace

void MarkScreenDirtyLocked(const RECT& rect) {
    Screen& screen = TheScreen();
    screen.dirty = Union(screen.dirty, Intersect(rect, kScreen));
}

void MarkWindowDirtyLocked(const Window& window) {
    if (!VisibleLocked(window))
        return;
    POINT origin = ScreenOriginLocked(window);
    MarkScreenDirtyLocked(
        RECT{origin.x, origin.y, origin.x + window.Width(), origin.y + window.Height()});
}

void ComposeScreen() {
    RECT dirty{};
    void (*shown)() = nullptr;
    {
        std::lock_guard guard(Shared().lock);
        Screen& screen = TheScreen();
        dirty = std::exchange(screen.dirty, RECT{});
        if (Empty(dirty))
            return;
        // Straight onto the host's frame: each copy holds the screen's lock.
        ComposeLocked(dirty, host::ScreenSurface().get());
        bool showing = !ComposeLocked(kScreen, nullptr).Done();
        if (showing && !screen.backgroundShowing)
            shown = screen.backgroundShown;
        screen.backgroundShowing = showing;
    }
    host::InvalidateScreen(dirty);
    if (shown)
        shown();
}

void ComposeWholeScreen() {
    {
        std::lock_guard guard(Shared().lock);
        MarkScreenDirtyLocked(kScreen);
    }
    ComposeScreen();
}

std::shared_ptr<gdi::Surface> ScreenSurfaceLocked() {
    return host::ScreenSurface();
}

void PresentScreen() {
    host::InvalidateWholeScreen();
}

void SetOverlay(int key, const RECT& rect, std::shared_ptr<gdi::Surface> surface) {
    {
        std::lock_guard guard(Shared().lock);
        auto& overlays = TheScreen().overlays;
        auto found = std::find_if(overlays.begin(), overlays.end(),
                                  [key](const Overlay& overlay) { return overlay.key == key; });
        if (found != overlays.end()) {
            MarkScreenDirtyLocked(found->rect);
            overlays.erase(found);
        }
        overlays.push_back(Overlay{key, rect, std::move(surface)});
        MarkScreenDirtyLocked(rect);
    }
    ComposeScreen();
}

void RemoveOverlay(int key) {
    {
        std::lock_guard guard(Shared().lock);
        auto& overlays = TheScreen().overlays;
        auto found = std::find_if(overlays.begin(), overlays.end(),
                                  [key](const Overlay& overlay) { return overlay.key == key; });
        if (found == overlays.end())
            return;
        MarkScreenDirtyLocked(found->rect);
        overlays.erase(found);
    }
    ComposeScreen();
}

void SetBackgroundPainter(BackgroundPainter painter, void (*shown)()) {
    {
        std::lock_guard guard(Shared().lock);
        TheScreen().background = painter;
        TheScreen().backgroundShown = shown;
        MarkScreenDirtyLocked(kScreen);
    }
    ComposeScreen();
}

bool BackgroundShowing() {
    std::lock_guard guard(Shared().lock);
    return TheScreen().backgroundShowing;
}

} // namespace platform::user
