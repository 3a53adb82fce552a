#include "shell/taskbar.h"

#include <mutex>

#include "gdi/font.h"
#include "platform/intl.h"
#include "platform/user.h"
#include "shell/canvas.h"
#include "shell/led_indicator.h"
#include "shell/notifications.h"
#include "shell/repainter.h"
#include "shell/tray_icons.h"
#include "user/compositor.h"
#include "user/state.h"

namespace platform::shell {
namespace {

constexpr int kOverlayKey = 2;
constexpr int kWidth = kTaskbarRect.right - kTaskbarRect.left;
constexpr int kHeight = kTaskbarRect.bottom - kTaskbarRect.top;
constexpr int kIconSize = 16;
constexpr int kSlotWidth = 22;
constexpr size_t kMaxSlots = 7; // leaves room for the title and the clock
constexpr int kTitleLeft = 18;  // right of the LED indicator
constexpr int kClockWidth = 40;
constexpr int kTitleHeight = 13;
constexpr int kClockHeight = 12;
constexpr COLORREF kTop = RGB(52, 104, 178);
constexpr COLORREF kBottom = RGB(18, 54, 118);
constexpr COLORREF kText = RGB(255, 255, 255);
constexpr const char16_t* kHomeTitle = u"Oggi";

struct Slot {
    RECT rect; // on the screen
    bool tray; // a tray icon, else a notification's
    TrayIcon trayIcon;
    NotificationIcon notification;
};

struct Taskbar {
    Repainter repainter;
    std::mutex lock; // guards the fields below
    std::vector<Slot> slots;
    std::u16string title;
    bool pressing = false;
    bool pressedTray = false;
    TrayIcon pressed;
};

Taskbar& TheTaskbar() {
    static auto* taskbar = new Taskbar;
    return *taskbar;
}

std::u16string FrontTitle() {
    std::lock_guard guard(user::Shared().lock);
    user::Window* window = user::FindLocked(user::Shared().active);
    if (window && user::VisibleLocked(*window) && !window->text.empty())
        return window->text;
    return TranslateTextW(kHomeTitle);
}

std::u16string Clock() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char16_t text[6] = {char16_t(u'0' + now.wHour / 10),   char16_t(u'0' + now.wHour % 10),   u':',
                        char16_t(u'0' + now.wMinute / 10), char16_t(u'0' + now.wMinute % 10), 0};
    return text;
}

void Background(Canvas& canvas) {
    for (int y = 0; y < kHeight; ++y) {
        auto mix = [y](int a, int b) { return a + (b - a) * y / (kHeight - 1); };
        canvas.Fill(RECT{0, y, kWidth, y + 1}, RGB(mix(GetRValue(kTop), GetRValue(kBottom)),
                                                   mix(GetGValue(kTop), GetGValue(kBottom)),
                                                   mix(GetBValue(kTop), GetBValue(kBottom))));
    }
    canvas.Fill(RECT{0, 0, kWidth, 1}, RGB(110, 150, 210));
    canvas.Fill(RECT{0, kHeight - 1, kWidth, kHeight}, RGB(8, 24, 60));
}

// The icons at the right end: the notifications', then the tray's.
std::vector<Slot> Layout(const std::vector<TrayIcon>& tray,
                         const std::vector<NotificationIcon>& notifications) {
    std::vector<Slot> slots;
    for (const auto& notification : notifications)
        if (notification.icon)
            slots.push_back(Slot{{}, false, {}, notification});
    for (const auto& icon : tray)
        if (icon.icon)
            slots.push_back(Slot{{}, true, icon, {}});
    if (slots.size() > kMaxSlots) // the oldest notifications give way first
        slots.erase(slots.begin(), slots.end() - kMaxSlots);
    int left = kWidth - 2 - kSlotWidth * static_cast<int>(slots.size());
    for (Slot& slot : slots) {
        slot.rect = RECT{left, 0, left + kSlotWidth, kHeight};
        left += kSlotWidth;
    }
    return slots;
}

std::shared_ptr<gdi::Surface> Draw(const std::vector<Slot>& slots, const std::u16string& title) {
    Canvas canvas(kWidth, kHeight);
    if (!canvas.Valid())
        return nullptr;
    Background(canvas);
    int iconsLeft = slots.empty() ? kWidth - 4 : slots.front().rect.left;
    RECT clock{iconsLeft - kClockWidth, 0, iconsLeft - 2, kHeight};
    // At the start the fonts may be starting still: the bar shows its icons
    // at once, and the home screen's clock thread draws it again with its
    // texts as soon as they can be drawn.
    if (gdi::FontsReady()) {
        canvas.Text(Clock(), clock, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, kText, kClockHeight,
                    false);
        canvas.Text(title, RECT{kTitleLeft, 0, clock.left - 4, kHeight},
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, kText, kTitleHeight,
                    true);
    }
    for (const Slot& slot : slots) {
        HICON icon =
            static_cast<HICON>(slot.tray ? slot.trayIcon.icon.get() : slot.notification.icon.get());
        canvas.Icon(icon, slot.rect.left + (kSlotWidth - kIconSize) / 2, (kHeight - kIconSize) / 2,
                    kIconSize);
    }
    return canvas.Surface();
}

void Repaint() {
    auto slots = Layout(TrayIcons::Instance().List(), Notifications::Instance().Icons());
    std::u16string title = FrontTitle();
    auto picture = Draw(slots, title);
    {
        Taskbar& taskbar = TheTaskbar();
        std::lock_guard guard(taskbar.lock);
        taskbar.slots = slots;
        taskbar.title = title;
    }
    if (picture)
        user::SetOverlay(kOverlayKey, kTaskbarRect, picture, user::OverlayBand::Taskbar);
    PlaceLedIndicator();
}

bool Inside(const RECT& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

void PostCallback(const TrayIcon& icon, UINT mouse) {
    if (icon.callbackMessage)
        PostMessageW(icon.hwnd, icon.callbackMessage, icon.id, mouse);
}

} // namespace

void StartTaskbar() {
    user::SetFrontWatcher(&RefreshTaskbar);
}

void RefreshTaskbar() {
    TheTaskbar().repainter.Request(&Repaint);
}

bool TaskbarShowingNow() {
    std::lock_guard guard(user::Shared().lock);
    return !user::TaskbarHiddenLocked();
}

// F10 opens the newest tray icon's menu from the keyboard, as a tap on the
// icon would.
bool TaskbarTakeKey(const host::InputEvent& event) {
    if (event.key != VK_F10)
        return false;
    if (event.kind != host::InputKind::KeyDown || event.repeat)
        return true;
    std::vector<TrayIcon> icons = TrayIcons::Instance().List();
    if (icons.empty())
        return true;
    PostCallback(icons.back(), WM_LBUTTONDOWN);
    PostCallback(icons.back(), WM_LBUTTONUP);
    return true;
}

bool TaskbarTakeStylus(const host::InputEvent& event) {
    Taskbar& taskbar = TheTaskbar();
    if (event.kind == host::InputKind::StylusDown) {
        if (!Inside(kTaskbarRect, event.x, event.y) || !TaskbarShowingNow())
            return false;
        Slot hit{};
        bool found = false;
        {
            std::lock_guard guard(taskbar.lock);
            for (const Slot& slot : taskbar.slots)
                if (Inside(slot.rect, event.x, event.y)) {
                    hit = slot;
                    found = true;
                }
            taskbar.pressing = true;
            taskbar.pressedTray = found && hit.tray;
            taskbar.pressed = hit.trayIcon;
        }
        if (found && hit.tray)
            PostCallback(hit.trayIcon, WM_LBUTTONDOWN);
        else if (found)
            Notifications::Instance().ToggleShowing(hit.notification.clsid, hit.notification.id);
        return true;
    }
    TrayIcon released;
    {
        std::lock_guard guard(taskbar.lock);
        if (!taskbar.pressing)
            return false;
        if (event.kind != host::InputKind::StylusUp)
            return true;
        taskbar.pressing = false;
        if (!taskbar.pressedTray)
            return true;
        released = taskbar.pressed;
    }
    PostCallback(released, WM_LBUTTONUP);
    return true;
}

std::vector<test::TrayIconInfo> TaskbarTrayIcons() {
    RefreshTaskbar();
    Taskbar& taskbar = TheTaskbar();
    std::lock_guard guard(taskbar.lock);
    std::vector<test::TrayIconInfo> icons;
    for (const Slot& slot : taskbar.slots)
        if (slot.tray)
            icons.push_back(test::TrayIconInfo{slot.trayIcon.hwnd, slot.trayIcon.id,
                                               slot.trayIcon.callbackMessage, slot.trayIcon.tip,
                                               slot.rect, slot.trayIcon.given});
    return icons;
}

RECT TaskbarNotificationIcon(const CLSID& clsid, DWORD id) {
    Taskbar& taskbar = TheTaskbar();
    std::lock_guard guard(taskbar.lock);
    for (const Slot& slot : taskbar.slots)
        if (!slot.tray && slot.notification.id == id && SameClsid(slot.notification.clsid, clsid))
            return slot.rect;
    return RECT{};
}

std::u16string TaskbarTitleNow() {
    RefreshTaskbar();
    Taskbar& taskbar = TheTaskbar();
    std::lock_guard guard(taskbar.lock);
    return taskbar.title;
}

} // namespace platform::shell

namespace platform::test {

RECT TaskbarRect() {
    return shell::kTaskbarRect;
}
bool TaskbarShowing() {
    return shell::TaskbarShowingNow();
}
std::u16string TaskbarTitle() {
    return shell::TaskbarTitleNow();
}
std::vector<TrayIconInfo> TrayIcons() {
    return shell::TaskbarTrayIcons();
}

} // namespace platform::test
