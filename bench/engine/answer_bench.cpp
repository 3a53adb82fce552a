// "Rispondi" tapped while the phone takes 4 s (of its clock) to answer the
// "ATA": the launcher's thread goes on painting the desktop the whole time.
// The figures: the longest gap between two frames from the tap to the
// phone's reply (goal: a frame's own time, far below the 4 s), and how many
// frames came meanwhile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>
#include <platform/test/shell.h>
#include <platform/user.h>
#include <simphone/Phone.h>

#include "Mox_Toolkit.h"
#include "shell_system.h"

namespace {

constexpr double kTimeScale = 10;
constexpr uint64_t kAnswerDelay = 4000;
constexpr long kAnswerButton = 11; // "Rispondi"

// Hears when the phone driver reports the call answered and ended.
class CallListener : public Mox_Base {
public:
    CallListener() : Mox_Base(nullptr) { SetIdentity("BenchCalls", "bench", MOX_KIND_FRAMEWORK); }
    void Event(long code, void* data, Mox_Base*) override {
        if (code == MOX_EVENT_CALL_ANSWERED)
            answered = true;
        if (code == MOX_EVENT_CALL_STATE && data && static_cast<const char*>(data)[0] == 'X')
            ended = true;
    }
    std::atomic<bool> answered{false};
    std::atomic<bool> ended{false};
};

bool BubbleShowing() {
    for (auto& bubble : platform::test::Bubbles())
        if (bubble.showing)
            return true;
    return false;
}

HWND WindowOf(Mox_Base* object) {
    return object ? reinterpret_cast<HWND>(object->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr))
                  : nullptr;
}

void BM_FramesWhileThePhoneAnswers(benchmark::State& state) {
    platform::test::SetTimeScale(kTimeScale);
    std::string error;
    if (!platform::test::SetPhones("nokia=sim", &error))
        return state.SkipWithError(error.c_str());
    ShellSystem& shell =
        ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "libMoxS_Notify",
                          "VT_Theme", "libMoxE_Irda", "libMoxP_Nokia", "libMoxEngine"});
    static CallListener listener;
    static bool registered = shell.land.cmd(MOX_CMD_REGISTER, &listener) == 1;
    HWND sink = WindowOf(shell.Find("eNotify"));
    HWND desktop = WindowOf(shell.Find("eDesktop"));
    simphone::Phone& phone = platform::test::SimulatedPhone("nokia");
    if (!registered || !sink || !desktop || !shell.failed.empty())
        return state.SkipWithError("the shell did not start");
    shell.ShowDesktop();
    if (!shell.framework.StartLink() ||
        !ShellSystem::PumpUntil([&] { return phone.WaitForCommand("AT+CSQ", 0); }, 60000))
        return state.SkipWithError("the phone was not reached");
    phone.SetAnswerDelay(kAnswerDelay);

    double longestGap = 0;
    double frames = 0;
    for (auto _ : state) {
        listener.answered = false;
        listener.ended = false;
        phone.Ring("0612345678");
        if (!ShellSystem::PumpUntil(BubbleShowing, 60000))
            return state.SkipWithError("no bubble");
        PostMessageW(sink, WM_COMMAND, kAnswerButton, 0);
        auto last = std::chrono::steady_clock::now();
        while (!listener.answered) {
            ShellSystem::Pump();
            InvalidateRect(desktop, nullptr, FALSE);
            UpdateWindow(desktop);
            auto now = std::chrono::steady_clock::now();
            longestGap =
                std::max(longestGap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            ++frames;
        }
        state.PauseTiming();
        phone.HangupRemote();
        ShellSystem::PumpUntil([] { return listener.ended.load(); }, 60000);
        state.ResumeTiming();
    }
    // The gap in the phone's milliseconds, as the 4 s it is set against.
    state.counters["longest_frame_gap_ms"] = longestGap * kTimeScale;
    state.counters["frames_per_answer"] = frames / double(state.iterations());
    shell.framework.StopLink();
    phone.SetAnswerDelay(0);
    platform::test::SetTimeScale(1);
}
BENCHMARK(BM_FramesWhileThePhoneAnswers)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
