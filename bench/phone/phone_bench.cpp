// A repaint of the phone status screen while connected, with the shipped
// default theme (goal: under 0.5 ms). Its pictures (background, signal,
// battery, call state, messages, operator logo, the screen's own
// background) are loaded one after the other through image objects that
// hold one picture each, so each repaint asks for every file again; the
// figure says what that costs when their files are unchanged.
#include <benchmark/benchmark.h>

#include "Mox_Codes.h"
#include "Mox_Toolkit.h"
#include "memcpy_baseline.h"
#include "shell_system.h"

namespace {

constexpr size_t kFrameBytes = 240 * 320 * 2;

void Raise(ShellSystem& shell, long code, const void* data) {
    shell.land.Event(code, const_cast<void*>(data), nullptr);
    ShellSystem::Pump();
}

// The screen as a connected phone leaves it: "I TIM" has a logo of its own.
Mox_Toolkit* ConnectedPhoneScreen() {
    ShellSystem& shell = ShellSystem::Get(
        {"libTivDisplay", "VT_Theme", "libMoxD_Default", "libMoxD_Menu", "VT_Phone"});
    auto* phone = static_cast<Mox_Toolkit*>(shell.Find("Phone"));
    if (!shell.failed.empty() || !phone)
        return nullptr;
    shell.ShowDesktop();
    phone->Show();
    Raise(shell, MOX_EVENT_CONNECTED, "demo");
    Raise(shell, MOX_EVENT_SIGNAL, reinterpret_cast<void*>(long(70)));
    Raise(shell, MOX_EVENT_BATTERY_LEVEL, reinterpret_cast<void*>(long(80)));
    Raise(shell, MOX_EVENT_OPERATOR, "I TIM");
    return phone;
}

void BM_PhoneScreenRepaint(benchmark::State& state) {
    Mox_Toolkit* phone = ConnectedPhoneScreen();
    if (!phone)
        return state.SkipWithError("the phone screen did not start");
    HWND window = reinterpret_cast<HWND>(phone->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
    if (!window || !IsWindowVisible(window))
        return state.SkipWithError("the phone screen does not show");
    RunAgainstMemcpy(state, kFrameBytes, [window] {
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    });
}
BENCHMARK(BM_PhoneScreenRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
