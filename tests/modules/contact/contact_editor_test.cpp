// The contact editor: its controls, the backgrounds of the theme, the press
// feedback of its buttons drawn straight on the screen, and the inclusive
// bounds of their hit areas.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Mox_Toolkit.h"
#include "platform/controls.h"
#include "platform/kernel.h"
#include "platform/test/host.h"
#include "platform/test/kernel.h"
#include "shell_probes.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr int kAreaTop = 23;
// The view's pictures are told apart at a wider margin than the screen's 565 cut.
constexpr int kTolerance = 24;
constexpr COLORREF kViewKey = RGB(192, 192, 192);
constexpr COLORREF kApp = RGB(20, 20, 20);

// A picture of `colour` with a `block` of `blockColour` at its top right;
// the top-left colour is the one left out when it is drawn over others.
void WritePng(const std::string& path, int width, int height, COLORREF colour, int block = 0,
              COLORREF blockColour = 0) {
    WritePicture(path, width, height, [&](int x, int y) {
        return x >= width - block && y < block / 2 ? blockColour : colour;
    });
}

COLORREF At(int x, int y) {
    return platform::test::ScreenPixel(x, y + kAreaTop);
}

// The colours of the shipped button pictures, sampled away from their signs.
constexpr COLORREF kPlusUp = RGB(34, 153, 85), kPlusDown = RGB(17, 102, 51);
constexpr COLORREF kMinusUp = RGB(204, 51, 51), kMinusDown = RGB(153, 34, 34);
constexpr COLORREF kHighlight = RGB(255, 238, 153);

bool PlusPressed() {
    return Near(At(187, 197), kPlusDown, kTolerance);
}
bool PlusReleased() {
    return Near(At(187, 197), kPlusUp, kTolerance);
}
bool MinusPressed() {
    return Near(At(203, 197), kMinusDown, kTolerance);
}
bool MinusReleased() {
    return Near(At(203, 197), kMinusUp, kTolerance);
}
bool Highlighted(int left) {
    return Near(At(left + 2, 221), kHighlight, kTolerance);
}

class ContactEditor : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        shell = &ShellSystem::Get(
            {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "VT_PhonebookView"});
        ASSERT_TRUE(shell->failed.empty());
        view = static_cast<Mox_Toolkit*>(shell->Find("PhonebookView"));
        ASSERT_NE(view, nullptr);
        themes = new TempDir;
        for (auto [name, colour] :
             {std::pair{"One", RGB(200, 0, 200)}, std::pair{"Two", RGB(0, 90, 250)}}) {
            std::filesystem::create_directories(themes->file(name));
            WritePng(themes->file(std::string(name) + "/bkapp.png"), 240, 240, kApp);
            WritePng(themes->file(std::string(name) + "/phonebookview_bk.png"), 240, 240, kViewKey,
                     40, colour);
        }
        record.SetDefaults();
        Mox_Toolkit::eThemeInfo = &record;
        UseTheme(themes->handheld("One") + u"\\");
        shell->ShowDesktop();
        view->Show();
        ShellSystem::Pump();
    }
    static void UseTheme(const std::u16string& folder) {
        Mox_Toolkit::SetThemePath(folder.c_str());
        shell->land.Event(MOX_EVENT_THEME_CHANGED, nullptr, nullptr);
        ShellSystem::Pump();
    }
    void SetUp() override { platform::test::SetTimeScale(50); }
    void TearDown() override {
        view->TapRelease(190, 190);
        view->TapRelease(205, 190);
        platform::test::SetTimeScale(1);
    }
    static HWND Window() {
        return reinterpret_cast<HWND>(view->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
    }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* view = nullptr;
    static inline TempDir* themes = nullptr;
    static inline MoxS_Theme record;
    SoundProbe sounds;
};

TEST_F(ContactEditor, FormControlsAndEmptyLists) {
    WCHAR text[32] = {};
    GetWindowTextW(GetDlgItem(Window(), 5102), text, 32);
    EXPECT_EQ(std::u16string(text), u"Nome");
    HWND list = GetDlgItem(Window(), 5104);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 75);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 160);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(view->cmd(MOX_TK_GET_TITLE, nullptr)),
                 "PhonebookView");
    EXPECT_STREQ(view->GetVersion(), "4.0.4.5-1");
}

TEST_F(ContactEditor, ViewBackgroundFollowsTheTheme) {
    EXPECT_TRUE(Near(At(220, 10), RGB(200, 0, 200), kTolerance));
    EXPECT_TRUE(Near(At(10, 10), kApp, kTolerance))
        << "the view's key colour lets the background through";
    UseTheme(themes->handheld("Two") + u"\\");
    EXPECT_TRUE(Near(At(220, 10), RGB(0, 90, 250), kTolerance));
    UseTheme(themes->handheld("One") + u"\\");
}

