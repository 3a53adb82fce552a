#include "shell/led_indicator.h"

#include <mutex>

#include "platform/test/shell.h"
#include "shell/canvas.h"
#include "user/compositor.h"
#include "user/state.h"

namespace platform::shell {
namespace {

constexpr int kOverlayKey = 3;
constexpr int kSize = 11;
constexpr RECT kRect{4, 8, 4 + kSize, 8 + kSize};

struct Led {
    std::mutex lock; // held while the screen changes, so that the last switch wins
    bool on = false;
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

} // namespace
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
    if (auto picture = shell::Draw())
        user::SetOverlay(shell::kOverlayKey, shell::kRect, picture, user::OverlayBand::Indicator,
                         shell::RoundedShape(shell::kRect, shell::kSize / 2));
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
