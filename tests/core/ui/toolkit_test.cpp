// The window component base on the headless screen: window hand-over, show
// and hide with the record of the last component, titles, taps and holds,
// commands, painting from the theme's background and theme switches.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Mox_Application.h"
#include "Mox_Toolkit.h"
#include "platform/kernel.h"
#include "platform/test/host.h"
#include "platform/test/kernel.h"
#include "platform/test/user.h"
#include "platform/wstr.h"
#include "png_samples.h"
#include "temp_dir.h"

namespace {

// A component that records the hooks the base calls.
class Probe : public Mox_Toolkit {
public:
    explicit Probe(Mox_Base* parent = nullptr) : Mox_Toolkit(parent) {}
    // Each hook adds one line of text to calls, so a test checks order and arguments in a single
    // comparison. A plain tap at 30,40 gives "find 30,40 0", with the gesture as the last number.
    void FindTheButton(long x, long y, long gesture) override {
        calls.push_back("find " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(gesture));
    }
    void TapRelease(long x, long y) override {
        calls.push_back("release " + std::to_string(x) + "," + std::to_string(y));
    }
    void TapButton(long id, long notify) override {
        calls.push_back("button " + std::to_string(id) + " " + std::to_string(notify));
    }
    // Kept out of calls on purpose: erasing happens whenever the window repaints, and extra
    // entries would upset the exact lists the tests compare.
    void WndPaintBk(HDC& dc, RECT&) override { erasedWith = dc; }
    const WCHAR* BackgroundPath() const { return m_szBkPath; }
    HWND Window() const { return m_hWnd; }
    HMENU& Menu() { return m_hMenu; }
    std::vector<std::string> calls;
    HDC erasedWith = nullptr;
};

// CreateWindowExW sends WM_CREATE before it returns, so the window procedure needs the component
// earlier than the caller has a handle to attach it to. This pointer bridges that gap and is null
// outside Create.
Probe* g_creating = nullptr;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The user data is zero until WM_CREATE and again after TearDown clears it. Messages in those
    // two phases fall through to DefWindowProcW instead of reaching a component.
    auto* probe = reinterpret_cast<Probe*>(GetWindowLongW(hwnd, GWL_USERDATA));
    if (!probe && msg == WM_CREATE) {
        probe = g_creating;
        SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(probe));
    }
    return probe ? probe->WndProc(hwnd, msg, wParam, lParam)
                 : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Handles what is queued now and returns as soon as the queue is empty. It does not wait for
// messages that come later.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class Toolkit : public testing::Test {
protected:
    void SetUp() override {
        // A window class stays registered for the whole process, and registering the same name
        // twice fails, so only the first test does it.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = ProbeProc;
            wc.lpszClassName = u"ToolkitProbe";
            ASSERT_TRUE(RegisterClassW(&wc));
            registered = true;
        }
        // These statics are shared by every component in the process. Without the reset, a wall
        // left by an earlier test would keep the next test's first window from becoming the wall,
        // and the theme pointer could refer to a record local to a finished test.
        Mox_Toolkit::TheWall = nullptr;
        Mox_Toolkit::WndLast = nullptr;
        Mox_Toolkit::eThemeInfo = nullptr;
        Mox_Toolkit::SetThemePath(u"");
    }
    void TearDown() override {
        // The probes went with the test's body: their windows no longer reach them.
        for (HWND w : windows) {
            SetWindowLongW(w, GWL_USERDATA, 0);
            DestroyWindow(w);
        }
        // Drains what the destroyed windows left in the queue, so the next test's first Pump
        // starts from nothing.
        Pump();
        // The hold test raises the scale to 50, and the setting is global to the process.
        platform::test::SetTimeScale(1);
    }
    // Creates the window, notes it for TearDown and then hands it to the component, as an owner
    // would. Messages sent during creation therefore reach the component's WndProc before Setup
    // gives it the window. Pass style 0 for a window that starts hidden.
    HWND Create(Probe& probe, DWORD style = WS_VISIBLE, int width = 240, int height = 320) {
        g_creating = &probe;
        HWND hwnd = CreateWindowExW(0, u"ToolkitProbe", u"", style, 0, 0, width, height, nullptr,
                                    nullptr, nullptr, nullptr);
        g_creating = nullptr;
        windows.push_back(hwnd);
        probe.Setup(MOX_TK_SETUP_WINDOW, hwnd);
        Pump();
        return hwnd;
    }
    // Writes a 240 by 240 image of one colour, three bytes a pixel, and returns its path in
    // handheld form. The temporary stream closes at the end of its statement, so the file is
    // complete on return.
    std::u16string WritePng(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> rgb(240 * 240 * 3);
        for (size_t i = 0; i < rgb.size(); i += 3)
            rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
        auto png = samples::EncodeRgb(rgb, 240, 240);
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return dir.handheld(name);
    }
    std::vector<HWND> windows;
    TempDir dir;
};

