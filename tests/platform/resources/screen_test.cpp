// A sample screen built from a library's resources with the GDI: a decoded
// picture with its colour key, icons at several sizes, a title bar and
// text. It is shown on the headless screen and written next to the test's
// output as resources_sample_screen.png for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/imaging.h"
#include "platform/kernel.h"
#include "platform/resources.h"
#include "platform/test/host.h"

namespace {

struct Reader {
    const unsigned char* data;
    unsigned long size;
    unsigned long position;
};

unsigned long CALLBACK ReadResource(LPSTR buffer, unsigned long size, LPARAM param) {
    auto* reader = reinterpret_cast<Reader*>(param);
    const unsigned long count = std::min(size, reader->size - reader->position);
    std::memcpy(buffer, reader->data + reader->position, count);
    reader->position += count;
    return count;
}

HBITMAP DecodePicture(HMODULE module, HDC dc) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(200), RT_RCDATA);
    Reader reader{static_cast<const unsigned char*>(LoadResource(module, found)),
                  SizeofResource(module, found), 0};
    BYTE buffer[1024] = {};
    HBITMAP bitmap = nullptr;
    DecompressImageInfo info{};
    info.dwSize = 60;
    info.pbBuffer = buffer;
    info.dwBufferMax = sizeof buffer;
    info.phBM = &bitmap;
    info.iBitDepth = 16;
    info.lParam = reinterpret_cast<LPARAM>(&reader);
    info.hdc = dc;
    info.iScale = 100;
    info.iMaxWidth = 10000;
    info.iMaxHeight = 10000;
    info.pfnGetData = ReadResource;
    info.crTransparentOverride = static_cast<COLORREF>(-1);
    return SUCCEEDED(DecompressImageIndirect(&info)) ? bitmap : nullptr;
}

HFONT Font(LONG height, LONG weight) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    const char16_t face[] = u"Tahoma";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

void Fill(HDC dc, RECT r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

TEST(SampleScreen, PictureIconsAndText) {
    HMODULE module = LoadLibraryW(u"res_sample");
    ASSERT_NE(module, nullptr);
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP frame = CreateBitmap(240, 320, 1, 16, nullptr);
    HGDIOBJ placeholder = SelectObject(screen, frame);
    Fill(screen, {0, 0, 240, 320}, RGB(214, 226, 240));
    Fill(screen, {0, 0, 240, 23}, RGB(255, 255, 255));

    // The title bar: an icon and the title, drawn as the top bar draws its title.
    DrawIconEx(screen, 4, 3, LoadIconW(module, MAKEINTRESOURCEW(101)), 0, 0, 0, nullptr, DI_NORMAL);
    RECT title{30, 3, 145, 23};
    SetBkMode(screen, TRANSPARENT);
    SetTextColor(screen, RGB(0, 0, 0));
    DrawTextW(screen, u"Vantor Vize2", -1, &title, DT_SINGLELINE);

    // The picture, twice its size, its top-left colour (the magenta frame) left out.
    HDC pictureDC = CreateCompatibleDC(screen);
    HBITMAP picture = DecodePicture(module, screen);
    ASSERT_NE(picture, nullptr);
    HGDIOBJ before = SelectObject(pictureDC, picture);
    const COLORREF key = GetPixel(pictureDC, 0, 0);
    EXPECT_EQ(key, RGB(255, 0, 255));
    ASSERT_TRUE(TransparentImage(screen, 10, 34, 128, 80, pictureDC, 0, 0, 64, 40, key));

    // Icons: as stored, scaled down, scaled up, and one of an odd size.
    const int sizes[] = {16, 24, 32, 48};
    int x = 116;
    for (int size : sizes) {
        HICON icon = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0));
        DrawIconEx(screen, x, 34 + (48 - size), icon, 0, 0, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
        x += size - 4;
    }
    DrawIconEx(screen, 160, 92, LoadIconW(module, u"ARROW"), 0, 0, 0, nullptr, DI_NORMAL);

    // Text: a bold line on an opaque box, a centred box with an ellipsis, a wrapped paragraph.
    HFONT bold = Font(-22, FW_BOLD), normal = Font(-13, FW_NORMAL);
    HGDIOBJ systemFont = SelectObject(screen, bold);
    SetBkMode(screen, OPAQUE);
    SetBkColor(screen, RGB(255, 255, 255));
    ExtTextOutW(screen, 10, 126, ETO_OPAQUE, nullptr, u"Chiamata in arrivo", 18, nullptr);
    SelectObject(screen, normal);
    RECT box{10, 162, 230, 186};
    Fill(screen, box, RGB(40, 60, 110));
    SetBkMode(screen, TRANSPARENT);
    SetTextColor(screen, RGB(255, 255, 255));
    DrawTextW(screen, u"Mario Rossi, cellulare +39 333 1234567 (casa)", -1, &box,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
    RECT paragraph{10, 196, 230, 310};
    SetTextColor(screen, RGB(20, 20, 20));
    DrawTextW(screen,
              u"Rispondi, Rifiuta o Nascondi: la chiamata resta nel registro eventi finché "
              u"non la cancelli.\nSegnale 18, batteria 75%.",
              -1, &paragraph, DT_WORDBREAK | DT_NOPREFIX);

    // What the frame must show.
    int magenta = 0;
    for (int py = 34; py < 114; ++py)
        for (int px = 10; px < 138; ++px)
            magenta += GetPixel(screen, px, py) == RGB(255, 0, 255);
    EXPECT_EQ(magenta, 0);
    const COLORREF background = GetPixel(screen, 2, 318);
    EXPECT_EQ(GetPixel(screen, 10, 34), background);       // the frame, left out
    EXPECT_NE(GetPixel(screen, 40, 60), background);       // inside the picture
    EXPECT_EQ(GetPixel(screen, 4, 3), RGB(255, 255, 255)); // the icon's transparent corner

    ASSERT_TRUE(platform::test::ShowBitmap(frame));
    EXPECT_EQ(platform::test::ScreenPixel(40, 60), GetPixel(screen, 40, 60));
    EXPECT_TRUE(platform::test::SaveScreenshot("resources_sample_screen.png"));

    SelectObject(screen, systemFont);
    SelectObject(pictureDC, before);
    DeleteObject(picture);
    DeleteDC(pictureDC);
    DeleteObject(bold);
    DeleteObject(normal);
    SelectObject(screen, placeholder);
    DeleteObject(frame);
    DeleteDC(screen);
    FreeLibrary(module);
}

} // namespace
