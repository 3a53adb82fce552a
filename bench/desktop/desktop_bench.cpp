// The call on the desktop: from event 13 to the Notify call arriving at a
// notification server on a private session bus (goal: under 5 ms, median),
// and from event 13 to the call bubble on the screen with no server, with
// one that answers and with one that never answers (goal: the same time
// each way: the link's thread never waits for the bus).
#include <benchmark/benchmark.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Mox_Toolkit.h"
#include "platform/shell.h"
#include "platform/test/shell.h"
#include "platform/user.h"
#include "session_bus.h"
#include "shell_system.h"

namespace {

using Clock = std::chrono::steady_clock;

// A notification server of the bench's own, so that the time measured is
// the bus's and ours, not a mock's. It may also be stalled: it owns the
// name and never reads what it is sent.
class BenchServer {
public:
    bool Start(const std::string& address, bool stalled) {
        if (sd_bus_new(&m_bus) < 0)
            return false;
        sd_bus_set_address(m_bus, address.c_str());
        sd_bus_set_bus_client(m_bus, 1);
        if (sd_bus_start(m_bus) < 0 ||
            sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/Notifications",
                                     "org.freedesktop.Notifications", kTable, this) < 0 ||
            sd_bus_request_name(m_bus, "org.freedesktop.Notifications", 0) < 0)
            return false;
        if (!stalled)
            m_thread = std::thread([this] { Serve(); });
        return true;
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_bus)
            m_bus = sd_bus_flush_close_unref(m_bus);
    }
    ~BenchServer() { Stop(); }

    int Notified() const { return m_notified; }
    Clock::time_point LastNotify() const { return Clock::time_point(Clock::duration(m_last)); }

private:
    void Serve() {
        while (!m_stop) {
            while (sd_bus_process(m_bus, nullptr) > 0) {
            }
            sd_bus_wait(m_bus, 20'000);
        }
    }
    static int Capabilities(sd_bus_message* call, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(call, "as", 2, "body", "actions");
    }
    static int Notify(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& server = *static_cast<BenchServer*>(self);
        server.m_last = Clock::now().time_since_epoch().count();
        ++server.m_notified;
        return sd_bus_reply_method_return(call, "u", uint32_t(server.m_notified));
    }
    static int Close(sd_bus_message* call, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(call, "");
    }
    static const sd_bus_vtable kTable[];

    sd_bus* m_bus = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_notified{0};
    std::atomic<Clock::rep> m_last{0};
};

const sd_bus_vtable BenchServer::kTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetCapabilities", "", "as", BenchServer::Capabilities, 0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", BenchServer::Notify, 0),
    SD_BUS_METHOD("CloseNotification", "u", "", BenchServer::Close, 0), SD_BUS_VTABLE_END};

bool BubbleShowing() {
    for (auto& bubble : platform::test::Bubbles())
        if (bubble.showing)
            return true;
    return false;
}

struct Bench {
    SessionBus bus; // before anything reaches the platform's bus thread
    ShellSystem* shell = nullptr;
    Mox_Base* notify = nullptr;
    HWND sink = nullptr;
    BenchServer live;
    BenchServer stalled;
    int serving = 0; // 0: no server, 1: live, 2: stalled

    static Bench& Get() {
        static auto* bench = new Bench;
        return *bench;
    }

    bool Ready() {
        if (!shell) {
            shell = &ShellSystem::Get(
                {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "libMoxS_Notify", "VT_Theme"});
            notify = shell->Find("eNotify");
            if (notify)
                sink = reinterpret_cast<HWND>(notify->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
            shell->ShowDesktop();
            ShellSystem::Pump();
        }
        return bus.Running() && notify && shell->failed.empty();
    }

    // Servers only come, one after the other: none, live, stalled.
    bool Serve(int kind) {
        if (kind == serving)
            return true;
        if (kind < serving)
            return false;
        if (serving == 1)
            live.Stop();
        serving = kind;
        return kind == 1 ? live.Start(bus.Address(), false) : stalled.Start(bus.Address(), true);
    }

    void Ring() { shell->land.Event(MOX_EVENT_CALLER, const_cast<char*>("0123456"), nullptr); }
    void Hide() {
        PostMessageW(sink, WM_COMMAND, 10, 0); // "Nascondi"
        ShellSystem::PumpUntil([] { return !BubbleShowing(); });
    }
};

void BM_CallToDesktopNotification(benchmark::State& state) {
    Bench& bench = Bench::Get();
    if (!SessionBus::Available() || !bench.Ready() || !bench.Serve(1)) {
        state.SkipWithError("no private session bus, or the shell did not start");
        return;
    }
    for (auto _ : state) {
        int before = bench.live.Notified();
        auto start = Clock::now();
        bench.Ring();
        auto until = start + std::chrono::seconds(5);
        while (bench.live.Notified() == before && Clock::now() < until)
            std::this_thread::yield();
        if (bench.live.Notified() == before) {
            state.SkipWithError("no notification came");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(bench.live.LastNotify() - start).count());
        ShellSystem::PumpUntil(BubbleShowing);
        bench.Hide();
    }
}
// Arg: 0 no server, 1 a server that answers, 2 a server that never does.
void BM_CallToBubble(benchmark::State& state) {
    Bench& bench = Bench::Get();
    if (!SessionBus::Available() || !bench.Ready() || !bench.Serve(int(state.range(0)))) {
        state.SkipWithError("no private session bus, or the shell did not start");
        return;
    }
    for (auto _ : state) {
        bench.Ring();
        ShellSystem::PumpUntil(BubbleShowing);
        state.PauseTiming();
        bench.Hide();
        state.ResumeTiming();
    }
}
// In this order: the servers come one after the other.
BENCHMARK(BM_CallToBubble)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallToDesktopNotification)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CallToBubble)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
