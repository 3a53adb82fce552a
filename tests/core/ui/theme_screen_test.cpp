// A theme-like screen drawn the way the shell draws its desktop: a PNG
// background, an overlay whose top-left colour is transparent, button icons,
// a translucent panel and text in two sizes, into a 16-bit back buffer that
// is then put on the screen. The screenshot lands in screenshots/ of the
// build's tests folder. With VANTOR_HOST=sdl the screen shows in a window
// for VANTOR_SHOW_MS milliseconds (3000 unless set).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "CNbImage.h"
#include "host/host.h"
#include "imaging/png_write.h"
#include "platform/test/host.h"
#include "png_samples.h"
#include "temp_dir.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr COLORREF kKey = RGB(255, 0, 255);

void Set(uint8_t* p, COLORREF c) {
    p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
}

COLORREF Background(int x, int y) {
    return RGB(20 + y * 60 / kHeight, 40 + y * 110 / kHeight, 110 + x * 120 / kWidth);
}

// The overlay: a dark top bar, a light card in the middle, a dock strip at
// the bottom; magenta everywhere else, and in its top-left pixel, which
// marks magenta as its transparent colour.
COLORREF Overlay(int x, int y) {
    if (x == 0 && y == 0)
        return kKey;
    if (y < 23)
        return RGB(16, 24, 40);
    if (y >= 60 && y < 150 && x >= 16 && x < 224)
        return RGB(232, 236, 244);
    if (y >= 236 && y < 300 && x >= 6 && x < 234)
        return RGB(40, 56, 88);
    return kKey;
}

constexpr COLORREF kIconColours[] = {RGB(230, 80, 60), RGB(60, 170, 90), RGB(240, 180, 40),
                                     RGB(70, 120, 230)};
constexpr int kIconSize = 44;
int IconLeft(int k) {
    return 12 + k * 56;
}
constexpr int kIconTop = 246;

// A disc with a white ring on the key colour.
COLORREF Icon(int k, int x, int y) {
    int dx = 2 * x - kIconSize + 1, dy = 2 * y - kIconSize + 1, r2 = dx * dx + dy * dy;
    if (x == 0 && y == 0)
        return kKey;
    if (r2 < 30 * 30)
        return kIconColours[k];
    if (r2 < 40 * 40)
        return RGB(255, 255, 255);
    return kKey;
}

COLORREF Widened(COLORREF c) {
    return platform::imaging::ColorFrom565(
        platform::imaging::ColorTo565(GetRValue(c), GetGValue(c), GetBValue(c)));
}

class ThemeScreen : public testing::Test {
protected:
    std::u16string Write(const std::string& name, int width, int height,
                         const std::function<COLORREF(int, int)>& paint) {
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Set(&rgb[(size_t(y) * width + x) * 3], paint(x, y));
        auto png = samples::EncodeRgb(rgb, width, height);
        std::ofstream(m_dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return m_dir.handheld(name);
    }

    static HFONT Font(int height, int weight) {
        LOGFONTW font = {};
        font.lfHeight = -height;
        font.lfWeight = weight;
        return CreateFontIndirectW(&font);
    }

    static void Text(HDC dc, const WCHAR* text, RECT area, HFONT font, COLORREF colour,
                     UINT format) {
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, colour);
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, text, -1, &area, format | DT_NOPREFIX);
        SelectObject(dc, old);
    }

    TempDir m_dir;
};