TEST(ThemeRecord, DefaultsAndSize) {
    MoxS_Theme theme;
    // Filling the record with a non-zero pattern first shows up a field that SetDefaults forgets:
    // it would read as 0x5A bytes, not as the expected 0. It also exposes a name stored without
    // its terminator.
    std::memset(&theme, 0x5A, sizeof theme);
    theme.SetDefaults();
    EXPECT_EQ(theme.dwSize, int32_t(sizeof theme));
    EXPECT_EQ(theme.nReserved1, 0);
    EXPECT_EQ(theme.nReserved2, 212);
    EXPECT_EQ(theme.nReserved3, 0);
    EXPECT_EQ(theme.nReserved4, 212);
    EXPECT_EQ(theme.nReserved5, 0);
    const std::pair<const char*, const char*> names[] = {
        {theme.szDesktopImage, "background.png"}, {theme.szOverlayImage, "desktop.png"},
        {theme.szCommandImage, "command.png"},    {theme.szTopMenuImage, "topmenu.png"},
        {theme.szMenuImage, "emenu.png"},         {theme.szAppImage, "bkapp.png"},
        {theme.szDesktopName, "Desktop"},         {theme.szBackgroundName, "Background"},
        {theme.szTopMenuName, "TopMenu"},         {theme.szMenuName, "Menu"}};
    for (auto& [field, expected] : names)
        EXPECT_STREQ(field, expected);
}

TEST_F(Toolkit, IdentityAndTitles) {
    Mox_Application app(nullptr);
    EXPECT_STREQ(app.GetName(), "TIV_Application");
    EXPECT_STREQ(app.GetVersion(), "4.0.0.3-0");
    EXPECT_EQ(app.GetKind(), 0);
    // cmd returns an integer, so the title comes back as a pointer that has to be cast. Before a
    // title is set it is "Mox_Base".
    EXPECT_STREQ(reinterpret_cast<const char*>(app.cmd(MOX_TK_GET_TITLE, nullptr)), "Mox_Base");

    // Setting a title returns the number of characters kept: 9 for "Phonebook", and 50 for the 80
    // letters below, which are cut.
    EXPECT_EQ(app.cmd(MOX_TK_SET_TITLE, const_cast<char*>("Phonebook")), 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(app.cmd(MOX_TK_GET_TITLE, nullptr)), "Phonebook");
    std::string longTitle(80, 't');
    EXPECT_EQ(app.cmd(MOX_TK_SET_TITLE, longTitle.data()), 50);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(app.cmd(MOX_TK_GET_TITLE, nullptr))),
              std::string(50, 't'));
}

TEST_F(Toolkit, FirstWindowBecomesTheWallAndWindowsAreKept) {
    Probe wall, other, late;
    HWND first = Create(wall);
    EXPECT_EQ(Mox_Toolkit::TheWall, first);
    HWND second = Create(other, WS_VISIBLE, 100, 100);
    EXPECT_EQ(other.Window(), second);
    EXPECT_EQ(Mox_Toolkit::TheWall, first);

    other.Setup(MOX_TK_SETUP_WINDOW, first);
    EXPECT_EQ(other.Window(), second) << "a component keeps the window it has";
    late.Setup(MOX_TK_SETUP_WINDOW, second);
    EXPECT_EQ(late.Setup(MOX_TK_SETUP_GET_WINDOW, nullptr), reinterpret_cast<long>(second));
}

TEST_F(Toolkit, ShowAndHideKeepTheLastShownComponent) {
    Probe wall, screen, windowless;
    Create(wall);
    // Style 0 creates the window hidden, so the visibility check after Show proves that Show
    // changed something.
    HWND screenWindow = Create(screen, 0, 240, 240);

    EXPECT_EQ(windowless.cmd(MOX_TK_SHOW, nullptr), 0);
    EXPECT_EQ(Mox_Toolkit::WndLast, &windowless) << "only recorded while it has no window";

    screen.Show();
    EXPECT_EQ(Mox_Toolkit::WndLast, &screen);
    EXPECT_TRUE(IsWindowVisible(screenWindow));
    wall.Hide();
    EXPECT_EQ(Mox_Toolkit::WndLast, &screen) << "hiding another component keeps the record";
    EXPECT_FALSE(IsWindowVisible(wall.Window()));
    screen.Hide();
    EXPECT_EQ(Mox_Toolkit::WndLast, nullptr);
    EXPECT_FALSE(IsWindowVisible(screenWindow));
}

TEST_F(Toolkit, TapsHoldsAndCommandsReachTheHooks) {
    Probe probe;
    HWND hwnd = Create(probe);
    // The window's corner is at 0,0, so the hooks are expected to get the same numbers as the tap.
    platform::test::Tap(30, 40);
    Pump();
    // The low word of wParam is the control's id and the high word its notification, which gives
    // "button 5003 1".
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(5003, 1), 0);
    EXPECT_EQ(probe.calls,
              (std::vector<std::string>{"find 30,40 0", "release 30,40", "button 5003 1"}));

    probe.calls.clear();
    // The pen now rests for 1500 ms before it lifts, and the gesture must be 1 where the quick tap
    // gave 0. Nothing is dispatched in between: both pen messages are handled by the Pump after
    // the lift.
    platform::test::SetTimeScale(50);
    platform::test::StylusDown(200, 300);
    Sleep(1500);
    platform::test::StylusUp(200, 300);
    Pump();
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"find 200,300 1", "release 200,300"}));
}

