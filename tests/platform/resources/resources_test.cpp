// The resource calls on a library built with a resource list, on the
// program's own table, and on modules that have none.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../gdi/canvas.h"
#include "platform/kernel.h"
#include "platform/resources.h"

namespace {

// Reads in binary mode so that no byte is changed on the way. A file that can't be opened gives an
// empty string, so a caller has to check for that before comparing.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct IconSize {
    LONG width;
    LONG height;
};

// GetIconInfo hands out two new bitmaps that the caller owns, hence both deletes. If it fails the
// result is 0 x 0, which matches none of the sizes the tests expect.
IconSize SizeOf(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return {0, 0};
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, bitmap.bmHeight};
}

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the bodies use `module`
        // without checking it.
        module = LoadLibraryW(u"res_sample");
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    HMODULE module = nullptr;
};

TEST_F(Resources, RawDataThroughFindLoadSizeofLock) {
    const std::string png = FileBytes(SAMPLE_DIR "/picture.png");
    ASSERT_FALSE(png.empty());
    // Two resources, each reached by several spellings. "#200" is the number 200 written as text,
    // and a type given by name matches in either case. All five lookups must lead to the bytes of
    // picture.png.
    struct {
        LPCWSTR name;
        LPCWSTR type;
    } lookups[] = {{MAKEINTRESOURCEW(200), RT_RCDATA},
                   {u"#200", RT_RCDATA},
                   {MAKEINTRESOURCEW(201), u"PNG"},
                   {MAKEINTRESOURCEW(201), u"png"},
                   {u"#201", u"Png"}};
    for (const auto& lookup : lookups) {
        HRSRC found = FindResourceW(module, lookup.name, lookup.type);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(SizeofResource(module, found), png.size());
        HGLOBAL data = LoadResource(module, found);
        ASSERT_NE(data, nullptr);
        // Locking gives back the handle itself: it is already the address of the data, which is
        // why the next check reads straight from it.
        EXPECT_EQ(LockResource(data), data);
        EXPECT_EQ(std::string(static_cast<const char*>(data), png.size()), png);
    }
    EXPECT_NE(FindResourceW(module, u"arrow", RT_GROUP_ICON), nullptr);
    EXPECT_NE(FindResourceW(module, u"ARROW", RT_GROUP_ICON), nullptr);
}

TEST_F(Resources, MissingResourcesFailCleanly) {
    // Cleared first, so that an error left by an earlier call can't satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(999), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // 200 exists as RT_RCDATA, but the library has nothing of type RT_DIALOG. The error must
    // therefore name the type, where the lookup of 999 above blamed the name.
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(200), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(FindResourceW(module, nullptr, RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceW(module, u"#", RT_RCDATA), nullptr);
    // Ids have 16 bits. 70000 doesn't fit (cut to 16 bits it would be 4464), so the lookup has to
    // fail.
    EXPECT_EQ(FindResourceW(module, u"#70000", RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceW(module, u"", RT_RCDATA), nullptr);
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(999), IMAGE_ICON, 16, 16, 0), nullptr);
    // 101 is an icon: the number alone isn't enough, the kind asked for must match too.
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_CURSOR, 16, 16, 0), nullptr);
    // The buffer starts with text in it, so the zero found afterwards shows that a failed load
    // still empties it.
    WCHAR buffer[8] = u"x";
    EXPECT_EQ(LoadStringW(module, 3, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(LoadStringW(module, 4000, buffer, 8), 0);
    EXPECT_EQ(LoadStringW(module, 1, nullptr, 8), 0);
    // A resource handle of one module means nothing to another.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(200), RT_RCDATA);
    EXPECT_EQ(LoadResource(nullptr, found), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, found), 0u);
    // A pointer that never came from FindResourceW has size 0, even with the right module.
    EXPECT_EQ(SizeofResource(module, reinterpret_cast<HRSRC>(buffer)), 0u);
}

TEST_F(Resources, StringsIntoABufferOrAsAPointer) {
    WCHAR buffer[32];
    // The result counts UTF-16 units without the terminator: 12 for "VANTORLOADER".
    EXPECT_EQ(LoadStringW(module, 1, buffer, 32), 12);
    EXPECT_EQ(std::u16string(buffer), u"VANTORLOADER");
    EXPECT_EQ(LoadStringW(module, 2, buffer, 32), 11);
    EXPECT_EQ(std::u16string(buffer), u"Titolo TIV4");
    EXPECT_EQ(LoadStringW(module, 17, buffer, 32), 6);
    EXPECT_EQ(std::u16string(buffer), u"Perché");
    // Quotes and the tab count as one unit each: 5 + 1 + 6 + 1 + 4 = 17.
    EXPECT_EQ(LoadStringW(module, 18, buffer, 32), 17);
    EXPECT_EQ(std::u16string(buffer), u"Città \"Roma\"\tfine");
    // Truncated to the buffer, always terminated.
    EXPECT_EQ(LoadStringW(module, 1, buffer, 7), 6);
    EXPECT_EQ(std::u16string(buffer), u"VANTOR");
    // Size 0: a read-only pointer to the text, which is not terminated.
    const WCHAR* text = nullptr;
    // With size 0 the buffer argument is really the address of a pointer, which the call fills in.
    // The returned length is the only bound on the text, so the string below is built from exactly
    // 11 units.
    EXPECT_EQ(LoadStringW(module, 2, reinterpret_cast<LPWSTR>(&text), 0), 11);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, 11), u"Titolo TIV4");
}

