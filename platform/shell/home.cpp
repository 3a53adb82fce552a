// The home screen: what shows where no window covers the screen. The date
// and the time, redrawn when the minute changes while the home screen shows;
// the same clock keeps the taskbar's time.
#include <mutex>
#include <thread>
#include <utility>

#include "gdi/font.h"
#include "host/host.h"
#include "kernel/internal.h"
#include "platform/intl.h"
#include "platform/user.h"
#include "shell/canvas.h"
#include "shell/home.h"
#include "shell/taskbar.h"
#include "user/compositor.h"
#include "user/state.h"

namespace platform::shell {
namespace {

constexpr const char16_t* kDays[] = {u"domenica", u"lunedì",  u"martedì", u"mercoledì",
                                     u"giovedì",  u"venerdì", u"sabato"};
constexpr const char16_t* kMonths[] = {u"gennaio",   u"febbraio", u"marzo",    u"aprile",
                                       u"maggio",    u"giugno",   u"luglio",   u"agosto",
                                       u"settembre", u"ottobre",  u"novembre", u"dicembre"};

struct Home {
    std::mutex lock;
    std::shared_ptr<gdi::Surface> picture; // replaced whole, never drawn on once shown
    int minute = -1;                       // the minute it shows
    DWORD clockThread = 0;
};

Home& TheHome() {
    static Home* home = new Home;
    return *home;
}

std::u16string Number(int value, int digits) {
    std::u16string text;
    for (int i = 0; i < digits || value; ++i, value /= 10)
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
    return text;
}

std::shared_ptr<gdi::Surface> Paint(const SYSTEMTIME& now) {
    Canvas canvas(host::kScreenWidth, host::kScreenHeight);
    if (!canvas.Valid())
        return nullptr;
    for (int y = 0; y < host::kScreenHeight; y += 2) {
        int shade = 40 + y * 50 / host::kScreenHeight;
        canvas.Fill(RECT{0, y, host::kScreenWidth, y + 2}, RGB(shade / 2, shade, shade + 60));
    }
    std::u16string time = Number(now.wHour, 2) + u":" + Number(now.wMinute, 2);
    canvas.Text(time, RECT{0, 100, host::kScreenWidth, 160}, DT_CENTER | DT_SINGLELINE,
                RGB(255, 255, 255), 48, true);
    std::u16string date =
        std::u16string(TranslateTextW(kDays[now.wDayOfWeek % 7])) + u" " + Number(now.wDay, 1) +
        u" " + TranslateTextW(kMonths[(now.wMonth + 11) % 12]) + u" " + Number(now.wYear, 4);
    canvas.Text(date, RECT{0, 168, host::kScreenWidth, 190}, DT_CENTER | DT_SINGLELINE,
                RGB(220, 230, 255), 14, false);
    return canvas.Surface();
}

int MinuteOf(const SYSTEMTIME& time) {
    return time.wDay * 1440 + time.wHour * 60 + time.wMinute;
}

// Redraws the picture when the minute changed; true when it did.
bool Refresh() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    Home& home = TheHome();
    {
        std::lock_guard guard(home.lock);
        if (home.minute == MinuteOf(now) && home.picture)
            return false;
    }
    auto picture = Paint(now);
    std::lock_guard guard(home.lock);
    home.picture = picture;
    home.minute = MinuteOf(now);
    return true;
}

void PaintBackground(gdi::Surface& screen, const RECT& area) {
    std::shared_ptr<gdi::Surface> picture;
    {
        Home& home = TheHome();
        std::lock_guard guard(home.lock);
        picture = home.picture;
    }
    if (picture)
        gdi::BlitSurface(*picture, area, screen, POINT{area.left, area.top});
    else
        gdi::FillSurface(screen, area, RGB(20, 40, 100));
}

DWORD MsToNextMinute() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return static_cast<DWORD>((60 - now.wSecond) * 1000 - now.wMilliseconds);
}

void ShowFresh() {
    {
        std::lock_guard guard(user::Shared().lock);
        user::MarkScreenDirtyLocked(RECT{0, 0, host::kScreenWidth, host::kScreenHeight});
    }
    user::ComposeScreen();
}

// Draws the first home screen and taskbar, then wakes at each new minute
// for the taskbar's clock, and redraws the home screen then if it shows (or
// when it comes into view). The first pictures are drawn here, not on the
// thread that starts the shell, because their text waits for the fonts'
// start: the program's start goes on meanwhile.
void RunClock() {
    gdi::WaitForFonts();
    SYSTEMTIME started{};
    GetLocalTime(&started);
    int minute = MinuteOf(started);
    RefreshTaskbar();
    if (Refresh() && user::BackgroundShowing())
        ShowFresh();
    for (;;) {
        WaitAny(nullptr, 0, nullptr, 0, MsToNextMinute(), true);
        SYSTEMTIME now{};
        GetLocalTime(&now);
        if (std::exchange(minute, MinuteOf(now)) != MinuteOf(now))
            RefreshTaskbar();
        if (user::BackgroundShowing() && Refresh())
            ShowFresh();
    }
}

void WakeClock() {
    Home& home = TheHome();
    std::lock_guard guard(home.lock);
    if (home.clockThread)
        WakeThread(home.clockThread);
}

} // namespace

void StartHome() {
    user::SetBackgroundPainter(&PaintBackground, &WakeClock);
    std::thread([] {
        {
            Home& home = TheHome();
            std::lock_guard guard(home.lock);
            home.clockThread = GetCurrentThreadId();
        }
        RunClock();
    }).detach();
}

} // namespace platform::shell
