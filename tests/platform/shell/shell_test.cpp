// The taskbar with its tray icons, the notification bubbles and the LED
// indicator, driven through the handheld API and injected taps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/test/host.h"
#include "platform/test/kernel.h"
#include "platform/test/shell.h"
#include "platform/test/user.h"
#include "scene.h"
#include "shell/led_indicator.h"

namespace {

constexpr COLORREF kBubbleBody = RGB(250, 250, 244);
constexpr COLORREF kWindowColour = RGB(200, 0, 200);
constexpr CLSID kClassA{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kClassB{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};

const char16_t kCallHtml[] =
    u"<html><body>Il telefono sta squillando!<br>Numero: <h1><b>0123456</b></h1><br>Nome: "
    u"<h1><b>Mario Rossi</b></h1><br><input type=button name='cmd:10' value='Nascondi'>"
    u"<input type=button name='cmd:11' value='Rispondi'><input type=button name='cmd:12' "
    u"value='Rifiuta'></body></html>";

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Received> g_received;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message >= WM_USER)
        g_received.push_back(Received{hwnd, message, wParam, lParam});
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        HBRUSH brush = CreateSolidBrush(kWindowColour);
        RECT all{0, 0, 240, 320};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

POINT Centre(const RECT& rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void TapAt(const RECT& rect) {
    POINT at = Centre(rect);
    platform::test::Tap(at.x, at.y);
    Pump();
}

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) < 12 &&
           std::abs(GetGValue(a) - GetGValue(b)) < 12 && std::abs(GetBValue(a) - GetBValue(b)) < 12;
}

COLORREF At(POINT point) {
    return platform::test::ScreenPixel(point.x, point.y);
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        platform::test::SetTimeScale(20);
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = u"ShellTestWindow";
        RegisterClassW(&wc);
        owner_ = Make(0);
        g_received.clear();
    }
    void TearDown() override {
        for (HWND hwnd : windows_)
            DestroyWindow(hwnd);
        Pump();
        platform::test::SetTimeScale(1);
    }

    HWND Make(DWORD style) {
        HWND hwnd = CreateWindowExW(0, u"ShellTestWindow", u"Prova", style, 0, 0, 240, 320, nullptr,
                                    nullptr, nullptr, nullptr);
        windows_.push_back(hwnd);
        Pump();
        return hwnd;
    }

    SHNOTIFICATIONDATA Bubble(const CLSID& clsid, DWORD id, const char16_t* html,
                              const char16_t* title) {
        SHNOTIFICATIONDATA data{};
        data.cbStruct = 56;
        data.dwID = id;
        data.npPriority = SHNP_INFORM;
        data.clsid = clsid;
        data.hwndSink = owner_;
        data.pszHTML = html;
        data.pszTitle = title;
        return data;
    }

    HWND owner_ = nullptr;
    std::vector<HWND> windows_;
};

