// The desktop and its top bar on the headless screen: what they paint from a
// theme folder, what taps on the buttons, the menu button and the top strip
// do, and how the top bar follows the link's events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/kernel.h"
#include "platform/test/host.h"
#include "platform/test/kernel.h"
#include "platform/test/user.h"
#include "shell_probes.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

const std::vector<std::string> kModules = {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu"};

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kBackground = RGB(16, 64, 160);
constexpr COLORREF kOverlay = RGB(240, 240, 240);
constexpr COLORREF kButton = RGB(224, 96, 32);

// A theme folder of the test's own: a plain background, an overlay that is
// a light band across y 200..219 and transparent elsewhere, and one orange
// button picture for the phonebook only.
void WriteTheme(const std::string& folder) {
    std::filesystem::create_directories(folder);
    WritePicture(folder + "/background.png", 240, 320, [](int, int) { return kBackground; });
    WritePicture(folder + "/desktop.png", 240, 320,
                 [](int x, int y) { return (x || y) && y >= 200 && y < 220 ? kOverlay : kKey; });
    WritePicture(folder + "/Phonebook_bt.png", 24, 24,
                 [](int x, int y) { return (x || y) ? kButton : kKey; });
}

class Desktop : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return; // one shell, one set of probes for the whole program
        shell = &ShellSystem::Get(kModules);
        ASSERT_TRUE(shell->failed.empty());
        desktop = static_cast<Mox_Toolkit*>(shell->Find("eDesktop"));
        topBar = static_cast<Mox_Toolkit*>(shell->Find("eDesktop_Menu"));
        ASSERT_NE(desktop, nullptr);
        ASSERT_NE(topBar, nullptr);
        themes = new TempDir;
        WriteTheme(themes->file("Plain"));
        record.SetDefaults();
        Mox_Toolkit::eThemeInfo = &record;
        UseTheme("Plain");
        phonebook = new ScreenProbe(&shell->land, "Phonebook");
        phonebook->GiveMenu();
        shell->land.cmd(MOX_CMD_REGISTER, phonebook);
        phonebook->TakeWindow(shell->Find("Mox_Display"));
        menu = new ScreenProbe(&shell->land, "AppMenu");
        menu->TakeWindow(shell->Find("Mox_Display"));
    }
    void SetUp() override {
        Mox_Toolkit::WndLast = nullptr;
        Mox_Toolkit::eMenu = nullptr;
        phonebook->Hide();
        menu->Hide();
        shell->ShowDesktop();
        sounds.Take();
    }
    static void UseTheme(const std::string& name) {
        std::u16string path = themes->handheld(name) + u"\\";
        Mox_Toolkit::SetThemePath(path.c_str());
        shell->land.Event(MOX_EVENT_THEME_CHANGED, nullptr, nullptr);
        ShellSystem::Pump();
    }
    static void TapAt(int x, int y) {
        platform::test::Tap(x, y);
        ShellSystem::Pump();
    }
    static const char* Title(Mox_Toolkit* component) {
        return reinterpret_cast<const char*>(component->cmd(MOX_TK_GET_TITLE, nullptr));
    }

    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* desktop = nullptr;
    static inline Mox_Toolkit* topBar = nullptr;
    static inline ScreenProbe* phonebook = nullptr;
    static inline ScreenProbe* menu = nullptr;
    static inline TempDir* themes = nullptr;
    static inline MoxS_Theme record;
    SoundProbe sounds;
};

TEST_F(Desktop, PaintsBackgroundOverlayButtonsIconsAndTopBar) {
    using platform::test::ScreenPixel;
    EXPECT_TRUE(Near(ScreenPixel(120, 100), kBackground));
    EXPECT_TRUE(Near(ScreenPixel(120, 210), kOverlay));
    EXPECT_TRUE(Near(ScreenPixel(0, 0), kBackground)) << "the overlay's key colour shows through";
    EXPECT_TRUE(Near(ScreenPixel(60, 290), kButton)) << "the phonebook button at its place";
    EXPECT_TRUE(Near(ScreenPixel(20, 290), kBackground)) << "a button without a picture";
    EXPECT_FALSE(Near(ScreenPixel(119, 292), kBackground)) << "the menu button icon";
    EXPECT_FALSE(Near(ScreenPixel(90, 294), kBackground)) << "the left arrow";
    EXPECT_TRUE(Near(ScreenPixel(140, 8), RGB(255, 255, 255))) << "the title band";
    EXPECT_FALSE(Near(ScreenPixel(228, 12), kBackground)) << "the close button";
    platform::test::SaveScreenshot("screenshots/desktop_plain.png");
}

