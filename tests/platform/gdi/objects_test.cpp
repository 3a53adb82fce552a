// Selection, deletion and stale handles of GDI objects, from one thread and
// from several.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "canvas.h"
#include "platform/kernel.h"

namespace {

BITMAP Describe(HGDIOBJ bitmap) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    return info;
}

TEST(SelectObject, ReturnsWhatWasSelectedBefore) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP a = CreateBitmap(10, 10, 1, 16, nullptr);
    HBITMAP b = CreateBitmap(20, 20, 1, 24, nullptr);
    const HGDIOBJ placeholder = SelectObject(dc, a);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(Describe(placeholder).bmWidth, 1);
    EXPECT_EQ(Describe(placeholder).bmHeight, 1);
    EXPECT_EQ(SelectObject(dc, b), a);
    EXPECT_EQ(SelectObject(dc, placeholder), b);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), placeholder);

    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
    LOGFONTW lf{};
    lf.lfHeight = -16;
    HFONT font = CreateFontIndirectW(&lf);
    EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));

    EXPECT_TRUE(DeleteDC(dc));
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(a), static_cast<HGDIOBJ>(b),
                           static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(font)})
        EXPECT_TRUE(DeleteObject(object));
}

// Given room for a DIBSECTION, a DIB section tells its header (the sign of
// biHeight is its row order) and its 16-bit masks; other bitmaps stay BITMAPs.
TEST(GetObjectW, DescribesADibSectionWithItsHeader) {
    struct Case {
        int bits;
        LONG height;
    };
    for (const Case c : {Case{24, 6}, Case{16, -6}}) {
        BITMAPINFO* info = static_cast<BITMAPINFO*>(calloc(1, sizeof(BITMAPINFO) + 12));
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = 5;
        info->bmiHeader.biHeight = c.height;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = WORD(c.bits);
        info->bmiHeader.biCompression = c.bits == 16 ? BI_BITFIELDS : BI_RGB;
        const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        memcpy(info->bmiColors, masks, sizeof masks);
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
        free(info);
        ASSERT_NE(section, nullptr);
        DIBSECTION described{};
        ASSERT_EQ(GetObjectW(section, sizeof described, &described), int(sizeof described));
        EXPECT_EQ(described.dsBm.bmBits, bits);
        EXPECT_EQ(described.dsBmih.biHeight, c.height);
        EXPECT_EQ(described.dsBmih.biBitCount, c.bits);
        EXPECT_EQ(described.dsBmih.biSizeImage, DWORD(described.dsBm.bmWidthBytes * 6));
        EXPECT_EQ(described.dsBitfields[1], c.bits == 16 ? 0x07E0u : 0u);
        DeleteObject(section);
    }
    HBITMAP plain = CreateBitmap(5, 6, 1, 16, nullptr);
    DIBSECTION described{};
    EXPECT_EQ(GetObjectW(plain, sizeof described, &described), int(sizeof(BITMAP)));
    DeleteObject(plain);
}

TEST(SelectObject, ABitmapGoesIntoOneDCAtATime) {
    HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 16, nullptr);
    ASSERT_NE(SelectObject(first, bitmap), nullptr);
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Once the first DC is gone the bitmap is free again.
    DeleteDC(first);
    EXPECT_NE(SelectObject(second, bitmap), nullptr);
    DeleteDC(second);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(StaleHandles, FailCleanly) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 16, nullptr);
    HBRUSH brush = CreateSolidBrush(0);
    ASSERT_TRUE(DeleteObject(bitmap));
    ASSERT_TRUE(DeleteObject(brush));
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
    EXPECT_EQ(SelectObject(dc, brush), nullptr);
    RECT r{0, 0, 1, 1};
    EXPECT_FALSE(FillRect(dc, &r, brush));
    EXPECT_EQ(GetObjectW(bitmap, sizeof(BITMAP), nullptr), 0);
    // Handles of the wrong kind, and values that never were handles.
    EXPECT_FALSE(DeleteObject(dc));
    EXPECT_EQ(SelectObject(dc, dc), nullptr);
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(bitmap), GetStockObject(BLACK_BRUSH)), nullptr);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_FALSE(DeleteObject(event));
    EXPECT_EQ(SelectObject(static_cast<HDC>(event), GetStockObject(BLACK_BRUSH)), nullptr);
    CloseHandle(event);
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(0x1234)));
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
}

TEST(DeleteObject, ASelectedBitmapStaysUsableUntilDeselected) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 16, nullptr);
    HGDIOBJ placeholder = SelectObject(dc, bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap)); // the handle is gone at once
    EXPECT_EQ(SetPixel(dc, 1, 1, RGB(255, 255, 255)), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(SelectObject(dc, placeholder), bitmap);
    DeleteDC(dc);
}