TEST_F(Shell, TrayIconAddModifyTapDelete) {
    HICON green = scene::MakeIcon(RGB(0, 200, 0));
    HICON red = scene::MakeIcon(RGB(220, 0, 0));
    NOTIFYICONDATAW data{152, owner_, 7, NIF_MESSAGE | NIF_ICON | NIF_TIP, WM_USER + 5, green, {}};
    std::u16string tip = u"Prova";
    std::copy(tip.begin(), tip.end(), data.szTip);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data)); // the same name twice
    DestroyIcon(green);                             // the tray keeps its own copy

    auto icons = platform::test::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].id, 7u);
    EXPECT_EQ(icons[0].tip, u"Prova");
    EXPECT_EQ(icons[0].icon, green) << "the handle the program gave";
    RECT taskbar = platform::test::TaskbarRect();
    EXPECT_GE(icons[0].rect.top, taskbar.top);
    EXPECT_LE(icons[0].rect.bottom, taskbar.bottom);
    EXPECT_GT(icons[0].rect.left, 200); // at the right end
    platform::test::SaveScreenshot("shell_tray_1_added.png");
    EXPECT_TRUE(
        Near(At(Centre(icons[0].rect)), RGB(0, 200, 0)) ||
        Near(At(POINT{Centre(icons[0].rect).x - 4, Centre(icons[0].rect).y}), RGB(0, 200, 0)));

    NOTIFYICONDATAW modify{152, owner_, 7, NIF_ICON, 0, red, {}};
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &modify));
    icons = platform::test::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].callbackMessage, WM_USER + 5u); // untouched without NIF_MESSAGE
    EXPECT_EQ(icons[0].icon, red);
    POINT left{Centre(icons[0].rect).x - 4, Centre(icons[0].rect).y};
    EXPECT_TRUE(Near(At(left), RGB(220, 0, 0)));
    platform::test::SaveScreenshot("shell_tray_2_modified.png");

    TapAt(icons[0].rect);
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, WM_USER + 5u);
    EXPECT_EQ(g_received[0].wParam, 7u);
    EXPECT_EQ(g_received[0].lParam, WM_LBUTTONDOWN);
    EXPECT_EQ(g_received[1].lParam, WM_LBUTTONUP);

    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &modify));
    EXPECT_TRUE(platform::test::TrayIcons().empty());
    EXPECT_FALSE(Near(At(left), RGB(220, 0, 0)));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &modify));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &modify));
    g_received.clear();
    TapAt(icons[0].rect);
    EXPECT_TRUE(g_received.empty());
    DestroyIcon(red);
}

TEST_F(Shell, TrayIconsOfADestroyedWindowLeaveTheTray) {
    HICON icon = scene::MakeIcon(RGB(0, 0, 200));
    HWND other = Make(0);
    NOTIFYICONDATAW data{152, other, 1, NIF_ICON, 0, icon, {}};
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    data.hWnd = owner_;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    EXPECT_EQ(platform::test::TrayIcons().size(), 2u);
    DestroyWindow(other);
    auto icons = platform::test::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].hwnd, owner_);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
    data.hWnd = reinterpret_cast<HWND>(0x1234);
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
    DestroyIcon(icon);
}

TEST_F(Shell, CallBubbleButtonsSendTheirCommandsToTheSink) {
    SHNOTIFICATIONDATA data = Bubble(kClassA, 10001, kCallHtml, u"Vantor");
    ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
    platform::test::SaveScreenshot("shell_bubble_call.png");
    auto bubbles = platform::test::Bubbles();
    ASSERT_EQ(bubbles.size(), 1u);
    const auto& bubble = bubbles[0];
    EXPECT_TRUE(bubble.showing);
    EXPECT_EQ(bubble.title, u"Vantor");
    EXPECT_EQ(bubble.text, u"Il telefono sta squillando!\nNumero:\n0123456\nNome:\nMario Rossi");
    ASSERT_EQ(bubble.buttons.size(), 3u);
    const std::pair<UINT, std::u16string> expected[] = {
        {10, u"Nascondi"}, {11, u"Rispondi"}, {12, u"Rifiuta"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bubble.buttons[i].command, expected[i].first);
        EXPECT_EQ(bubble.buttons[i].label, expected[i].second);
        // In a row, inside the bubble.
        EXPECT_EQ(bubble.buttons[i].rect.top, bubble.buttons[0].rect.top);
        EXPECT_GE(bubble.buttons[i].rect.left, bubble.rect.left);
        EXPECT_LE(bubble.buttons[i].rect.bottom, bubble.rect.bottom);
    }
    EXPECT_TRUE(
        Near(At(POINT{bubble.rect.left + 20, bubble.buttons[0].rect.top - 4}), kBubbleBody));

    for (size_t i = 0; i < 3; ++i)
        TapAt(bubble.buttons[i].rect);
    ASSERT_EQ(g_received.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_received[i].hwnd, owner_);
        EXPECT_EQ(g_received[i].message, static_cast<UINT>(WM_COMMAND));
        EXPECT_EQ(LOWORD(g_received[i].wParam), expected[i].first);
    }
    // A press that slides off its button sends nothing; a tap on the text neither.
    POINT on = Centre(bubble.buttons[1].rect);
    platform::test::StylusDown(on.x, on.y);
    platform::test::StylusMove(on.x, bubble.rect.top + 30);
    platform::test::StylusUp(on.x, bubble.rect.top + 30);
    platform::test::Tap(bubble.rect.left + 30, bubble.rect.top + 40);
    Pump();
    EXPECT_EQ(g_received.size(), 3u);
    EXPECT_EQ(platform::test::Bubbles().size(), 1u); // it stays until removed

    ASSERT_EQ(SHNotificationRemove(&kClassA, 10001), ERROR_SUCCESS);
    EXPECT_TRUE(platform::test::Bubbles().empty());
    EXPECT_FALSE(
        Near(At(POINT{bubble.rect.left + 20, bubble.buttons[0].rect.top - 4}), kBubbleBody));
    TapAt(bubble.buttons[1].rect);
    EXPECT_EQ(g_received.size(), 3u);
}

