// The tap-and-hold gesture: a press held within a few pixels for half a
// second is the context-menu gesture; a press that lifts (or slides) first
// is a plain tap.
#include "kernel/internal.h"
#include "platform/shell.h"
#include "user/input.h"
#include "user/modal_wait.h"

namespace {

constexpr uint64_t kHoldMs = 500;

// 0 while the press is still undecided.
DWORD Decide(const platform::user::StylusPress& press, uint64_t now) {
    if (press.moved)
        return 0;
    if (press.upMs)
        return press.upMs - press.downMs >= kHoldMs ? GN_CONTEXTMENU : 0;
    return now - press.downMs >= kHoldMs ? GN_CONTEXTMENU : 0;
}

bool Decided(const platform::user::StylusPress& press, uint64_t now) {
    return press.moved || press.upMs || now - press.downMs >= kHoldMs;
}

} // namespace

DWORD SHRecognizeGesture(SHRGINFO* info) {
    if (!info)
        return 0;
    using platform::user::LatestPress;
    platform::user::StylusPress press = LatestPress();
    if (!press.sequence)
        return 0;
    const uint64_t sequence = press.sequence;
    const uint64_t end = press.downMs + kHoldMs;
    for (;;) {
        press = LatestPress();
        uint64_t now = platform::NowMs();
        if (press.sequence != sequence)
            return 0; // a newer press began: this one was a tap
        if (Decided(press, now))
            return Decide(press, now);
        platform::user::WaitServingSent(
            [&] {
                auto latest = LatestPress();
                return latest.sequence != sequence || Decided(latest, platform::NowMs());
            },
            static_cast<DWORD>(end > now ? end - now : 0));
    }
}
