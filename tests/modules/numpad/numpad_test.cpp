// The numeric pad paints the theme's pad over the application background,
// follows theme changes and ignores taps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Mox_Toolkit.h"
#include "platform/test/host.h"
#include "png_samples.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);

void WritePng(const std::string& path, int width, int height, COLORREF colour) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        COLORREF c = i == 0 ? kKey : colour;
        rgb[i * 3] = GetRValue(c), rgb[i * 3 + 1] = GetGValue(c), rgb[i * 3 + 2] = GetBValue(c);
    }
    auto png = samples::EncodeRgb(rgb, width, height);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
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