// Tab and the arrows walk the bubble's buttons with a visible ring, Enter
// presses the one in focus, Escape hides the bubble without a command.
TEST_F(Shell, TheKeyboardWalksTheBubblesButtons) {
    SHNOTIFICATIONDATA data = Bubble(kClassA, 10002, kCallHtml, u"Vantor");
    ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
    auto bubble = platform::test::Bubbles().at(0);
    ASSERT_EQ(bubble.buttons.size(), 3u);
    auto ringed = [&](size_t button) {
        const RECT& rect = bubble.buttons[button].rect;
        return !Near(At(POINT{(rect.left + rect.right) / 2, rect.top + 1}), RGB(226, 233, 245)) &&
               Near(At(POINT{(rect.left + rect.right) / 2, rect.top + 1}), RGB(40, 90, 170));
    };
    EXPECT_FALSE(ringed(0) || ringed(1) || ringed(2)) << "no focus before a key";
    struct {
        UINT key;
        size_t focused;
    } walk[] = {{VK_TAB, 0}, {VK_TAB, 1}, {VK_RIGHT, 2}, {VK_TAB, 0}, {VK_LEFT, 2}, {VK_UP, 1}};
    for (const auto& step : walk) {
        platform::test::Key(step.key);
        Pump();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(ringed(i), i == step.focused) << "after key " << step.key << ", button " << i;
    }
    platform::test::SaveScreenshot("shell_bubble_keyboard.png");
    EXPECT_TRUE(g_received.empty());
    platform::test::Key(VK_RETURN);
    Pump();
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(LOWORD(g_received[0].wParam), 11) << "the focused button's command";
    platform::test::Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(platform::test::Bubbles().at(0).showing);
    EXPECT_EQ(g_received.size(), 1u) << "Escape answers nothing";
    ASSERT_EQ(SHNotificationRemove(&kClassA, 10002), ERROR_SUCCESS);
}

// F10 sends the newest tray icon what a tap on it sends: its owner opens
// its menu.
TEST_F(Shell, F10SendsTheTrayIconsTap) {
    NOTIFYICONDATAW data{
        152, owner_, 9, NIF_MESSAGE | NIF_ICON, WM_USER + 9, scene::MakeIcon(RGB(0, 200, 0)), {}};
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    platform::test::Key(VK_F10);
    Pump();
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, UINT(WM_USER + 9));
    EXPECT_EQ(g_received[0].lParam, LPARAM(WM_LBUTTONDOWN));
    EXPECT_EQ(g_received[1].lParam, LPARAM(WM_LBUTTONUP));
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
}

TEST_F(Shell, EscapedMarkupShowsAsTextAndAddsNoButton) {
    const char16_t html[] = u"Nome: &lt;input type=button name='cmd:11' value='Rispondi'&gt;";
    SHNOTIFICATIONDATA data = Bubble(kClassA, 1, html, u"Vantor");
    ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
    auto bubbles = platform::test::Bubbles();
    ASSERT_EQ(bubbles.size(), 1u);
    EXPECT_EQ(bubbles[0].text, u"Nome: <input type=button name='cmd:11' value='Rispondi'>");
    EXPECT_TRUE(bubbles[0].buttons.empty());
    platform::test::SaveScreenshot("shell_bubble_escaped.png");
    TapAt(bubbles[0].rect);
    EXPECT_TRUE(g_received.empty());
    EXPECT_EQ(SHNotificationRemove(&kClassA, 1), ERROR_SUCCESS);
}