TEST_F(ThemeScreen, ShowsBackgroundOverlayIconsAndText) {
    auto background = Write("background.png", kWidth, kHeight, Background);
    auto overlay = Write("desktop.png", kWidth, kHeight, Overlay);
    std::u16string icons[4];
    for (int k = 0; k < 4; ++k)
        icons[k] = Write("icon" + std::to_string(k) + "_bt.png", kIconSize, kIconSize,
                         [k](int x, int y) { return Icon(k, x, y); });
    auto panel = Write("panel.png", 120, 40, [](int, int) { return RGB(255, 255, 255); });

    HDC back = CreateCompatibleDC(nullptr);
    HBITMAP backBitmap = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
    HGDIOBJ oldBitmap = SelectObject(back, backBitmap);
    ASSERT_EQ(GetDeviceCaps(back, BITSPIXEL), 16);

    CNbImage loader;
    ASSERT_EQ(loader.Load(back, background.c_str()), 1);
    loader.Draw(back, 0, 0, -1, -1);
    ASSERT_EQ(loader.Load(back, overlay.c_str()), 1);
    ASSERT_TRUE(loader.DrawTransparent(back, 0, 0, -1, -1, CNbImage::kTopLeftKey));
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(loader.Load(back, icons[k].c_str()), 1);
        ASSERT_TRUE(
            loader.DrawTransparent(back, IconLeft(k), kIconTop, -1, -1, CNbImage::kTopLeftKey));
    }
    ASSERT_EQ(loader.Load(back, panel.c_str()), 1);
    ASSERT_EQ(loader.DrawTranslucent(back, 60, 176, 40, -1, -1, CNbImage::kTopLeftKey), 1);

    HFONT big = Font(20, FW_BOLD), small = Font(12, FW_NORMAL);
    Text(back, u"Vantor", {0, 0, kWidth, 23}, small, RGB(255, 255, 255),
         DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    Text(back, u"Nokia 6310i", {24, 66, 216, 94}, big, RGB(20, 30, 60), DT_LEFT | DT_SINGLELINE);
    Text(back, u"Segnale: 80%   Batteria: 60%", {24, 100, 216, 116}, small, RGB(60, 70, 90),
         DT_LEFT | DT_SINGLELINE);
    Text(back, u"Operatore: TIM", {24, 120, 216, 136}, small, RGB(60, 70, 90),
         DT_LEFT | DT_SINGLELINE);
    Text(back, u"In linea", {60, 176, 180, 216}, big, RGB(10, 20, 40),
         DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(back, oldBitmap);

    ASSERT_TRUE(platform::test::ShowBitmap(backBitmap, 0, 0));
    std::filesystem::create_directories("screenshots");
    ASSERT_TRUE(platform::test::SaveScreenshot("screenshots/theme_screen.png"));

    platform::host::FlushScreen();

    // The background where the overlay is transparent.
    EXPECT_EQ(platform::test::ScreenPixel(5, 40), Widened(Background(5, 40)));
    EXPECT_EQ(platform::test::ScreenPixel(230, 230), Widened(Background(230, 230)));
    // The overlay where it is not.
    EXPECT_EQ(platform::test::ScreenPixel(2, 2), Widened(RGB(16, 24, 40)));
    EXPECT_EQ(platform::test::ScreenPixel(20, 145), Widened(RGB(232, 236, 244)));
    EXPECT_EQ(platform::test::ScreenPixel(8, 298), Widened(RGB(40, 56, 88)));
    // Icons: their colour in the middle, the dock through their corners.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(platform::test::ScreenPixel(IconLeft(k) + 22, kIconTop + 22),
                  Widened(kIconColours[k]));
        EXPECT_EQ(platform::test::ScreenPixel(IconLeft(k) + 1, kIconTop + 1),
                  Widened(RGB(40, 56, 88)));
    }
    // The panel: white at 40 % over the background.
    COLORREF under = Widened(Background(62, 178));
    auto blend = [](int a) { return a * 60 / 100 + 255 * 40 / 100; };
    COLORREF panelPixel =
        Widened(RGB(blend(GetRValue(under)), blend(GetGValue(under)), blend(GetBValue(under))));
    EXPECT_EQ(platform::test::ScreenPixel(62, 178), panelPixel);
    // Text: dark pixels inside the card where the big line is written.
    int ink = 0;
    for (int y = 66; y < 94; ++y)
        for (int x = 24; x < 216; ++x)
            ink += GetRValue(platform::test::ScreenPixel(x, y)) < 120;
    EXPECT_GT(ink, 60);

    DeleteObject(big);
    DeleteObject(small);
    DeleteObject(backBitmap);
    DeleteDC(back);

    if (platform::test::HostName() == "sdl") {
        // What the window shows, scaled, from the window's own surface.
        EXPECT_TRUE(platform::host::SaveShownPng("screenshots/theme_screen_window.png"));
        const char* ms = std::getenv("VANTOR_SHOW_MS");
        std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atoi(ms) : 3000));
    }
}

} // namespace
