// NLedSetDevice: the LED's state, shown by the shell's indicator and by a
// Linux LED where one is configured.
#include "platform/led.h"

#include <atomic>
#include <mutex>

#include "kernel/internal.h"
#include "led/led_state.h"
#include "led/linux_led.h"
#include "shell/led_indicator.h"
#include "platform/test/led.h"

namespace platform::led {
namespace {

std::mutex g_switchLock; // one switch at a time, so the Linux LED ends on the last state
std::atomic<bool> g_lit[kLedCount];

// Called without the lock (the shell may wait for its window thread, which
// may be switching the LED itself), with the state as it is now: whichever
// call comes last shows the last state.
void ShowOnIndicator(int led) {
    ShellSetLedIndicator(led, g_lit[led].load(std::memory_order_acquire));
}

void Switch(int led, bool on) {
    {
        std::lock_guard guard(g_switchLock);
        g_lit[led].store(on, std::memory_order_release);
        SwitchLinuxLed(on);
    }
    ShowOnIndicator(led);
}

} // namespace

bool Lit(int led) {
    return led >= 0 && led < kLedCount && g_lit[led].load(std::memory_order_acquire);
}

} // namespace platform::led

namespace platform::test {

bool LedLit(int led) {
    return led::Lit(led);
}

void SetLedClassFolder(const std::string& folder) {
    led::SetClassFolder(folder);
}

} // namespace platform::test

BOOL NLedSetDevice(UINT deviceId, void* input) {
    const auto* settings = static_cast<const NLED_SETTINGS_INFO*>(input);
    if (deviceId != NLED_SETTINGS_INFO_ID || !settings ||
        settings->LedNum >= UINT(platform::led::kLedCount) || settings->OffOnBlink < LED_OFF ||
        settings->OffOnBlink > LED_BLINK) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::led::Switch(int(settings->LedNum), settings->OffOnBlink != LED_OFF);
    return TRUE;
}
