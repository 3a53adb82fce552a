// The application menu leafs through the application screens in
// registration order, wraps at both ends, shows previews from the folder
// App beside the themes and opens the current screen.
#include <gtest/gtest.h>

#include <platform/user.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/test/host.h"
#include "shell_probes.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

const std::vector<std::string> kModules = {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu",
                                           "libTivMenu"};
constexpr int kAreaTop = 23;
constexpr COLORREF kKey = RGB(255, 0, 255);
const std::map<std::string, COLORREF> kColours = {
    {"Xa", RGB(220, 40, 40)}, {"Ya", RGB(40, 220, 40)}, {"Za", RGB(40, 40, 220)}};

void WritePng(const std::string& path, int size, COLORREF colour) {
    WritePicture(path, size, size, [&](int x, int y) { return x || y ? colour : kKey; });
}

std::string PreviewAt(int x, int y) {
    COLORREF c = platform::test::ScreenPixel(x + 4, y + 4 + kAreaTop);
    for (auto& [name, colour] : kColours)
        if (std::abs(GetRValue(c) - GetRValue(colour)) < 10 &&
            std::abs(GetGValue(c) - GetGValue(colour)) < 10 &&
            std::abs(GetBValue(c) - GetBValue(colour)) < 10)
            return name;
    return "";
}

class AppMenu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        shell = &ShellSystem::Get(kModules);
        ASSERT_TRUE(shell->failed.empty());
        menu = static_cast<Mox_Toolkit*>(shell->Find("Menu"));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(Mox_Toolkit::eMenu, menu);
        themes = new TempDir;
        std::filesystem::create_directories(themes->file("Test"));
        std::filesystem::create_directories(themes->file("App"));
        for (auto& [name, colour] : kColours) {
            WritePng(themes->file("App/" + name + ".png"), 60, colour);
            WritePng(themes->file("App/" + name + "-mini.png"), 24, colour);
        }
        Mox_Toolkit::SetThemePath((themes->handheld("Test") + u"\\").c_str());
        for (const char* name : {"Xa", "Ya", "Za"}) {
            auto* screen = new ScreenProbe(&shell->land, name);
            shell->land.cmd(MOX_CMD_REGISTER, screen);
            screen->TakeWindow(shell->Find("Mox_Display"));
            screens.push_back(screen);
        }
        shell->ShowDesktop();
    }
    void SetUp() override {
        if (Mox_Toolkit::WndLast)
            Mox_Toolkit::WndLast->Hide();
        TapAt(120, 300); // the desktop's menu button
        ASSERT_EQ(Mox_Toolkit::WndLast, menu);
    }
    static void TapAt(int x, int y) {
        platform::test::Tap(x, y);
        ShellSystem::Pump();
    }
    static std::string TopTitle() {
        return reinterpret_cast<const char*>(
            Mox_Toolkit::eDesktop_Menu->cmd(MOX_TK_GET_TITLE, nullptr));
    }
    // Steps until `name` is current.
    static void StepTo(const std::string& name) {
        for (int i = 0; i < 4 && TopTitle() != name; ++i)
            TapAt(200, 50 + kAreaTop);
        ASSERT_EQ(TopTitle(), name);
    }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* menu = nullptr;
    static inline TempDir* themes = nullptr;
    static inline std::vector<ScreenProbe*> screens;
    SoundProbe sounds;
};

TEST_F(AppMenu, StepsWrapInRegistrationOrderWithPreviews) {
    StepTo("Xa");
    EXPECT_EQ(PreviewAt(40, 110), "Xa");
    EXPECT_EQ(PreviewAt(14, 25), "Za");
    EXPECT_EQ(PreviewAt(197, 26), "Ya");

    sounds.Take();
    TapAt(120, 50 + kAreaTop); // x 120 is the left half
    EXPECT_EQ(TopTitle(), "Za");
    EXPECT_EQ(sounds.Take(), std::vector<long>{MOX_EVENT_TAP_LEFT});
    EXPECT_EQ(PreviewAt(14, 25), "Ya");
    EXPECT_EQ(PreviewAt(197, 26), "Xa");

    TapAt(121, 50 + kAreaTop);
    EXPECT_EQ(TopTitle(), "Xa");
    EXPECT_EQ(sounds.Take(), std::vector<long>{MOX_EVENT_TAP_RIGHT});
    platform::test::SaveScreenshot("screenshots/appmenu.png");
}

TEST_F(AppMenu, MiddleOpensTheCurrentScreenAndHidesTheMenu) {
    StepTo("Ya");
    sounds.Take();
    TapAt(190, 200 + kAreaTop);
    EXPECT_EQ(sounds.Take(), std::vector<long>{MOX_EVENT_TAP_OPEN});
    EXPECT_EQ(Mox_Toolkit::WndLast, screens[1]);
    EXPECT_TRUE(IsWindowVisible(screens[1]->Window()));
    EXPECT_FALSE(
        IsWindowVisible(reinterpret_cast<HWND>(menu->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr))));
}

// The keyboard has the menu while it shows: the arrows page, Enter opens,
// Escape closes.
TEST_F(AppMenu, TheKeyboardPagesOpensAndCloses) {
    StepTo("Xa");
    sounds.Take();
    platform::test::Key(VK_RIGHT);
    ShellSystem::Pump();
    EXPECT_EQ(TopTitle(), "Ya");
    platform::test::Key(VK_LEFT);
    platform::test::Key(VK_LEFT);
    ShellSystem::Pump();
    EXPECT_EQ(TopTitle(), "Za");
    EXPECT_EQ(sounds.Take(),
              (std::vector<long>{MOX_EVENT_TAP_RIGHT, MOX_EVENT_TAP_LEFT, MOX_EVENT_TAP_LEFT}));
    platform::test::Key(VK_RETURN);
    ShellSystem::Pump();
    EXPECT_EQ(Mox_Toolkit::WndLast, screens[2]);
    HWND menuWindow = reinterpret_cast<HWND>(menu->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
    EXPECT_FALSE(IsWindowVisible(menuWindow));

    screens[2]->Hide();
    TapAt(120, 300);
    ASSERT_TRUE(IsWindowVisible(menuWindow));
    platform::test::Key(VK_ESCAPE);
    ShellSystem::Pump();
    EXPECT_FALSE(IsWindowVisible(menuWindow));
}

TEST_F(AppMenu, NeverListsItselfTheDesktopOrTheTopBar) {
    for (int i = 0; i < 6; ++i) {
        TapAt(200, 50 + kAreaTop);
        std::string title = TopTitle();
        EXPECT_TRUE(title == "Xa" || title == "Ya" || title == "Za") << title;
    }
}

} // namespace
