// DCs on a surface of someone else's, as the window system makes them for
// a window's own surface, and the surface copies that compose the screen.
#include <gtest/gtest.h>

#include "gdi/internal.h"

namespace {

using platform::gdi::BlitSurface;
using platform::gdi::CreateSurface;
using platform::gdi::CreateSurfaceDC;
using platform::gdi::DCSurface;
using platform::gdi::DecodePixel;
using platform::gdi::ReadPixel;
using platform::gdi::SetDCClip;
using platform::gdi::SetDCOrigin;
using platform::gdi::Surface;

COLORREF At(const Surface& s, int x, int y) {
    return DecodePixel(s.bitsPerPixel, ReadPixel(s, x, y));
}

// The box around the pixels that are not black.
RECT Painted(const Surface& s) {
    RECT box{s.width, s.height, 0, 0};
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (At(s, x, y) != 0) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

void ExpectRect(const RECT& got, const RECT& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST(SurfaceDC, DrawsThroughTheOriginInsideTheClip) {
    auto surface = CreateSurface(100, 80, 16);
    ASSERT_TRUE(surface);
    HDC dc = CreateSurfaceDC(surface, POINT{10, 20}, RECT{15, 25, 60, 70});
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(DCSurface(dc), surface);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RECT small{0, 0, 10, 10};
    FillRect(dc, &small, white); // device (0,0)-(10,10) is surface (10,20)-(20,30)
    ExpectRect(Painted(*surface), RECT{15, 25, 20, 30});
    RECT all{-100, -100, 200, 200};
    FillRect(dc, &all, white);
    ExpectRect(Painted(*surface), RECT{15, 25, 60, 70});
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID); // outside the clip

    // A new clip and origin take effect at once; text keeps to the clip too.
    ASSERT_TRUE(SetDCClip(dc, RECT{0, 0, 100, 10}));
    ASSERT_TRUE(SetDCOrigin(dc, POINT{0, 0}));
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    RECT text{0, 0, 100, 40};
    DrawTextW(dc, u"Vantor", -1, &text, DT_SINGLELINE);
    bool redInside = false;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            if (GetRValue(At(*surface, x, y)) && !GetGValue(At(*surface, x, y))) {
                EXPECT_LT(y, 10) << x << "," << y;
                redInside = true;
            }
    EXPECT_TRUE(redInside);
    DeleteDC(dc);
}

TEST(SurfaceDC, KeepsItsSurfaceAndRefusesBitmaps) {
    auto surface = CreateSurface(8, 8, 32);
    HDC dc = CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 8, 8});
    surface.reset(); // the window let go of it; the DC still draws on it
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 16, nullptr);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
    EXPECT_EQ(SetPixel(dc, 7, 7, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, 7, 7), RGB(1, 2, 3));
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
    // Copies between a surface DC and a memory DC work both ways.
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_TRUE(BitBlt(memory, 0, 0, 4, 4, dc, 4, 4, SRCCOPY));
    EXPECT_EQ(GetPixel(memory, 3, 3), RGB(0, 0, 0)); // RGB(1, 2, 3) in RGB565
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(SetDCClip(dc, RECT{}));
    EXPECT_EQ(DCSurface(dc), nullptr);
    EXPECT_EQ(CreateSurfaceDC(nullptr, POINT{0, 0}, RECT{}), nullptr);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

TEST(BlitSurface, ComposesClippedAndConverted) {
    auto screen = CreateSurface(24, 16, 16);
    auto window = CreateSurface(10, 10, 24, true);
    platform::gdi::FillSurface(*window, RECT{0, 0, 10, 10}, RGB(0, 255, 0));
    platform::gdi::FillSurface(*window, RECT{0, 0, 1, 1}, RGB(255, 0, 0));
    // Part of the window off the screen's left edge, the rest limited by a clip.
    const RECT clip{0, 0, 20, 6};
    BlitSurface(*window, RECT{0, 0, 10, 10}, *screen, POINT{-2, 3}, &clip);
    ExpectRect(Painted(*screen), RECT{0, 3, 8, 6});
    EXPECT_EQ(At(*screen, 0, 3), RGB(0, 255, 0));
    BlitSurface(*window, RECT{0, 0, 10, 10}, *screen, POINT{14, 0});
    EXPECT_EQ(At(*screen, 14, 0), RGB(255, 0, 0));
    ExpectRect(Painted(*screen), RECT{0, 0, 24, 10});
    // Within one surface, overlapping.
    BlitSurface(*screen, RECT{14, 0, 24, 10}, *screen, POINT{13, 1});
    EXPECT_EQ(At(*screen, 13, 1), RGB(255, 0, 0));
    EXPECT_EQ(At(*screen, 14, 2), RGB(0, 255, 0));
}

TEST(Surfaces, RefuseBadSizes) {
    EXPECT_FALSE(CreateSurface(0, 10, 16));
    EXPECT_FALSE(CreateSurface(10, -1, 16));
    EXPECT_FALSE(CreateSurface(10, 10, 8));
    EXPECT_FALSE(CreateSurface(1 << 20, 1 << 20, 32));
    auto s = CreateSurface(3, 2, 24);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->stride, 12);
}

} // namespace
