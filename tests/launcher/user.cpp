#include "user.h"

#include <algorithm>

#include <platform/kernel.h>
#include <platform/test/host.h>
#include <platform/test/user.h>
#include <platform/user.h>

#include "Launcher.h"

namespace test = platform::test;

namespace {

constexpr DWORD kStep = 100;
// A person's pace between two taps; what a tap brings about is waited
// for on its own.
constexpr DWORD kAfterTap = 150;
// The top bar's close button, on the desktop's top strip.
constexpr int kCloseX = 230, kCloseY = 10;
// The desktop's button that opens the application menu.
constexpr int kMenuButtonX = 120, kMenuButtonY = 300;
// On the application menu (a component window at y 23): the right half
// steps to the next screen, the middle opens the one it shows.
constexpr int kMenuNextX = 200, kMenuNextY = 23 + 50;
constexpr int kMenuOpenX = 115, kMenuOpenY = 23 + 150;
// More steps than there are application screens.
constexpr int kMaxMenuSteps = 20;

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

bool User::WaitFor(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        DismissMessageBoxes();
        if (done())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(kStep);
    }
}

void User::DismissMessageBoxes() {
    for (const test::MessageBoxInfo& box : test::MessageBoxes()) {
        m_boxes.push_back(box.caption + u": " + box.text);
        test::DismissMessageBox(box.id);
    }
}

std::optional<test::TrayIconInfo> User::LauncherTrayIcon() {
    for (const test::TrayIconInfo& icon : test::TrayIcons())
        if (icon.id == launcher::kTrayId)
            return icon;
    return std::nullopt;
}

// The first tap closes the application screen that shows, the next the
// desktop.
bool User::RevealTray() {
    for (int taps = 0; taps < 4 && !test::TaskbarShowing(); ++taps) {
        Tap(kCloseX, kCloseY);
        WaitFor([] { return test::TaskbarShowing(); }, 5000);
    }
    return test::TaskbarShowing();
}

bool User::Choose(const std::u16string& item, DWORD closeWithinMs) {
    if (!RevealTray())
        return false;
    auto icon = LauncherTrayIcon();
    if (!icon)
        return false;
    TapCentre(icon->rect);
    test::MenuInfo menu{};
    if (!WaitFor([&] { return test::ShowingMenu(&menu); }))
        return false;
    auto at = std::find(menu.texts.begin(), menu.texts.end(), item);
    if (at == menu.texts.end())
        return false;
    m_lastChoice = std::chrono::steady_clock::now();
    TapCentre(menu.items[size_t(at - menu.texts.begin())]);
    return WaitFor([] { return !test::ShowingMenu(nullptr); }, closeWithinMs);
}

bool User::CloseMenu() {
    test::MenuInfo menu{};
    if (!test::ShowingMenu(&menu))
        return true;
    Tap(menu.rect.left > 10 ? 5 : 235, menu.rect.top > 10 ? 5 : 315);
    return WaitFor([] { return !test::ShowingMenu(nullptr); });
}

bool User::Showing(const std::u16string& title) {
    HWND window = test::FindWindowTitled(title);
    return window && IsWindowVisible(window);
}

bool User::OpenScreen(const std::u16string& title) {
    for (int steps = 0; steps < kMaxMenuSteps && !Showing(title); ++steps)
        if (!StepMenuAndOpen())
            return false;
    return Showing(title);
}

// One step on from the screen the menu showed last, then open.
bool User::StepMenuAndOpen() {
    if (!Showing(u"Menu"))
        Tap(kMenuButtonX, kMenuButtonY);
    if (!WaitFor([] { return Showing(u"Menu"); }))
        return false;
    Tap(kMenuNextX, kMenuNextY);
    Tap(kMenuOpenX, kMenuOpenY);
    return WaitFor([] { return !Showing(u"Menu"); });
}

// A bubble shows once it is laid out on the screen.
std::optional<test::BubbleInfo> User::BubbleWith(const std::u16string& label) {
    for (const test::BubbleInfo& bubble : test::Bubbles()) {
        if (!bubble.showing || Empty(bubble.rect))
            continue;
        for (const test::BubbleButtonInfo& button : bubble.buttons)
            if (button.label == label && !Empty(button.rect))
                return bubble;
    }
    return std::nullopt;
}

bool User::TapBubbleButton(const std::u16string& label) {
    auto bubble = BubbleWith(label);
    if (!bubble)
        return false;
    for (const test::BubbleButtonInfo& button : bubble->buttons)
        if (button.label == label)
            TapCentre(button.rect);
    return true;
}

void User::Tap(int x, int y) {
    test::Tap(x, y);
    Sleep(kAfterTap);
}

void User::TapCentre(const RECT& r) {
    Tap(int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
}