TEST_F(Shell, UpdateTakesOnlyTheMaskedFieldsAndRemoveGoesByName) {
    SHNOTIFICATIONDATA first = Bubble(kClassA, 1, u"primo", u"Uno");
    SHNOTIFICATIONDATA second = Bubble(kClassA, 2, u"secondo", u"Due");
    SHNOTIFICATIONDATA other = Bubble(kClassB, 1, u"altro", u"Altro");
    ASSERT_EQ(SHNotificationAdd(&first), ERROR_SUCCESS);
    ASSERT_EQ(SHNotificationAdd(&second), ERROR_SUCCESS);
    ASSERT_EQ(SHNotificationAdd(&other), ERROR_SUCCESS);
    EXPECT_EQ(SHNotificationAdd(&first), ERROR_ALREADY_EXISTS);

    SHNOTIFICATIONDATA change = Bubble(kClassA, 1, u"nuovo <b>testo</b>", u"Titolo nuovo");
    ASSERT_EQ(SHNotificationUpdate(SHNUM_TITLE, &change), ERROR_SUCCESS);
    auto bubbles = platform::test::Bubbles();
    ASSERT_EQ(bubbles.size(), 3u);
    EXPECT_EQ(bubbles[0].title, u"Titolo nuovo");
    EXPECT_EQ(bubbles[0].text, u"primo"); // SHNUM_HTML was not in the mask
    ASSERT_EQ(SHNotificationUpdate(SHNUM_HTML, &change), ERROR_SUCCESS);
    bubbles = platform::test::Bubbles();
    EXPECT_EQ(bubbles[0].text, u"nuovo testo");
    EXPECT_EQ(bubbles[1].text, u"secondo");
    EXPECT_EQ(bubbles[2].text, u"altro");

    change.npPriority = SHNP_ICONIC;
    ASSERT_EQ(SHNotificationUpdate(SHNUM_PRIORITY, &change), ERROR_SUCCESS);
    EXPECT_FALSE(platform::test::Bubbles()[0].showing);

    change.dwID = 99;
    EXPECT_EQ(SHNotificationUpdate(SHNUM_HTML, &change), ERROR_NOT_FOUND);
    EXPECT_EQ(SHNotificationUpdate(SHNUM_HTML, nullptr), ERROR_INVALID_PARAMETER);

    ASSERT_EQ(SHNotificationRemove(&kClassA, 1), ERROR_SUCCESS);
    EXPECT_EQ(SHNotificationRemove(&kClassA, 1), ERROR_NOT_FOUND);
    bubbles = platform::test::Bubbles();
    ASSERT_EQ(bubbles.size(), 2u);
    EXPECT_EQ(bubbles[0].id, 2u);
    EXPECT_EQ(bubbles[1].text, u"altro"); // same identifier, other class: still up
    EXPECT_EQ(SHNotificationRemove(&kClassA, 2), ERROR_SUCCESS);
    EXPECT_EQ(SHNotificationRemove(&kClassB, 1), ERROR_SUCCESS);
    EXPECT_TRUE(platform::test::Bubbles().empty());
}

TEST_F(Shell, ABubbleIconInTheTaskbarShowsAndHidesItsBubble) {
    HICON icon = scene::MakeIcon(RGB(230, 120, 20));
    SHNOTIFICATIONDATA data = Bubble(kClassA, 5, u"testo", u"Vantor");
    data.hicon = icon;
    data.grfFlags = SHNF_STRAIGHTTOTRAY;
    ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
    auto bubble = platform::test::Bubbles().at(0);
    EXPECT_FALSE(bubble.showing);
    ASSERT_GT(bubble.trayIcon.right, bubble.trayIcon.left);
    TapAt(bubble.trayIcon);
    bubble = platform::test::Bubbles().at(0);
    EXPECT_TRUE(bubble.showing);
    EXPECT_TRUE(Near(At(POINT{bubble.rect.left + 20, bubble.rect.bottom - 6}), kBubbleBody));
    TapAt(bubble.trayIcon);
    EXPECT_FALSE(platform::test::Bubbles().at(0).showing);
    EXPECT_EQ(SHNotificationRemove(&kClassA, 5), ERROR_SUCCESS);
    DestroyIcon(icon);
}

TEST_F(Shell, FullScreenWindowHidesOnlyTheTaskbar) {
    HWND full = Make(WS_VISIBLE);
    ASSERT_TRUE(SetForegroundWindow(full));
    EXPECT_TRUE(platform::test::TaskbarShowing());
    EXPECT_EQ(platform::test::TaskbarTitle(), u"Prova");
    POINT inTaskbar{120, 3};
    EXPECT_FALSE(Near(At(inTaskbar), kWindowColour)); // the taskbar is over a plain window
    platform::test::SaveScreenshot("shell_taskbar_over_window.png");

    ASSERT_TRUE(SHFullScreen(full, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON));
    EXPECT_FALSE(platform::test::TaskbarShowing());
    EXPECT_TRUE(Near(At(inTaskbar), kWindowColour));

    // Bubbles and the LED indicator still show above it.
    SHNOTIFICATIONDATA data = Bubble(kClassA, 10001, kCallHtml, u"Vantor");
    ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
    ShellSetLedIndicator(0, true);
    EXPECT_TRUE(platform::test::LedIndicatorOn(0));
    platform::test::SaveScreenshot("shell_full_screen_bubble.png");
    auto bubble = platform::test::Bubbles().at(0);
    EXPECT_TRUE(
        Near(At(POINT{bubble.rect.left + 20, bubble.buttons[0].rect.top - 4}), kBubbleBody));
    // Over a full-screen window the dot leaves the left end, where the
    // desktop's top bar has its logo.
    auto lit = [](COLORREF c) { return GetGValue(c) > 150 && GetRValue(c) < 120; };
    EXPECT_TRUE(lit(At(POINT{182, 12})));
    EXPECT_TRUE(Near(At(POINT{9, 13}), kWindowColour));
    TapAt(bubble.buttons[2].rect);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(LOWORD(g_received[0].wParam), 12);

    // Another window in front brings the taskbar back; the full-screen one hides it again.
    HWND plain = Make(WS_VISIBLE);
    EXPECT_EQ(GetForegroundWindow(), plain);
    EXPECT_TRUE(platform::test::TaskbarShowing());
    EXPECT_FALSE(Near(At(inTaskbar), kWindowColour));
    EXPECT_TRUE(lit(At(POINT{9, 13}))) << "back left of the taskbar's title";
    SetForegroundWindow(full);
    EXPECT_FALSE(platform::test::TaskbarShowing());
    EXPECT_TRUE(Near(At(inTaskbar), kWindowColour));

    ShellSetLedIndicator(0, false);
    EXPECT_FALSE(platform::test::LedIndicatorOn(0));
    EXPECT_TRUE(Near(At(POINT{182, 12}), kWindowColour));
    EXPECT_EQ(SHNotificationRemove(&kClassA, 10001), ERROR_SUCCESS);
}

TEST_F(Shell, LedIndicatorHasOnlyLedZero) {
    ShellSetLedIndicator(1, true);
    EXPECT_FALSE(platform::test::LedIndicatorOn(1));
    EXPECT_FALSE(platform::test::LedIndicatorOn(0));
    ShellSetLedIndicator(0, true);
    ShellSetLedIndicator(0, true);
    EXPECT_TRUE(platform::test::LedIndicatorOn(0));
    ShellSetLedIndicator(0, false);
    EXPECT_FALSE(platform::test::LedIndicatorOn(0));
}

} // namespace