TEST_F(Resources, IconsAtTheirOwnAndAtAskedSizes) {
    HICON shared = LoadIconW(module, MAKEINTRESOURCEW(101));
    ASSERT_NE(shared, nullptr);
    // LoadIconW shares one handle between calls, so its icons aren't destroyed after use. Those
    // LoadImageW makes in the loop below belong to the caller and are.
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(101)), shared);
    EXPECT_EQ(SizeOf(shared).width, 16);
    EXPECT_EQ(SizeOf(LoadIconW(module, u"Arrow")).width, 25);
    EXPECT_EQ(SizeOf(LoadIconW(module, u"Arrow")).height, 10);
    // The zeros are the special cases. One zero side follows the other (48, 0 gives 48 x 48), two
    // zeros give the stored 16 x 16, and two zeros with LR_DEFAULTSIZE give the system's 32 x 32.
    struct {
        int cx, cy;
        UINT flags;
        LONG width, height;
    } cases[] = {{16, 16, 0, 16, 16}, {32, 32, 0, 32, 32}, {24, 24, 0, 24, 24},
                 {48, 0, 0, 48, 48},  {0, 0, 0, 16, 16},   {0, 0, LR_DEFAULTSIZE, 32, 32}};
    for (const auto& c : cases) {
        HICON icon = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, c.cx, c.cy, c.flags));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(SizeOf(icon).width, c.width) << c.cx << "x" << c.cy;
        EXPECT_EQ(SizeOf(icon).height, c.height) << c.cx << "x" << c.cy;
        EXPECT_TRUE(DestroyIcon(icon));
    }
    // A shared icon destroyed by mistake is made again rather than handed out stale.
    DestroyIcon(shared);
    HICON again = LoadIconW(module, MAKEINTRESOURCEW(101));
    EXPECT_NE(again, shared);
    EXPECT_EQ(SizeOf(again).width, 16);
}

TEST_F(Resources, IconsDrawWithTheirTransparency) {
    HICON icon =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 16, 16, 0));
    Canvas c(16, 16, 24);
    // Yellow has full red and green and no blue, so a blend with black shows in the red while the
    // blue stays 0.
    c.Fill(RGB(255, 255, 0));
    // Width and height 0 without DI_DEFAULTSIZE draw the icon at its own size.
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.Colour(0, 0), RGB(255, 255, 0));      // none
    EXPECT_EQ(c.Colour(5, 1), RGB(0x20, 0x20, 0x20)); // k
    EXPECT_EQ(c.Colour(6, 3), RGB(0x80, 0xB0, 0xF0)); // l
    const COLORREF shadow = c.Colour(11, 14);         // s: black at 0x60 of 255
    // 0x60 is 96, so 255 - 96 = 159 of the yellow's red is left. The tolerance of 2 allows for
    // rounding in the blend.
    EXPECT_NEAR(GetRValue(shadow), 255 * (255 - 0x60) / 255, 2);
    EXPECT_EQ(GetBValue(shadow), 0);
    DestroyIcon(icon);
}

TEST_F(Resources, BitmapsAsSixteenBitBitmaps) {
    HBITMAP bitmap =
        static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 25);
    EXPECT_EQ(info.bmHeight, 10);
    EXPECT_EQ(info.bmBitsPixel, 16);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Red and blue are stored as 8 of 31 and widen to (8 << 3) | (8 >> 2) = 0x42. Green is stored
    // as 48 of 63 and widens to (48 << 2) | (48 >> 4) = 0xC3.
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(0x42, 0xC3, 0x42)); // g in RGB565
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    HBITMAP scaled = static_cast<HBITMAP>(
        LoadImageW(module, MAKEINTRESOURCEW(102), IMAGE_BITMAP, 50, 20, LR_DEFAULTCOLOR));
    GetObjectW(scaled, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 50);
    EXPECT_EQ(info.bmHeight, 20);
    DeleteObject(scaled);
    // The icon's number asked for as a bitmap finds nothing.
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 0, 0, 0), nullptr);
}

TEST(ProgramResources, ANullModuleIsTheProgram) {
    WCHAR buffer[16];
    EXPECT_EQ(LoadStringW(nullptr, 7, buffer, 16), 9);
    EXPECT_EQ(std::u16string(buffer), u"programma");
    // The program's real handle must reach the same table as null does.
    EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 7, buffer, 16), 9);
    EXPECT_EQ(SizeOf(LoadIconW(nullptr, MAKEINTRESOURCEW(5))).width, 25);
    // The library's resources are not the program's.
    EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 16), 0);
}

// A library without resources still loads. Its lookups fail with an error of their own, distinct
// from those for a missing type or name.
TEST(ModulesWithoutResources, FindNothing) {
    HMODULE plain = LoadLibraryW(u"res_plain");
    ASSERT_NE(plain, nullptr);
    SetLastError(0);
    EXPECT_EQ(FindResourceW(plain, MAKEINTRESOURCEW(1), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    WCHAR buffer[8];
    EXPECT_EQ(LoadStringW(plain, 1, buffer, 8), 0);
    FreeLibrary(plain);
    // A handle that is no module at all.
    EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(buffer), MAKEINTRESOURCEW(1), RT_RCDATA),
              nullptr);
    EXPECT_EQ(LoadIconW(reinterpret_cast<HMODULE>(0x1234), MAKEINTRESOURCEW(101)), nullptr);
}

} // namespace