TEST_F(ContactEditor, PressFeedbackOnTheScreenAndBack) {
    EXPECT_TRUE(PlusReleased());
    EXPECT_TRUE(MinusReleased());
    view->FindTheButton(190, 190, 0);
    EXPECT_TRUE(PlusPressed());
    EXPECT_EQ(sounds.Take(), std::vector<long>{MOX_EVENT_TAP});
    DWORD start = GetTickCount();
    view->TapRelease(190, 190);
    EXPECT_GE(GetTickCount() - start, 200u) << "the pressed picture stays a moment";
    EXPECT_TRUE(PlusReleased());

    view->FindTheButton(190, 190, 0);
    view->TapRelease(10, 10);
    InvalidateRect(Window(), nullptr, FALSE);
    UpdateWindow(Window());
    EXPECT_TRUE(PlusPressed()) << "a release elsewhere keeps it pressed, repaint included";
    view->TapRelease(190, 190);
    EXPECT_TRUE(PlusReleased());

    view->FindTheButton(60, 220, 0);
    EXPECT_TRUE(Highlighted(50));
    view->TapRelease(230, 238); // anywhere in the bar's rows
    EXPECT_FALSE(Highlighted(50));
}

TEST_F(ContactEditor, HitAreasAreInclusive) {
    struct Case {
        int x, y;
        bool plus, minus, left, right;
    };
    const Case cases[] = {
        {184, 185, true, false, false, false},  {200, 193, true, true, false, false},
        {216, 201, false, true, false, false},  {183, 190, false, false, false, false},
        {217, 190, false, false, false, false}, {190, 184, false, false, false, false},
        {190, 202, false, false, false, false}, {50, 205, false, false, true, false},
        {82, 239, false, false, true, false},   {83, 220, false, false, false, false},
        {84, 220, false, false, false, false},  {85, 220, false, false, false, true},
        {127, 230, false, false, false, true},  {128, 220, false, false, false, false},
        {60, 204, false, false, false, false},  {49, 220, false, false, false, false},
    };
    for (const Case& c : cases) {
        view->FindTheButton(c.x, c.y, 0);
        EXPECT_EQ(PlusPressed(), c.plus) << c.x << "," << c.y;
        EXPECT_EQ(MinusPressed(), c.minus) << c.x << "," << c.y;
        EXPECT_EQ(Highlighted(50), c.left) << c.x << "," << c.y;
        EXPECT_EQ(Highlighted(85), c.right) << c.x << "," << c.y;
        size_t presses = size_t(c.plus) + c.minus + c.left + c.right;
        EXPECT_EQ(sounds.Take(), std::vector<long>(presses, MOX_EVENT_TAP)) << c.x << "," << c.y;
        view->TapRelease(c.x, c.y);
        EXPECT_FALSE(PlusPressed() || MinusPressed() || Highlighted(50) || Highlighted(85));
    }
}

TEST_F(ContactEditor, StylusHoldShowsThePressUntilLifted) {
    platform::test::StylusDown(205, 190 + kAreaTop);
    // Held: the gesture ends and the press is drawn while the stylus is down.
    EXPECT_TRUE(ShellSystem::PumpUntil(MinusPressed, 3000));
    platform::test::StylusUp(205, 190 + kAreaTop);
    ShellSystem::Pump();
    EXPECT_TRUE(MinusReleased());
    EXPECT_EQ(sounds.Take(), std::vector<long>{MOX_EVENT_TAP});
}

TEST_F(ContactEditor, NewContactChangesNothing) {
    Mox_Toolkit* before = Mox_Toolkit::WndLast;
    SendMessageW(Window(), WM_COMMAND, 5105, 0);
    ShellSystem::Pump();
    EXPECT_EQ(Mox_Toolkit::WndLast, before);
    EXPECT_TRUE(PlusReleased());
}

TEST_F(ContactEditor, ScreenWithTheShippedTheme) {
    UseTheme(shell->AppFolder() + u"\\themes\\default\\");
    view->Show();
    ShellSystem::Pump();
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/contact_editor.png"));
    view->FindTheButton(190, 190, 0);
    view->FindTheButton(60, 220, 0);
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/contact_editor_pressed.png"));
    view->TapRelease(60, 220);
    UseTheme(themes->handheld("One") + u"\\");
}

} // namespace
