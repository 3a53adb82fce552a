// DecompressImageIndirect: bitmaps through the GDI, and the record's fields.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi.h"
#include "platform/imaging.h"
#include "platform/kernel.h"
#include "png_samples.h"

namespace {

// Shared by both callbacks through lParam. The bytes are borrowed: the vector must outlive the
// decode.
struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
    int progress = 0;
    int completed = 0;
};

// At the end of the data the count is 0, which tells the decoder that nothing is left.
unsigned long ReadMemory(LPSTR buffer, unsigned long size, LPARAM param) {
    auto& m = *reinterpret_cast<Memory*>(param);
    size_t count = std::min<size_t>(size, m.bytes->size() - m.position);
    std::memcpy(buffer, m.bytes->data() + m.position, count);
    m.position += count;
    return count;
}

// The final call, with complete set, is counted apart from those made along the way. No render
// object is expected, because the result is a bitmap.
void Progress(IImageRender* render, BOOL complete, LPARAM param) {
    auto& m = *reinterpret_cast<Memory*>(param);
    EXPECT_EQ(render, nullptr);
    ++(complete ? m.completed : m.progress);
}

struct Result {
    HRESULT hr;
    HBITMAP bitmap;
    IImageRender* render;
    Memory memory;
};

// Fills a whole record and runs it. The record points into r and at the local buffer, which is
// enough because the callbacks are used only during the call.
Result Decompress(const std::vector<uint8_t>& png, int depth, int maxWidth = 10000,
                  int maxHeight = 10000) {
    BYTE buffer[1024] = {};
    // Both outputs start as non-null junk, so a null found afterwards proves that the call itself
    // cleared them, on failure as well.
    Result r{E_FAIL, HBITMAP(1), reinterpret_cast<IImageRender*>(1), {&png}};
    DecompressImageInfo info = {};
    info.dwSize = 60;
    info.pbBuffer = buffer;
    info.dwBufferMax = sizeof(buffer);
    info.phBM = &r.bitmap;
    info.ppImageRender = &r.render;
    info.iBitDepth = depth;
    info.lParam = LPARAM(&r.memory);
    info.iScale = 100;
    info.iMaxWidth = maxWidth;
    info.iMaxHeight = maxHeight;
    info.pfnGetData = ReadMemory;
    info.pfnImageProgress = Progress;
    info.crTransparentOverride = COLORREF(-1);
    r.hr = DecompressImageIndirect(&info);
    return r;
}

// The colour GetPixel gives back after a trip through 5-6-5: the top bits are kept and repeated in
// the low ones. A value of 200 becomes 200 | 6 = 206 in red and blue, and 200 | 3 = 203 in green.
COLORREF Widened565(COLORREF c) {
    auto widen5 = [](unsigned v) { return ((v >> 3) << 3) | (v >> 5); };
    auto widen6 = [](unsigned v) { return ((v >> 2) << 2) | (v >> 6); };
    return RGB(widen5(GetRValue(c)), widen6(GetGValue(c)), widen5(GetBValue(c)));
}

TEST(DecompressImageIndirect, MakesABitmapOfTheRequestedDepth) {
    const auto sample = samples::Make(6, 8, false, false, 40, 30);
    for (int depth : {16, 24, 32}) {
        SCOPED_TRACE(depth);
        Result r = Decompress(sample.png, depth);
        ASSERT_EQ(r.hr, S_OK);
        ASSERT_NE(r.bitmap, nullptr);
        EXPECT_EQ(r.render, nullptr);
        EXPECT_EQ(r.memory.completed, 1);
        BITMAP info = {};
        ASSERT_NE(GetObjectW(r.bitmap, sizeof(info), &info), 0);
        EXPECT_EQ(info.bmWidth, 40);
        EXPECT_EQ(info.bmHeight, 30);
        EXPECT_EQ(info.bmBitsPixel, depth);

        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, r.bitmap);
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                uint32_t v = samples::Flatten(sample.pixels[y * 40 + x]);
                // Flatten puts red in the high byte, while a COLORREF has it in the low one, so
                // the channels are taken apart and put together again.
                COLORREF want = RGB(v >> 16, (v >> 8) & 255, v & 255);
                if (depth == 16)
                    want = Widened565(want);
                wrong += GetPixel(dc, x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
        // A bitmap cannot be deleted while it is selected into a device context, so the old object
        // goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(r.bitmap));
    }
}

TEST(DecompressImageIndirect, ReportsProgressWhileRowsComeIn) {
    // 320 rows with a call after each 32 make 10 progress calls, and the completing call is not
    // among them.
    const auto sample = samples::Make(2, 8, false, false, 240, 320);
    Result r = Decompress(sample.png, 16);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.memory.progress, 10); // every 32 rows
    EXPECT_EQ(r.memory.completed, 1);
    DeleteObject(r.bitmap);
}

TEST(DecompressImageIndirect, ALargerImageIsShrunkToTheMaximum) {
    const auto sample = samples::Make(2, 8, false, false, 200, 100);
    // The width is the side that exceeds its limit; halving it to 100 halves the height to 50 as
    // well.
    Result r = Decompress(sample.png, 16, 100, 100);
    ASSERT_EQ(r.hr, S_OK);
    BITMAP info = {};
    GetObjectW(r.bitmap, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 100);
    EXPECT_EQ(info.bmHeight, 50);
    DeleteObject(r.bitmap);
}

TEST(DecompressImageIndirect, DataThatDoesNotDecodeLeavesNoBitmap) {
    auto png = samples::Make(2, 8, false, false, 64, 64).png;
    png.resize(png.size() / 2);
    // Cleared first, so that the error read below must come from this decode.
    SetLastError(0);
    Result r = Decompress(png, 16);
    EXPECT_EQ(r.hr, IMGDECMP_E_DATA);
    EXPECT_EQ(r.bitmap, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    EXPECT_EQ(r.memory.completed, 0);
}

TEST(DecompressImageIndirect, RefusesAnIncompleteRecord) {
    EXPECT_EQ(DecompressImageIndirect(nullptr), E_INVALIDARG);
    const auto png = samples::Make(2, 8, false, false).png;
    // The image is good and the rest of the record is filled in, so the depth of 8 is the only
    // reason to refuse.
    Result r = Decompress(png, 8);
    EXPECT_EQ(r.hr, E_INVALIDARG);
    EXPECT_EQ(r.bitmap, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace
