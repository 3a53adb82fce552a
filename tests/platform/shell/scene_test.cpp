/*
 * Plays a user against the shared scene: stylus input is injected through platform::test, Pump
 * dispatches the messages it leads to, and the checks read screen pixels, window state and the
 * scene's own counters. Where a menu or a message box is due, a helper thread supplies the taps,
 * because the test thread is then held inside that modal loop. The Scene fixture creates the scene
 * before a test and destroys it afterwards. The home screen test runs without the fixture, since
 * it needs a screen that no window covers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/kernel.h"
#include "platform/test/host.h"
#include "platform/test/kernel.h"
#include "platform/test/shell.h"
#include "platform/test/user.h"
#include "scene.h"

namespace {

// Returns once the queue is empty, without waiting for more. If a handler opens a menu or message
// box, DispatchMessageW does not come back until that has closed, so one call can last as long as
// the whole dialogue.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

COLORREF At(int x, int y) {
    return platform::test::ScreenPixel(x, y);
}

// The limit is strict and holds for each channel alone: 24 against 35 passes, 24 against 36 fails.
// The channel values are promoted to int before the subtraction, so a negative difference is
// handled by abs.
bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) < 12 &&
           std::abs(GetGValue(a) - GetGValue(b)) < 12 && std::abs(GetBValue(a) - GetBValue(b)) < 12;
}

class Scene : public ::testing::Test {
protected:
    void SetUp() override {
        platform::test::SetTimeScale(20);
        scene::Create();
        Pump();
    }
    void TearDown() override {
        scene::Destroy();
        // Drains what the destruction left in the queue, so that the next test starts with none of
        // it.
        Pump();
        platform::test::SetTimeScale(1);
    }
};

TEST_F(Scene, TapsHoldMenuAndMessageBoxDrivenByInput) {
    platform::test::SaveScreenshot("user_scene_1_start.png");
    EXPECT_TRUE(Near(At(5, 5), RGB(24, 32, 48)));      // the wall's strip
    EXPECT_TRUE(Near(At(5, 200), RGB(240, 240, 228))); // the child area
    EXPECT_TRUE(Near(At(5, 300), RGB(70, 90, 120)));   // the wall below the child
    EXPECT_EQ(GetForegroundWindow(), scene::Current().wall);

    // Both taps are queued before a single Pump, so this also checks that they arrive separately
    // and in order: marks[0] belongs to the first.
    platform::test::Tap(100, 100);
    platform::test::Tap(60, 200);
    Pump();
    platform::test::SaveScreenshot("user_scene_2_taps.png");
    ASSERT_EQ(scene::Current().marks.size(), 2u);
    EXPECT_EQ(scene::Current().marks[0].x, 100);
    EXPECT_EQ(scene::Current().marks[0].y, 77); // child coordinates: the child starts at y 23
    EXPECT_TRUE(Near(At(100, 100), RGB(0, 0, 255)));
    EXPECT_TRUE(Near(At(60, 200), RGB(0, 0, 255)));

    // Hold: the menu opens; a helper plays the user's part while this
    // thread is inside the menu and then inside the message box.
    std::thread user([] {
        platform::test::MenuInfo menu{};
        // An ASSERT inside the lambda returns from the lambda only. If no menu comes, this thread
        // ends early and the test thread runs on to its own time limit before joining.
        ASSERT_TRUE(platform::test::WaitForMenu(5000));
        platform::test::ShowingMenu(&menu);
        // The stylus is still down from the hold that opened the menu, so it has to be lifted
        // before a new tap can choose an item.
        platform::test::StylusUp(150, 150);
        platform::test::SaveScreenshot("user_scene_3_menu.png");
        EXPECT_EQ(menu.rect.left, 10);
        EXPECT_EQ(menu.rect.top, 10);
        RECT item = menu.items[0];
        platform::test::Tap((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        ASSERT_TRUE(platform::test::WaitForMessageBox(5000));
        auto box = platform::test::MessageBoxes().front();
        EXPECT_EQ(box.caption, u"Vantor");
        platform::test::SaveScreenshot("user_scene_4_box.png");
        platform::test::Tap((box.okButton.left + box.okButton.right) / 2,
                            (box.okButton.top + box.okButton.bottom) / 2);
    });
    // Only the press is sent here; the helper sends the release once the menu is up, which makes
    // this a hold and not a tap.
    platform::test::StylusDown(150, 150);
    DWORD start = GetTickCount();
    // The menu and the box run inside Pump, so boxesClosed changes while Pump is on the stack. The
    // limit covers a hold that opens nothing. The unsigned subtraction survives a wrap of the tick
    // count: from 0xFFFFFFF0 to 0x10 gives 32.
    while (scene::Current().boxesClosed == 0 && GetTickCount() - start < 20000) {
        Pump();
        Sleep(1);
    }
    user.join();
    EXPECT_EQ(scene::Current().holds, 1);
    EXPECT_EQ(scene::Current().boxesClosed, 1);
    EXPECT_EQ(scene::Current().marks.size(), 2u); // the hold made no mark
    EXPECT_EQ(scene::Current().releases, 3);      // the hold's release still reached the area
    Pump();
    platform::test::SaveScreenshot("user_scene_5_after.png");
    EXPECT_TRUE(Near(At(5, 200), RGB(240, 240, 228))); // the menu and the box are gone
    EXPECT_TRUE(Near(At(100, 100), RGB(0, 0, 255)));
}

TEST_F(Scene, AFullScreenWindowHidesTheTaskbarWhileItIsActive) {
    HWND wall = scene::Current().wall;
    EXPECT_TRUE(platform::test::TaskbarHidden()); // it asked on activation
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PlainWindow";
    RegisterClassW(&wc);
    // Creating a visible window also activates it, which is what takes the foreground from the
    // wall without a further call.
    HWND other = CreateWindowExW(0, u"PlainWindow", u"other", WS_VISIBLE, 0, 0, 240, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_FALSE(platform::test::TaskbarHidden());
    SetForegroundWindow(wall);
    EXPECT_TRUE(platform::test::TaskbarHidden());
    // The wall stays in front here, so this shows the taskbar returning on request and not through
    // a change of active window.
    SHFullScreen(wall, SHFS_SHOWTASKBAR);
    EXPECT_FALSE(platform::test::TaskbarHidden());
    DestroyWindow(other);
}

// Only injects the tap; the caller has to pump before it checks the effect.
void TapCentre(const RECT& rect) {
    platform::test::Tap((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

TEST_F(Scene, CallBubbleAboveTheWallAndTheTrayMenuOnTheHomeScreen) {
    scene::Scene& current = scene::Current();
    EXPECT_FALSE(platform::test::TaskbarShowing()); // the wall is full-screen
    const UINT buttons[] = {scene::kAnswer, scene::kHide, scene::kReject};
    for (UINT command : buttons) {
        scene::Ring(u"+39 0123 456789", u"Mario Rossi");
        auto bubbles = platform::test::Bubbles();
        ASSERT_EQ(bubbles.size(), 1u);
        if (command == scene::kAnswer)
            platform::test::SaveScreenshot("user_scene_6_call.png");
        ASSERT_EQ(bubbles[0].buttons.size(), 3u);
        // The index works because the ids follow the order of the buttons, starting with kHide at
        // 0. The array above taps them in another order, so a fixed reply could not pass.
        TapCentre(bubbles[0].buttons[command - scene::kHide].rect);
        Pump();
        EXPECT_EQ(current.bubbleCommands.back(), command);
        EXPECT_TRUE(platform::test::Bubbles().empty()); // the scene removes it, as the system does
    }
    EXPECT_EQ(current.bubbleCommands.size(), 3u);

    // "Riduci": the home screen with the taskbar and the tray icon.
    PostMessageW(current.wall, WM_COMMAND, scene::kMinimise, 0);
    Pump();
    EXPECT_TRUE(platform::test::TaskbarShowing());
    platform::test::SaveScreenshot("user_scene_7_home.png");
    auto icons = platform::test::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].id, scene::kTrayId);

    // The tray icon opens the tray menu; its "Visualizza" brings the wall back.
    std::thread user([] {
        ASSERT_TRUE(platform::test::WaitForMenu(5000));
        platform::test::MenuInfo menu{};
        platform::test::ShowingMenu(&menu);
        platform::test::SaveScreenshot("user_scene_8_tray_menu.png");
        ASSERT_EQ(menu.texts[0], u"Visualizza");
        EXPECT_LE(menu.rect.right, 240);
        // The taskbar lies along the top edge, so the tray menu has to open below it, and within
        // the 240 pixels of screen width although its icon sits in the bar.
        EXPECT_GE(menu.rect.top, platform::test::TaskbarRect().bottom);
        TapCentre(menu.items[0]);
    });
    TapCentre(icons[0].rect);
    DWORD start = GetTickCount();
    // The wall becoming visible again is the sign that the menu's command has run, so the loop
    // relies on the wall being hidden when it starts.
    while (!IsWindowVisible(current.wall) && GetTickCount() - start < 20000) {
        Pump();
        Sleep(1);
    }
    user.join();
    EXPECT_EQ(current.trayTaps, 1);
    EXPECT_TRUE(IsWindowVisible(current.wall));
    EXPECT_EQ(GetForegroundWindow(), current.wall);
    Pump();
    EXPECT_FALSE(platform::test::TaskbarShowing());
}

TEST(HomeScreen, ShowsWhenNoWindowCoversTheScreen) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // starts the window manager
    platform::test::SaveScreenshot("user_home.png");
    // The time is white text in the middle of the screen; the rest is the backdrop.
    int white = 0;
    // Scans 160 by 60 pixels and counts exact white only, so blended edges of the digits do not
    // count. The corner check below keeps an all-white screen from passing.
    for (int y = 100; y < 160; ++y)
        for (int x = 40; x < 200; ++x)
            white += At(x, y) == RGB(255, 255, 255);
    EXPECT_GT(white, 100);
    EXPECT_NE(At(5, 5), RGB(255, 255, 255));
}

} // namespace
