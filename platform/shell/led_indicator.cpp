#include "shell/led_indicator.h"

#include <mutex>

#include "platform/test/shell.h"
#include "shell/canvas.h"
#include "shell/taskbar.h"
#include "user/compositor.h"
#include "user/state.h"

namespace platform::shell {
namespace {

constexpr int kOverlayKey = 3;
constexpr int kSize = 11;
// On the taskbar the dot sits left of the title. Over a full-screen window it
// moves to the gap between the heart and the signal of the desktop's top bar,
// where it covers none of the bar's pictures (its logo is at the left end).
constexpr RECT kOnTaskbar{4, 8, 4 + kSize, 8 + kSize};
constexpr RECT kOverFullScreen{177, 7, 177 + kSize, 7 + kSize};

struct Led {
    std::mutex lock; // held while the screen changes, so that the last switch wins
    bool on = false;
    RECT place = kOnTaskbar;
};

Led& TheLed() {
    static auto* led = new Led;
    return *led;
}

std::shared_ptr<gdi::Surface> Draw() {
    Canvas canvas(kSize, kSize);
    if (!canvas.Valid())
        return nullptr;
    const int middle = kSize / 2;
    canvas.Disc(middle, middle, middle, RGB(10, 70, 20));
    canvas.Disc(middle, middle, middle - 1, RGB(40, 210, 70));
    canvas.Disc(middle - 1, middle - 1, 1, RGB(200, 255, 200));
    return canvas.Surface();
}

RECT PlaceNow() {
    return TaskbarShowingNow() ? kOnTaskbar : kOverFullScreen;
}

bool SamePlace(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top;
}

void ShowLocked(Led& state) {
    state.place = PlaceNow();
    if (auto picture = Draw())
        user::SetOverlay(kOverlayKey, state.place, picture, user::OverlayBand::Indicator,
                         RoundedShape(state.place, kSize / 2));
}

} // namespace

void PlaceLedIndicator() {
    Led& state = TheLed();
    std::lock_guard guard(state.lock);
    if (state.on && !SamePlace(state.place, PlaceNow()))
        ShowLocked(state);
}

} // namespace platform::shell

void ShellSetLedIndicator(int led, bool on) {
    using namespace platform;
    if (led != 0)
        return;
    user::EnsureStarted();
    shell::Led& state = shell::TheLed();
    std::lock_guard guard(state.lock);
    if (state.on == on)
        return;
    state.on = on;
    if (!on) {
        user::RemoveOverlay(shell::kOverlayKey);
        return;
    }
    shell::ShowLocked(state);
}

bool ShellLedIndicatorOn(int led) {
    if (led != 0)
        return false;
    platform::shell::Led& state = platform::shell::TheLed();
    std::lock_guard guard(state.lock);
    return state.on;
}

namespace platform::test {

bool LedIndicatorOn(int led) {
    return ShellLedIndicatorOn(led);
}

} // namespace platform::test