TEST(StockObjects, AreNeverDeleted) {
    for (int index : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                      SYSTEM_FONT, DEFAULT_GUI_FONT}) {
        HGDIOBJ stock = GetStockObject(index);
        ASSERT_NE(stock, nullptr) << index;
        EXPECT_TRUE(DeleteObject(stock));
        EXPECT_EQ(GetStockObject(index), stock);
        EXPECT_NE(GetObjectType(stock), 0u);
    }
    EXPECT_EQ(GetStockObject(99), nullptr);
    Canvas c(3, 3, 24);
    c.Fill(RGB(9, 9, 9));
    RECT all{0, 0, 3, 3};
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(c.Colour(1, 1), RGB(9, 9, 9));
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(c.Colour(1, 1), RGB(128, 128, 128));
}

TEST(GetObjectW, SizesAndBuffers) {
    HBITMAP bitmap = CreateBitmap(5, 7, 1, 32, nullptr);
    EXPECT_EQ(GetObjectW(bitmap, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    char small[4];
    EXPECT_EQ(GetObjectW(bitmap, sizeof small, small), 0);
    const BITMAP info = Describe(bitmap);
    EXPECT_EQ(info.bmWidthBytes, 20);
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(info.bmBits, nullptr); // not a DIB section
    DeleteObject(bitmap);
    LOGFONTW lf{};
    lf.lfHeight = -22;
    lf.lfWeight = FW_BOLD;
    HFONT font = CreateFontIndirectW(&lf);
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, -22);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    DeleteObject(font);
}

// Many threads create, select, draw with and delete objects while others
// hammer handles that are already gone; nothing may crash or leak into the
// wrong object.
TEST(ObjectTable, IsSafeAcrossThreads) {
    std::atomic<bool> stop{false};
    std::vector<HGDIOBJ> dead;
    for (int i = 0; i < 64; ++i) {
        HGDIOBJ brush = CreateSolidBrush(RGB(i, 0, 0));
        DeleteObject(brush);
        dead.push_back(brush);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 300; ++i) {
                HDC dc = CreateCompatibleDC(nullptr);
                HBITMAP bitmap = CreateBitmap(8, 8, 1, 16, nullptr);
                HBRUSH brush = CreateSolidBrush(RGB(t * 60, i % 256, 0));
                HGDIOBJ old = SelectObject(dc, bitmap);
                RECT r{0, 0, 8, 8};
                FillRect(dc, &r, brush);
                if (GetPixel(dc, 3, 3) != SetPixel(dc, 3, 3, RGB(t * 60, i % 256, 0)))
                    ++failures;
                SelectObject(dc, old);
                if (!DeleteObject(brush) || !DeleteObject(bitmap) || !DeleteDC(dc))
                    ++failures;
            }
        });
    threads.emplace_back([&] {
        while (!stop)
            for (HGDIOBJ handle : dead)
                if (DeleteObject(handle))
                    ++failures;
    });
    for (int t = 0; t < 4; ++t)
        threads[t].join();
    stop = true;
    threads.back().join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace

// A clip limits every drawing call to what is left of it; a null region
// gives the DC back what it could draw on when it was made.
TEST(Clipping, IntersectsThenGivesBackTheWholeBitmap) {
    Canvas c(10, 8, 16);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const RECT all{0, 0, 10, 8};
    FillRect(c.dc, &all, black);
    EXPECT_EQ(IntersectClipRect(c.dc, 2, 1, 8, 6), SIMPLEREGION);
    EXPECT_EQ(IntersectClipRect(c.dc, 4, 0, 20, 20), SIMPLEREGION); // now 4..8 x 1..6
    FillRect(c.dc, &all, white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 4 && x < 8 && y >= 1 && y < 6;
            EXPECT_EQ(c.Colour(x, y), inside ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x << "," << y;
        }
    EXPECT_EQ(IntersectClipRect(c.dc, 0, 0, 2, 2), NULLREGION);
    EXPECT_EQ(SetPixel(c.dc, 1, 1, RGB(255, 255, 255)), CLR_INVALID) << "nothing is left";
    EXPECT_EQ(SelectClipRgn(c.dc, nullptr), SIMPLEREGION);
    FillRect(c.dc, &all, white);
    EXPECT_EQ(c.Colour(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(c.Colour(9, 7), RGB(255, 255, 255));
    EXPECT_EQ(IntersectClipRect(nullptr, 0, 0, 1, 1), RGN_ERROR);
    EXPECT_EQ(SelectClipRgn(c.dc, reinterpret_cast<HRGN>(1)), RGN_ERROR) << "no regions";
}
