// Icons made from a colour bitmap with an alpha channel or a mask, drawn
// with their transparency.
#include <gtest/gtest.h>

#include <vector>

#include "canvas.h"

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255);

// A 4 x 2 picture: opaque red, half-transparent green, transparent, opaque white.
HICON AlphaIcon() {
    const uint32_t argb[8] = {0xFFFF0000, 0x8000FF00, 0x00123456, 0xFFFFFFFF,
                              0xFFFF0000, 0x8000FF00, 0x00123456, 0xFFFFFFFF};
    HBITMAP colour = CreateBitmap(4, 2, 1, 32, argb);
    ICONINFO info{TRUE, 0, 0, nullptr, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    return icon;
}

TEST(DrawIconEx, BlendsByAlpha) {
    HICON icon = AlphaIcon();
    ASSERT_NE(icon, nullptr);
    for (int bpp : {16, 24, 32}) {
        Canvas c(8, 4, bpp);
        c.Fill(kBlue);
        ASSERT_TRUE(DrawIconEx(c.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(c.Colour(1, 1), RGB(255, 0, 0));
        EXPECT_EQ(c.Colour(3, 1), kBlue);
        EXPECT_EQ(c.Colour(4, 2), RGB(255, 255, 255));
        const COLORREF half = c.Colour(2, 1);
        EXPECT_NEAR(GetGValue(half), 128, 4);
        EXPECT_NEAR(GetBValue(half), 127, 4);
        EXPECT_EQ(GetRValue(half), 0);
        EXPECT_EQ(c.Colour(0, 0), kBlue);
        EXPECT_EQ(c.Colour(5, 1), kBlue);
        // DI_IMAGE ignores the transparency.
        ASSERT_TRUE(DrawIconEx(c.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_IMAGE));
        EXPECT_EQ(c.Raw(3, 1), EncodeReference(bpp, RGB(0x12, 0x34, 0x56)));
    }
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
}

// Over 16-bit pixels every alpha mixes as over the same colours held in 32
// bits, cut to 16 bits afterwards: every alpha over many colours.
TEST(DrawIconEx, SixteenBitTargetsMixAsTheirColoursIn32Bits) {
    constexpr int kWidth = 256, kHeight = 8;
    std::vector<uint32_t> argb(kWidth * kHeight);
    uint32_t noise = 7;
    for (size_t i = 0; i < argb.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        argb[i] = (uint32_t(i % kWidth) << 24) | (noise >> 8);
    }
    HBITMAP colour = CreateBitmap(kWidth, kHeight, 1, 32, argb.data());
    ICONINFO info{TRUE, 0, 0, nullptr, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    ASSERT_NE(icon, nullptr);
    Canvas narrow(kWidth, kHeight, 16), wide(kWidth, kHeight, 32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const uint16_t v = uint16_t(noise >> 16);
            const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            narrow.SetRaw(x, y, v);
            wide.SetRaw(x, y,
                        (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
                            ((b << 3) | (b >> 2)));
        }
    ASSERT_TRUE(DrawIconEx(narrow.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    ASSERT_TRUE(DrawIconEx(wide.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t w = wide.Raw(x, y);
            const uint32_t cut = ((w >> 8) & 0xF800) | ((w >> 5) & 0x07E0) | ((w >> 3) & 0x1F);
            wrong += narrow.Raw(x, y) != cut;
        }
    EXPECT_EQ(wrong, 0);
    DestroyIcon(icon);
}

TEST(DrawIconEx, MaskMarksTransparentPixels) {
    const uint16_t pixels[4] = {0xF800, 0xF800, 0x07E0, 0x07E0}; // 2 x 2
    const uint8_t maskBits[4] = {0x40, 0, 0x80, 0};              // white = transparent
    HBITMAP colour = CreateBitmap(2, 2, 1, 16, pixels);
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskBits);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    Canvas c(2, 2, 24);
    c.Fill(kBlue);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.Colour(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.Colour(1, 0), kBlue);
    EXPECT_EQ(c.Colour(0, 1), kBlue);
    EXPECT_EQ(c.Colour(1, 1), RGB(0, 255, 0));
    ICONINFO back{};
    ASSERT_TRUE(GetIconInfo(icon, &back));
    BITMAP described{};
    GetObjectW(back.hbmColor, sizeof described, &described);
    EXPECT_EQ(described.bmWidth, 2);
    DeleteObject(back.hbmColor);
    DeleteObject(back.hbmMask);
    DestroyIcon(icon);
}

TEST(DrawIconEx, ScalesClipsAndFillsTheBrush) {
    HICON icon = AlphaIcon();
    Canvas c(12, 6, 16);
    c.Fill(kBlue);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Twice the size, drawn partly off the canvas, over a black background.
    ASSERT_TRUE(DrawIconEx(c.dc, 4, 2, icon, 8, 4, 0, black, DI_NORMAL));
    EXPECT_EQ(c.Colour(4, 2), RGB(255, 0, 0));
    EXPECT_EQ(c.Colour(5, 3), RGB(255, 0, 0));
    EXPECT_EQ(c.Colour(8, 2), RGB(0, 0, 0)); // transparent over the brush
    EXPECT_EQ(c.Colour(10, 5), RGB(255, 255, 255));
    EXPECT_EQ(c.Colour(3, 2), kBlue);
    // Partly off the canvas: what is inside is drawn.
    ASSERT_TRUE(DrawIconEx(c.dc, 11, -1, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.Colour(11, 0), RGB(255, 0, 0));
    EXPECT_FALSE(
        DrawIconEx(c.dc, 0, 0, reinterpret_cast<HICON>(c.bitmap), 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_FALSE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, 0));
    DestroyIcon(icon);
}

} // namespace