TEST_F(Toolkit, EraseHandsOverTheWholeDeviceContextHandle) {
    Probe probe;
    HWND hwnd = Create(probe);
    HDC dc = GetDC(hwnd);
    // The handle travels in wParam and is as wide as a pointer. Comparing it whole catches a cast
    // through a narrower integer on the way to the hook.
    SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    EXPECT_EQ(probe.erasedWith, dc);
    ReleaseDC(hwnd, dc);
}

TEST_F(Toolkit, PaintsTheThemeBackgroundAndFollowsThemeChanges) {
    MoxS_Theme theme;
    theme.SetDefaults();
    // Two images with the same file name, red in the root folder and blue in Blu, let the pixel
    // tell which folder was used.
    WritePng("bkapp.png", 200, 40, 40);
    std::filesystem::create_directory(dir.file("Blu"));
    WritePng("Blu/bkapp.png", 40, 40, 200);

    Probe probe;
    Create(probe);
    Mox_Toolkit::eThemeInfo = &theme;
    Mox_Toolkit::SetThemePath((dir.handheld("") + u"\\").c_str());
    // The path is built from the theme folder and the record's szAppImage; the argument plays no
    // part in it.
    probe.ThemeSwitch(u"ignored");
    EXPECT_EQ(std::u16string(probe.BackgroundPath()), dir.handheld("bkapp.png"));
    Pump();
    COLORREF red = platform::test::ScreenPixel(120, 120);
    // The limits lie 20 levels away from the written 200 and 40, so a small change in colour
    // conversion does not fail the test.
    EXPECT_GT(GetRValue(red), 180);
    EXPECT_LT(GetBValue(red), 60);

    Mox_Toolkit::SetThemePath((dir.handheld("Blu") + u"\\").c_str());
    // Setting the folder alone changes nothing yet, and neither does an event with another code.
    // Only the theme event below makes the component rebuild its path.
    probe.Event(9, nullptr, nullptr);
    EXPECT_EQ(std::u16string(probe.BackgroundPath()), dir.handheld("bkapp.png"));
    probe.Event(MOX_EVENT_THEME_CHANGED, &probe, nullptr);
    EXPECT_EQ(std::u16string(probe.BackgroundPath()), dir.handheld("Blu") + u"\\bkapp.png");
    Pump();
    COLORREF blue = platform::test::ScreenPixel(120, 120);
    EXPECT_GT(GetBValue(blue), 180);
    EXPECT_LT(GetRValue(blue), 60);
    EXPECT_EQ(theme.dwSize, int32_t(sizeof theme)) << "a switch leaves the record alone";
}

TEST_F(Toolkit, WithoutThemeRecordTheBackgroundIsTheBareFolder) {
    Probe probe;
    // SetUp left eThemeInfo null, so there is no image name to append and the path stays the
    // folder itself.
    Mox_Toolkit::SetThemePath(u"\\themes\\default\\");
    probe.ThemeSwitch(nullptr);
    EXPECT_EQ(std::u16string(probe.BackgroundPath()), u"\\themes\\default\\");
}

TEST_F(Toolkit, ContextMenuOpensAtTenTenWhereverTheTap) {
    Probe probe;
    Create(probe);
    probe.TapMenu(230, 310);
    EXPECT_FALSE(platform::test::ShowingMenu(nullptr)) << "no menu, nothing shows";

    probe.Menu() = CreatePopupMenu();
    AppendMenuW(probe.Menu(), MF_STRING, 1, u"Uno");
    // The menu has to be answered from a second thread, because this one is inside TapMenu while
    // the menu shows. A failed ASSERT there leaves only the lambda, so the join still returns.
    std::thread dismiss([] {
        ASSERT_TRUE(platform::test::WaitForMenu(5000));
        platform::test::MenuInfo menu{};
        platform::test::ShowingMenu(&menu);
        EXPECT_EQ(menu.rect.left, 10);
        EXPECT_EQ(menu.rect.top, 10);
        // Two pixels in from the corner puts the tap inside the first item and off its edge.
        platform::test::Tap(menu.items[0].left + 2, menu.items[0].top + 2);
    });
    probe.TapMenu(230, 310);
    dismiss.join();
    Pump();
    ASSERT_FALSE(probe.calls.empty());
    // A menu command carries 0 in the high word, hence item 1 with notification 0. Only the last
    // call is compared, so earlier hook calls do not matter.
    EXPECT_EQ(probe.calls.back(), "button 1 0");
    DestroyMenu(probe.Menu());
}

} // namespace