// The still part of the desktop is copied from what was drawn last, as long
// as its pictures are the ones it was drawn from: a picture rewritten in the
// theme folder shows at the next repaint, and so does the theme's return.
TEST_F(Desktop, APictureRewrittenInTheThemeShowsAtTheNextRepaint) {
    using platform::test::ScreenPixel;
    constexpr COLORREF kOther = RGB(32, 160, 64);
    const std::string folder = themes->file("Plain");
    auto repaint = [] {
        HWND window = reinterpret_cast<HWND>(desktop->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        ShellSystem::Pump();
    };
    WritePicture(folder + "/background.png", 240, 320, [](int, int) { return kOther; });
    WritePicture(folder + "/Phonebook_bt.png", 24, 24,
                 [](int x, int y) { return (x || y) ? kOther : kKey; });
    repaint();
    EXPECT_TRUE(Near(ScreenPixel(120, 100), kOther));
    EXPECT_TRUE(Near(ScreenPixel(120, 210), kOverlay)) << "the overlay over the new background";
    EXPECT_TRUE(Near(ScreenPixel(60, 290), kOther)) << "the new button";

    WriteTheme(folder);
    repaint();
    EXPECT_TRUE(Near(ScreenPixel(120, 100), kBackground));
    EXPECT_TRUE(Near(ScreenPixel(60, 290), kButton));
}

TEST_F(Desktop, ButtonTapsOpenTheirModules) {
    struct Case {
        int x, y;
        std::vector<long> sounds;
        bool phonebookShows;
    } cases[] = {
        {14, 284, {MOX_EVENT_TAP_OPEN}, false}, // eFinder: not loaded, the sound only
        {40, 310, {MOX_EVENT_TAP_OPEN}, false}, {45, 300, {}, false}, {200, 200, {}, false},
        {60, 290, {MOX_EVENT_TAP_OPEN}, true},
    };
    for (const Case& c : cases) {
        phonebook->Hide();
        TapAt(c.x, c.y);
        EXPECT_EQ(sounds.Take(), c.sounds) << c.x << "," << c.y;
        EXPECT_EQ(IsWindowVisible(phonebook->Window()) != 0, c.phonebookShows) << c.x << "," << c.y;
    }
    EXPECT_EQ(Mox_Toolkit::WndLast, phonebook);
}

TEST_F(Desktop, HoldOnAButtonActsAsATap) {
    platform::test::SetTimeScale(50);
    platform::test::StylusDown(60, 290);
    Sleep(1500);
    platform::test::StylusUp(60, 290);
    ShellSystem::Pump();
    platform::test::SetTimeScale(1);
    EXPECT_TRUE(IsWindowVisible(phonebook->Window()));
}

TEST_F(Desktop, MenuButtonTogglesTheApplicationMenu) {
    TapAt(120, 300);
    EXPECT_TRUE(sounds.Take().empty()) << "no application menu: no sound";

    Mox_Toolkit::eMenu = menu;
    phonebook->Show();
    TapAt(120, 300);
    EXPECT_EQ(sounds.Take(), std::vector<long>{MOX_EVENT_TAP});
    EXPECT_FALSE(IsWindowVisible(phonebook->Window()));
    EXPECT_TRUE(IsWindowVisible(menu->Window()));
    EXPECT_EQ(Mox_Toolkit::WndLast, menu);

    TapAt(120, 300);
    EXPECT_TRUE(sounds.Take().empty());
    EXPECT_FALSE(IsWindowVisible(menu->Window()));
    EXPECT_EQ(Mox_Toolkit::WndLast, nullptr);
}

TEST_F(Desktop, CloseButtonHidesTheScreenThenTheDesktop) {
    phonebook->Show();
    TapAt(221, 10);
    EXPECT_EQ(sounds.Take(), std::vector<long>{MOX_EVENT_TAP_CLOSE});
    EXPECT_FALSE(IsWindowVisible(phonebook->Window()));
    EXPECT_TRUE(IsWindowVisible(Mox_Toolkit::TheWall));
    EXPECT_STREQ(Title(topBar), Mox_Base::VantorCfg.szTitle);

    TapAt(200, 10);
    EXPECT_TRUE(sounds.Take().empty()) << "between the heart and the close button: nothing";
    TapAt(230, 10);
    EXPECT_EQ(sounds.Take(), std::vector<long>{MOX_EVENT_TAP_CLOSE});
    EXPECT_FALSE(IsWindowVisible(Mox_Toolkit::TheWall));
}

TEST_F(Desktop, TopStripMenuOpensTheShowingScreensMenuOrTheBarsOwn) {
    phonebook->menuTaps = 0;
    phonebook->Show();
    TapAt(100, 10);
    EXPECT_EQ(phonebook->menuTaps, 1);
    phonebook->Hide();

    std::thread dismiss([] {
        ASSERT_TRUE(platform::test::WaitForMenu(5000));
        platform::test::MenuInfo info{};
        platform::test::ShowingMenu(&info);
        EXPECT_EQ(info.texts,
                  (std::vector<std::u16string>{u"Chiudi applicazione", u"Exit Vantor"}));
        EXPECT_EQ(info.rect.left, 10);
        EXPECT_EQ(info.rect.top, 10);
        platform::test::Tap(230, 310); // outside: closes it
    });
    TapAt(100, 10);
    dismiss.join();
}

// The menu key opens the same menu as a hold in the top strip; Tab walks it
// and Escape closes it without a choice.
TEST_F(Desktop, TheMenuKeyOpensTheTopBarsMenu) {
    std::thread walk([] {
        ASSERT_TRUE(platform::test::WaitForMenu(5000));
        platform::test::MenuInfo info{};
        platform::test::ShowingMenu(&info);
        EXPECT_EQ(info.texts,
                  (std::vector<std::u16string>{u"Chiudi applicazione", u"Exit Vantor"}));
        platform::test::Key(VK_TAB);
        platform::test::ShowingMenu(&info);
        EXPECT_EQ(info.highlighted, 0);
        platform::test::Key(VK_TAB);
        platform::test::ShowingMenu(&info);
        EXPECT_EQ(info.highlighted, 1);
        platform::test::Key(VK_ESCAPE);
    });
    platform::test::Key(VK_APPS);
    ShellSystem::Pump();
    walk.join();
    EXPECT_FALSE(platform::test::ShowingMenu(nullptr));
}

// Chooses `item` of the menu that opens on a tap at (x, y).
void ChooseFromMenuAt(int x, int y, const std::u16string& item) {
    std::thread choose([&] {
        ASSERT_TRUE(platform::test::WaitForMenu(5000));
        platform::test::MenuInfo info{};
        platform::test::ShowingMenu(&info);
        for (size_t i = 0; i < info.texts.size(); ++i)
            if (info.texts[i] == item) {
                const RECT& row = info.items[i];
                platform::test::Tap((row.left + row.right) / 2, (row.top + row.bottom) / 2);
                return;
            }
        ADD_FAILURE() << "no such item";
        platform::test::Tap(230, 310);
    });
    platform::test::Tap(x, y);
    ShellSystem::Pump();
    choose.join();
    ShellSystem::Pump();
}

UINT g_launcherCommand = 0;

LRESULT CALLBACK LauncherStandIn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND)
        g_launcherCommand = LOWORD(wParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(Desktop, TopBarMenuClosesTheScreenThatShowsAndExitsAsTheTraysExit) {
    menu->Show(); // a screen without a menu of its own
    ChooseFromMenuAt(100, 10, u"Chiudi applicazione");
    EXPECT_FALSE(IsWindowVisible(menu->Window()));
    EXPECT_TRUE(IsWindowVisible(Mox_Toolkit::TheWall));

    // "Exit Vantor" is the launcher's "Exit": its command goes to the launcher's window.
    WNDCLASSW wc{};
    wc.lpfnWndProc = LauncherStandIn;
    wc.lpszClassName = u"VANTORLOADER";
    RegisterClassW(&wc);
    HWND launcher = CreateWindowExW(0, u"VANTORLOADER", u"Vantor Beta 2", 0, 0, 0, 1, 1, nullptr,
                                    nullptr, nullptr, nullptr);
    ASSERT_NE(launcher, nullptr);
    ChooseFromMenuAt(100, 10, u"Exit Vantor");
    EXPECT_EQ(g_launcherCommand, 6002u);
    DestroyWindow(launcher);
}

TEST_F(Desktop, TopBarSignalFollowsEventSevenAndTheHeartEveryEvent) {
    // Each level shows as a number of lit (green) bars out of four.
    auto litBars = [] {
        int lit = 0;
        for (int k = 0; k < 4; ++k) {
            COLORREF c = platform::test::ScreenPixel(194 + 2 + k * 4, 4 + 13);
            lit += GetGValue(c) > GetRValue(c) + 60;
        }
        return lit;
    };
    struct Level {
        long level;
        int bars;
    } levels[] = {{-5, 0}, {10, 0}, {11, 1}, {25, 1},  {26, 2}, {50, 2},
                  {51, 3}, {80, 3}, {81, 4}, {495, 4}, {30, 2}, {30, 2}};
    for (const Level& l : levels) {
        shell->land.Event(MOX_EVENT_SIGNAL, reinterpret_cast<void*>(l.level), nullptr);
        ShellSystem::Pump();
        EXPECT_EQ(litBars(), l.bars) << "level " << l.level;
    }
    EXPECT_EQ(topBar->cmd(101, reinterpret_cast<void*>(55)), 1);
    ShellSystem::Pump();
    EXPECT_EQ(litBars(), 3);

    COLORREF before = platform::test::ScreenPixel(162, 12);
    shell->land.Event(MOX_EVENT_STILL_CONNECTED, nullptr, nullptr);
    ShellSystem::Pump();
    EXPECT_NE(platform::test::ScreenPixel(162, 12), before) << "the heart flips";
}

TEST_F(Desktop, TitleShowsAtOnceAndThemeChangeResetsTheDesktopsTitle) {
    topBar->SetTitle("Phonebook");
    EXPECT_STREQ(Title(topBar), "Phonebook");
    bool dark = false;
    for (int x = 30; x < 100 && !dark; ++x)
        for (int y = 4; y < 18 && !dark; ++y)
            dark = GetRValue(platform::test::ScreenPixel(x, y)) < 80;
    EXPECT_TRUE(dark) << "black title text on the white band";

    desktop->cmd(MOX_TK_SET_TITLE, const_cast<char*>("other"));
    shell->land.Event(MOX_EVENT_THEME_CHANGED, nullptr, nullptr);
    EXPECT_STREQ(Title(desktop), "eDesktop");
}

} // namespace
