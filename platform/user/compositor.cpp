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
    OverlayBand band;
    std::vector<RECT> shape;
};

// What the taskbar shows depends on: the window in front and its title.
struct Front {
    HWND active = nullptr;
    std::u16string title;
    bool taskbarHidden = false;
    bool operator==(const Front&) const = default;
};

struct Screen {
    RECT dirty{};
    std::vector<Overlay> overlays; // bottom first
    Front front;
    void (*frontChanged)() = nullptr;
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
    for (auto overlay = screen.overlays.rbegin(); overlay != screen.overlays.rend(); ++overlay) {
        if (overlay->band == OverlayBand::Taskbar && screen.front.taskbarHidden)
            continue;
        const std::vector<RECT> whole{overlay->rect};
        for (const RECT& part : overlay->shape.empty() ? whole : overlay->shape)
            remaining.Cover(part, [&](const RECT& piece) {
                Blit(target, *overlay->surface, POINT{overlay->rect.left, overlay->rect.top},
                     piece);
            });
    }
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

Front FrontLocked() {
    Front front;
    front.active = Shared().active;
    if (Window* window = FindLocked(front.active); window && VisibleLocked(*window))
        front.title = window->text;
    front.taskbarHidden = TaskbarHiddenLocked();
    return front;
}

// True when the front changed; the taskbar's area is then composed again.
bool UpdateFrontLocked(Screen& screen) {
    Front front = FrontLocked();
    if (front == screen.front)
        return false;
    if (front.taskbarHidden != screen.front.taskbarHidden)
        for (const Overlay& overlay : screen.overlays)
            if (overlay.band == OverlayBand::Taskbar)
                MarkScreenDirtyLocked(overlay.rect);
    screen.front = std::move(front);
    return true;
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
    void (*frontChanged)() = nullptr;
    {
        std::lock_guard guard(Shared().lock);
        Screen& screen = TheScreen();
        if (UpdateFrontLocked(screen))
            frontChanged = screen.frontChanged;
        dirty = std::exchange(screen.dirty, RECT{});
        if (!Empty(dirty)) {
            // Straight onto the host's frame: each copy holds the screen's lock.
            ComposeLocked(dirty, host::ScreenSurface().get());
            bool showing = !ComposeLocked(kScreen, nullptr).Done();
            if (showing && !screen.backgroundShowing)
                shown = screen.backgroundShown;
            screen.backgroundShowing = showing;
        }
    }
    if (!Empty(dirty))
        host::InvalidateScreen(dirty);
    if (shown)
        shown();
    if (frontChanged)
        frontChanged();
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

void SetOverlay(int key, const RECT& rect, std::shared_ptr<gdi::Surface> surface, OverlayBand band,
                std::vector<RECT> shape) {
    {
        std::lock_guard guard(Shared().lock);
        auto& overlays = TheScreen().overlays;
        auto found = std::find_if(overlays.begin(), overlays.end(),
                                  [key](const Overlay& overlay) { return overlay.key == key; });
        if (found != overlays.end()) {
            MarkScreenDirtyLocked(found->rect);
            overlays.erase(found);
        }
        auto above = std::find_if(overlays.begin(), overlays.end(),
                                  [band](const Overlay& overlay) { return overlay.band > band; });
        overlays.insert(above, Overlay{key, rect, std::move(surface), band, std::move(shape)});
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

void SetFrontWatcher(void (*changed)()) {
    std::lock_guard guard(Shared().lock);
    TheScreen().frontChanged = changed;
}

bool BackgroundShowing() {
    std::lock_guard guard(Shared().lock);
    return TheScreen().backgroundShowing;
}

} // namespace platform::user
