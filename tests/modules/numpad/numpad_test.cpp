// The numeric pad paints the theme's pad over the application background,
// follows theme changes and ignores taps.
#include <gtest/gtest.h>

#include <filesystem>

#include "Mox_Toolkit.h"
#include "platform/test/host.h"
#include "shell_probes.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);

void WritePng(const std::string& path, int width, int height, COLORREF colour) {
    WritePicture(path, width, height, [&](int x, int y) { return x || y ? colour : kKey; });
}

TEST(NumericPad, PadOverBackgroundFromTheCurrentTheme) {
    ShellSystem& shell =
        ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "VT_Num"});
    ASSERT_TRUE(shell.failed.empty());
    auto* pad = static_cast<Mox_Toolkit*>(shell.Find("eNum"));
    ASSERT_NE(pad, nullptr);
    EXPECT_STREQ(pad->GetVersion(), "4.0.0.2-0");

    TempDir themes;
    for (auto [name, colour] : {std::pair{"One", RGB(200, 30, 30)}, {"Two", RGB(30, 30, 200)}}) {
        std::filesystem::create_directories(themes.file(name));
        WritePng(themes.file(std::string(name) + "/bkapp.png"), 240, 240, RGB(20, 20, 20));
        WritePng(themes.file(std::string(name) + "/num.png"), 100, 100, colour);
    }
    MoxS_Theme record;
    record.SetDefaults();
    Mox_Toolkit::eThemeInfo = &record;
    Mox_Toolkit::SetThemePath((themes.handheld("One") + u"\\").c_str());
    shell.land.Event(MOX_EVENT_THEME_CHANGED, nullptr, nullptr);
    shell.ShowDesktop();
    pad->Show();
    ShellSystem::Pump();
    using platform::test::ScreenPixel;
    EXPECT_GT(GetRValue(ScreenPixel(50, 23 + 50)), 180);
    EXPECT_LT(GetRValue(ScreenPixel(150, 23 + 150)), 40) << "the background beside the pad";

    platform::test::Tap(50, 23 + 50);
    ShellSystem::Pump();
    EXPECT_EQ(Mox_Toolkit::WndLast, pad) << "a tap changes nothing";

    Mox_Toolkit::SetThemePath((themes.handheld("Two") + u"\\").c_str());
    shell.land.Event(MOX_EVENT_THEME_CHANGED, nullptr, nullptr);
    ShellSystem::Pump();
    EXPECT_GT(GetBValue(ScreenPixel(50, 23 + 50)), 180);
    Mox_Toolkit::eThemeInfo = nullptr;
}

} // namespace
