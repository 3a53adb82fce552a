// The platform clock: milliseconds since the process started, sped up by
// VANTOR_TIME_SCALE (read at first use) or by the test interface. A change of
// speed rebases the clock, so it never jumps or runs backwards.
#include <sched.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "kernel/thread_control.h"
#include "kernel/waitable.h"
#include "platform/test/kernel.h"

namespace platform {
namespace {

using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

double ScaleFromEnvironment() {
    const char* text = std::getenv("VANTOR_TIME_SCALE");
    if (!text || !*text)
        return 1.0;
    char* end = nullptr;
    double scale = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(scale) || scale <= 0) {
        std::fprintf(stderr,
                     "vantor: VANTOR_TIME_SCALE=\"%s\" is not a positive number; the clock runs "
                     "at normal speed\n",
                     text);
        return 1.0;
    }
    return scale;
}

class Clock {
public:
    Clock() : realBase_(Steady::now()), wallStart_(Wall::now()) {}

    uint64_t NowMs() {
        std::lock_guard guard(lock_);
        return static_cast<uint64_t>(NowLocked());
    }
    double Scale() {
        std::lock_guard guard(lock_);
        ReadScaleOnce();
        return scale_;
    }
    void SetScale(double scale) {
        std::lock_guard guard(lock_);
        Rebase(scale);
    }
    Wall::time_point WallNow() { return wallStart_ + std::chrono::milliseconds(NowMs()); }

private:
    double NowLocked() {
        ReadScaleOnce();
        std::chrono::duration<double, std::milli> real = Steady::now() - realBase_;
        return platformBaseMs_ + real.count() * scale_;
    }
    // The time before the first use ran at normal speed.
    void ReadScaleOnce() {
        if (scaleRead_)
            return;
        scaleRead_ = true;
        Rebase(ScaleFromEnvironment());
    }
    void Rebase(double scale) {
        scaleRead_ = true;
        platformBaseMs_ = NowLocked();
        realBase_ = Steady::now();
        scale_ = scale;
    }

    std::mutex lock_;
    Steady::time_point realBase_;
    const Wall::time_point wallStart_;
    double platformBaseMs_ = 0;
    double scale_ = 1.0;
    bool scaleRead_ = false;
};

Clock& TheClock() {
    static Clock* clock = new Clock; // lives until the process ends
    return *clock;
}

// The process's start is when the library is loaded, not when the clock is first read.
[[maybe_unused]] const bool g_clockStarted = (TheClock(), true);

void FillSystemTime(const tm& parts, int milliseconds, SYSTEMTIME* time) {
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec);
    time->wMilliseconds = static_cast<WORD>(milliseconds);
}

void ReadWallTime(SYSTEMTIME* time, bool local) {
    if (!time)
        return;
    auto now = TheClock().WallNow();
    auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    time_t seconds = static_cast<time_t>(sinceEpoch.count() / 1000);
    int milliseconds = static_cast<int>(sinceEpoch.count() % 1000);
    tm parts{};
    if (local) {
        // localtime_r need not read TZ itself.
        [[maybe_unused]] static const bool zoneRead = (tzset(), true);
        localtime_r(&seconds, &parts);
    } else {
        gmtime_r(&seconds, &parts);
    }
    FillSystemTime(parts, milliseconds, time);
}

} // namespace

uint64_t NowMs() {
    return TheClock().NowMs();
}

double TimeScale() {
    return TheClock().Scale();
}

std::chrono::nanoseconds RealDuration(uint64_t platformMs) {
    double nanoseconds = static_cast<double>(platformMs) * 1e6 / TimeScale();
    constexpr double limit = 1e18; // some 30 years: beyond any wait's real need
    return std::chrono::nanoseconds(static_cast<int64_t>(std::min(nanoseconds, limit)));
}

namespace test {

void SetTimeScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0)
        return;
    TheClock().SetScale(scale);
    SignalAllThreads(); // waits recompute their real time-out at the new speed
}

} // namespace test
} // namespace platform

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        platform::InterruptionPoint();
        sched_yield();
        return;
    }
    platform::WaitObjects({}, false, nullptr, 0, milliseconds, false);
}

DWORD GetTickCount() {
    return static_cast<DWORD>(platform::NowMs());
}

void GetLocalTime(LPSYSTEMTIME time) {
    platform::ReadWallTime(time, true);
}

void GetSystemTime(LPSYSTEMTIME time) {
    platform::ReadWallTime(time, false);
}

// Linux has no idle timer that would switch a handheld off; the desktop's own
// screen saver is not the program's to hold off.
void SystemIdleTimerReset() {
}
