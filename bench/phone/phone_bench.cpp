// A repaint of the phone status screen while connected, with the shipped
// default theme (goal: at most 8 x a memcpy of the frame, measured in the
// same run), and the change of one indicator (goal: at most 1 x). Its pictures (background, signal,
// battery, call state, messages, operator logo, the screen's own
// background) are loaded one after the other through image objects that
// hold one picture each, so each repaint asks for every file again; the
// figure says what that costs when their files are unchanged.
#include <benchmark/benchmark.h>

#include <string>

#include "Mox_Codes.h"
#include "Mox_Toolkit.h"
#include "memcpy_baseline.h"
#include "shell_system.h"

namespace {

constexpr size_t kFrameBytes = 240 * 320 * 2;

std::string Goal(const char* goal, bool met) {
    return std::string("goal: ") + goal + (met ? " (met)" : " (MISSED)");
}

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
    state.SetLabel(Goal("at most 8 x memcpy", state.counters["x_memcpy"] <= 8));
}
BENCHMARK(BM_PhoneScreenRepaint)->Unit(benchmark::kMicrosecond);

// A poll's news on the phone screen (goal: at most 1 x a memcpy of the
// frame): a new signal level (the screen's indicator, the top bar's heart
// and signal icon) or battery level (the indicator and the heart).
void BM_PhoneStatusChange(benchmark::State& state) {
    Mox_Toolkit* phone = ConnectedPhoneScreen();
    if (!phone)
        return state.SkipWithError("the phone screen did not start");
    ShellSystem& shell = ShellSystem::Get({});
    const long code = state.range(0) ? MOX_EVENT_BATTERY_LEVEL : MOX_EVENT_SIGNAL;
    long level = 20;
    RunAgainstMemcpy(state, kFrameBytes, [&] {
        level = level == 20 ? 70 : 20;
        shell.land.Event(code, reinterpret_cast<void*>(level), nullptr);
    });
    state.SetLabel(Goal("at most 1 x memcpy", state.counters["x_memcpy"] <= 1));
}
BENCHMARK(BM_PhoneStatusChange)->ArgName("battery")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
