// The bench's hand inside the built program: launcher_bench loads this
// library into `vantor` with LD_PRELOAD, so that the program it measures is
// the one that ships, byte for byte. The probe stays out of the platform
// until the launcher adds its tray icon (it stands in front of
// Shell_NotifyIcon for that): by then main() has applied the command line
// and the launcher's start is under way, so the probe neither starts a part
// of the platform early nor reads a setting before it is set. It then plays
// the user's part that VANTOR_PROBE_PLAY names and writes what it saw, one
// line at a time, to the descriptor VANTOR_PROBE_FD:
//
//   loaded <ns> <cpu>   the libraries are loaded, main() is about to run
//   tray <ns> <cpu>     the launcher's tray icon shows
//   desktop <ns> <cpu>  the screen below the top bar shows the desktop that
//                       VANTOR_PROBE_SCREEN describes ("desktop" play)
//   reference <sig>     without VANTOR_PROBE_SCREEN: what the desktop looks
//                       like once it holds still
//   idle <cpu_ns> <platform_ms> <polls>
//                       the process's CPU time over VANTOR_PROBE_WINDOW_MS of
//                       platform time with the link up, and the polls the
//                       phone got in it ("idle" and "idle-desktop" plays)
//   error <text>
//
// Times <ns> are CLOCK_MONOTONIC, the clock the bench read when it spawned
// the program; <cpu> is the process's CPU time by then, in nanoseconds. The commands are the tray
// menu's, posted to the launcher's window as the menu posts them, the moment the icon is there; the
// launcher takes them up at the first turn of its message loop. A user's reaction time is left out.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/test/host.h"
#include "platform/test/irda.h"
#include "platform/test/shell.h"
#include "platform/test/user.h"
#include "platform/user.h"
#include "simphone/Phone.h"

namespace {

// The launcher's tray icon and menu commands.
constexpr UINT kTrayId = 5000;
constexpr WPARAM kMenuStart = 5002;
constexpr WPARAM kMenuShow = 5004;

constexpr int kScreenWidth = 240, kScreenHeight = 320;
// The top bar shows the link's state and blinks; the desktop below it holds still.
constexpr int kTopBarHeight = 23;
constexpr int kSampleStep = 4;

constexpr auto kLookEvery = std::chrono::microseconds(100);
constexpr auto kGiveUp = std::chrono::seconds(20);
constexpr auto kSettle = std::chrono::milliseconds(700);
constexpr uint64_t kLinkWaitMs = 180000; // platform time

int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Report(const std::string& line) {
    static const int fd = std::atoi(Setting("VANTOR_PROBE_FD").c_str());
    std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0)
        std::_Exit(3); // the bench is gone
}

// The time, and the CPU time the process has taken so far (every thread's).
void ReportAt(const char* what) {
    Report(std::string(what) + " " + std::to_string(Nanoseconds(CLOCK_MONOTONIC)) + " " +
           std::to_string(Nanoseconds(CLOCK_PROCESS_CPUTIME_ID)));
}

bool LookUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + kGiveUp;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(kLookEvery);
    }
    return true;
}

// A fingerprint of the screen below the top bar, one pixel in 16.
// The screen is copied at once, so that looking holds up its drawing once.
std::string ScreenSignature() {
    const std::vector<uint16_t> screen = platform::test::Screen565();
    uint64_t hash = 14695981039346656037ull;
    for (int y = kTopBarHeight; y < kScreenHeight; y += kSampleStep)
        for (int x = 0; x < kScreenWidth; x += kSampleStep)
            hash = (hash ^ screen[size_t(y) * kScreenWidth + x]) * 1099511628211ull;
    return std::to_string(hash);
}

// The reference: once the full-screen desktop is in front, what the screen
// shows after it had time to settle, twice the same.
void DescribeDesktop() {
    if (!LookUntil(platform::test::TaskbarHidden))
        return Report("error the desktop did not come to the front");
    std::this_thread::sleep_for(kSettle);
    std::string first = ScreenSignature();
    std::this_thread::sleep_for(kSettle);
    if (ScreenSignature() != first)
        return Report("error the desktop does not hold still");
    Report("reference " + first);
}

void WatchForDesktop() {
    std::string expected = Setting("VANTOR_PROBE_SCREEN");
    if (expected.empty())
        return DescribeDesktop();
    if (!LookUntil(
            [&] { return platform::test::TaskbarHidden() && ScreenSignature() == expected; }))
        return Report("error the screen never showed the desktop");
    ReportAt("desktop");
}

size_t CountFrom(const std::vector<std::string>& log, size_t from, const std::string& command) {
    size_t count = 0;
    for (size_t i = from; i < log.size(); ++i)
        count += log[i] == command;
    return count;
}

// Waits for the end of a poll cycle (its last query) after `from`; the
// index past it, or 0 when none came.
size_t AfterNextPoll(simphone::Phone& phone, size_t from) {
    if (!phone.WaitForCommand("AT+GMM", kLinkWaitMs, from))
        return 0;
    auto log = phone.Log();
    for (size_t i = from; i < log.size(); ++i)
        if (log[i] == "AT+GMM")
            return i + 1;
    return 0;
}

// Two whole poll cycles first, so that the connection's start-up is over;
// then the window, in which the probe itself only sleeps.
void MeasureIdleLink() {
    simphone::Phone& phone = platform::test::SimulatedPhone(Setting("VANTOR_PROBE_PHONE"));
    size_t mark = AfterNextPoll(phone, 0);
    if (mark)
        mark = AfterNextPoll(phone, mark);
    if (!mark)
        return Report("error the link did not come up");
    const DWORD window = DWORD(std::atol(Setting("VANTOR_PROBE_WINDOW_MS").c_str()));
    int64_t cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    DWORD start = GetTickCount();
    Sleep(window);
    cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    DWORD took = GetTickCount() - start;
    size_t polls = CountFrom(phone.Log(), mark, "AT+CSQ");
    Report("idle " + std::to_string(cpu) + " " + std::to_string(took) + " " +
           std::to_string(polls));
}

// On the launcher's thread, right after its tray icon was added.
void Play(HWND launcher) {
    ReportAt("tray");
    std::string play = Setting("VANTOR_PROBE_PLAY");
    if (play == "desktop") {
        PostMessageW(launcher, WM_COMMAND, kMenuShow, 0);
        std::thread(WatchForDesktop).detach();
    } else if (play == "idle" || play == "idle-desktop") {
        PostMessageW(launcher, WM_COMMAND, kMenuStart, 0);
        if (play == "idle-desktop")
            PostMessageW(launcher, WM_COMMAND, kMenuShow, 0);
        std::thread(MeasureIdleLink).detach();
    } else {
        Report("error unknown play '" + play + "'");
    }
}

__attribute__((constructor)) void StartProbe() {
    if (!Setting("VANTOR_PROBE_PLAY").empty())
        ReportAt("loaded");
}

} // namespace

// Stands in front of the platform's call, which it passes everything on to.
// The platform's name is a C++ one, so dlsym is given its mangled form.
BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
    using Call = BOOL (*)(DWORD, PNOTIFYICONDATAW);
    static const auto platformCall =
        reinterpret_cast<Call>(dlsym(RTLD_NEXT, "_Z16Shell_NotifyIconjP15NOTIFYICONDATAW"));
    static std::atomic<bool> played{false};
    BOOL done = platformCall ? platformCall(message, data) : FALSE;
    if (done && message == NIM_ADD && data && data->uID == kTrayId && !played.exchange(true) &&
        !Setting("VANTOR_PROBE_PLAY").empty())
        Play(data->hWnd);
    return done;
}
