// Copies, conversions, scaling, colour keys and fills, pixel for pixel
// against plain reference loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "canvas.h"
#include "gdi/pixels.h"
#include "platform/test/gdi.h"

namespace {

constexpr int kDepths[] = {16, 24, 32};

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// What a destination pixel must hold after receiving `src`'s pixel (x, y).
uint32_t Converted(const Canvas& src, int x, int y, int dstBpp) {
    return EncodeReference(dstBpp, src.Colour(x, y));
}

// A copy of a canvas's pixel values, to compare against after a call.
std::vector<uint32_t> Snapshot(const Canvas& c) {
    std::vector<uint32_t> out;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            out.push_back(c.Raw(x, y));
    return out;
}

// Expected result of BitBlt(dst, x, y, w, h, src, sx, sy) with both sizes positive.
std::vector<uint32_t> ReferenceBlt(const Canvas& dst, int x, int y, int w, int h, const Canvas& src,
                                   int sx, int sy) {
    std::vector<uint32_t> out = Snapshot(dst);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int dx = x + i, dy = y + j, fx = sx + i, fy = sy + j;
            if (dx < 0 || dy < 0 || dx >= dst.w || dy >= dst.h || fx < 0 || fy < 0 || fx >= src.w ||
                fy >= src.h)
                continue;
            out[dy * dst.w + dx] = Converted(src, fx, fy, dst.bpp);
        }
    return out;
}

// Expected result of a nearest-neighbour stretch (centre sampling, negative
// sizes mirror), optionally colour-keyed with a key as stored in the source.
std::vector<uint32_t> ReferenceStretch(const Canvas& dst, int x, int y, int w, int h,
                                       const Canvas& src, int sx, int sy, int sw, int sh,
                                       const uint32_t* key) {
    std::vector<uint32_t> out = Snapshot(dst);
    const int aw = std::abs(w), ah = std::abs(h), asw = std::abs(sw), ash = std::abs(sh);
    const int x0 = w < 0 ? x + w : x, y0 = h < 0 ? y + h : y;
    const int sx0 = sw < 0 ? sx + sw : sx, sy0 = sh < 0 ? sy + sh : sy;
    for (int j = 0; j < ah; ++j)
        for (int i = 0; i < aw; ++i) {
            int ki = static_cast<int>((2LL * i + 1) * asw / (2LL * aw));
            int kj = static_cast<int>((2LL * j + 1) * ash / (2LL * ah));
            if ((w < 0) != (sw < 0))
                ki = asw - 1 - ki;
            if ((h < 0) != (sh < 0))
                kj = ash - 1 - kj;
            const int dx = x0 + i, dy = y0 + j, fx = sx0 + ki, fy = sy0 + kj;
            if (dx < 0 || dy < 0 || dx >= dst.w || dy >= dst.h || fx < 0 || fy < 0 || fx >= src.w ||
                fy >= src.h)
                continue;
            if (key && src.Raw(fx, fy) == *key)
                continue;
            out[dy * dst.w + dx] = Converted(src, fx, fy, dst.bpp);
        }
    return out;
}

class FastPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { platform::test::SetGdiFastPaths(GetParam()); }
    void TearDown() override { platform::test::SetGdiFastPaths(true); }
};

// Random depths, sizes, positions and contents; every result must match the
// reference exactly, and the CRC of all results must be the same whichever
// path ran.
uint32_t RandomBlitRun(bool stretch) {
    std::mt19937 random(20261218);
    uint32_t crc = 0;
    for (int round = 0; round < 300; ++round) {
        const int sb = kDepths[random() % 3], db = kDepths[random() % 3];
        Canvas src(1 + random() % 23, 1 + random() % 17, sb, random() % 2);
        Canvas dst(1 + random() % 23, 1 + random() % 17, db, random() % 2);
        src.Randomise(random);
        dst.Randomise(random);
        const int x = int(random() % 30) - 8, y = int(random() % 24) - 6;
        const int sx = int(random() % 30) - 8, sy = int(random() % 24) - 6;
        int w = int(random() % 28) - 4, h = int(random() % 22) - 4;
        std::vector<uint32_t> expected;
        if (stretch) {
            const int sw = int(random() % 28) - 4, sh = int(random() % 22) - 4;
            expected = (w && h && sw && sh)
                           ? ReferenceStretch(dst, x, y, w, h, src, sx, sy, sw, sh, nullptr)
                           : Snapshot(dst);
            EXPECT_TRUE(StretchBlt(dst.dc, x, y, w, h, src.dc, sx, sy, sw, sh, SRCCOPY));
        } else {
            const int nx = w < 0 ? x + w : x, ny = h < 0 ? y + h : y;
            const int nsx = w < 0 ? sx + w : sx, nsy = h < 0 ? sy + h : sy;
            expected = ReferenceBlt(dst, nx, ny, std::abs(w), std::abs(h), src, nsx, nsy);
            EXPECT_TRUE(BitBlt(dst.dc, x, y, w, h, src.dc, sx, sy, SRCCOPY));
        }
        const std::vector<uint32_t> got = Snapshot(dst);
        EXPECT_EQ(got, expected) << "round " << round << ": " << sb << " -> " << db;
        if (got != expected)
            break;
        crc = Crc32(crc, reinterpret_cast<const uint8_t*>(got.data()), got.size() * 4);
    }
    return crc;
}

TEST_P(FastPaths, RandomCopiesAndConversionsMatchTheReference) {
    static uint32_t firstCrc = 0;
    const uint32_t crc = RandomBlitRun(false);
    if (firstCrc == 0)
        firstCrc = crc;
    EXPECT_EQ(crc, firstCrc);
}

TEST_P(FastPaths, RandomStretchesMatchTheReference) {
    static uint32_t firstCrc = 0;
    const uint32_t crc = RandomBlitRun(true);
    if (firstCrc == 0)
        firstCrc = crc;
    EXPECT_EQ(crc, firstCrc);
}

// The 16 <-> 24-bit row conversions come in several builds (plain loops,
// AVX2, AVX-512); each one this machine runs must copy rows of every width
// around and beyond its step exactly, and leave the pixels beside them alone.
TEST(RowConversions, EveryBuildCopiesEveryRowWidthExactly) {
    using platform::gdi::RowKernels;
    std::mt19937 random(20261218);
    for (RowKernels kernels : {RowKernels::Plain, RowKernels::Avx2, RowKernels::Vbmi}) {
        if (!platform::gdi::MachineRuns(kernels))
            continue;
        platform::gdi::LimitRowKernels(kernels);
        for (const auto& [sb, db] : {std::pair{16, 24}, std::pair{24, 16}})
            for (int width = 1; width <= 100; ++width) {
                Canvas src(width, 2, sb, true);
                Canvas dst(width + 3, 2, db, db == 24);
                src.Randomise(random);
                dst.Randomise(random);
                const auto expected = ReferenceBlt(dst, 1, 0, width, 2, src, 0, 0);
                ASSERT_TRUE(BitBlt(dst.dc, 1, 0, width, 2, src.dc, 0, 0, SRCCOPY));
                ASSERT_EQ(Snapshot(dst), expected)
                    << "build " << int(kernels) << ", " << sb << " -> " << db << ", " << width;
            }
    }
    platform::gdi::LimitRowKernels(RowKernels::Vbmi);
}

// The block copy under every whole-row copy: sizes around its step of 128
// bytes, from and to every alignment, touching nothing beside.
TEST(CopyBytes, CopiesEverySizeAtEveryAlignmentExactly) {
    std::mt19937 random(20261231);
    std::vector<uint8_t> from(5200);
    for (uint8_t& byte : from)
        byte = uint8_t(random());
    for (size_t size : {0, 1, 31, 127, 128, 129, 255, 256, 383, 4096, 5000})
        for (size_t fromAt : {0, 3, 16})
            for (size_t toAt : {0, 1, 16, 33}) {
                std::vector<uint8_t> to(5200, 0xA5), expected(5200, 0xA5);
                std::copy_n(from.begin() + ptrdiff_t(fromAt), size,
                            expected.begin() + ptrdiff_t(toAt));
                platform::gdi::CopyBytes(to.data() + toAt, from.data() + fromAt, size);
                ASSERT_EQ(to, expected) << size << " bytes from " << fromAt << " to " << toAt;
            }
}

TEST_P(FastPaths, FillRectClipsToTheBitmapForEveryDepth) {
    for (int bpp : kDepths) {
        Canvas c(7, 5, bpp, bpp == 24);
        c.Fill(RGB(0, 0, 0));
        HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
        RECT r{-3, 2, 4, 99};
        EXPECT_TRUE(FillRect(c.dc, &r, brush));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool inside = x < 4 && y >= 2;
                EXPECT_EQ(c.Raw(x, y), inside ? EncodeReference(bpp, RGB(200, 100, 50)) : 0u)
                    << bpp << " bits at " << x << "," << y;
            }
        DeleteObject(brush);
    }
}

INSTANTIATE_TEST_SUITE_P(Gdi, FastPaths, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "fast" : "generic"; });

TEST(BitBlt, OverlappingCopyWithinOneBitmap) {
    for (int dy : {-2, 0, 2}) {
        Canvas c(10, 8, 16);
        std::mt19937 random(7);
        c.Randomise(random);
        Canvas before(10, 8, 16);
        BitBlt(before.dc, 0, 0, 10, 8, c.dc, 0, 0, SRCCOPY);
        EXPECT_TRUE(BitBlt(c.dc, 3, 2 + dy, 6, 4, c.dc, 1, 2, SRCCOPY));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(c.Raw(3 + x, 2 + dy + y), before.Raw(1 + x, 2 + y));
    }
}

TEST(BitBlt, ZeroSizesAndBadHandles) {
    Canvas a(4, 4, 16), b(4, 4, 16);
    a.Fill(RGB(255, 0, 0));
    b.Fill(RGB(0, 0, 255));
    EXPECT_TRUE(BitBlt(a.dc, 0, 0, 0, 4, b.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(a.Colour(0, 0), RGB(255, 0, 0));
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 4, 4, reinterpret_cast<HDC>(a.bitmap), 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(reinterpret_cast<HDC>(0x1234), 0, 0, 4, 4, b.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 4, 4, b.dc, 0, 0, 0x00EE0086 /* SRCPAINT */));
    EXPECT_TRUE(BitBlt(a.dc, 1, 1, 2, 2, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(a.Colour(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(a.Colour(0, 0), RGB(255, 0, 0));
}

TEST(Blits, ExtremeCoordinatesFailOrClipCleanly) {
    Canvas a(4, 4, 16), b(4, 4, 16);
    a.Fill(RGB(0, 0, 0));
    constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
    EXPECT_FALSE(BitBlt(a.dc, kMax, 0, kMin, 4, b.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(StretchBlt(a.dc, 0, 0, kMin, kMin, b.dc, kMax, 0, kMin, 4, SRCCOPY));
    EXPECT_FALSE(TransparentImage(a.dc, kMax, kMax, kMax, 4, b.dc, 0, 0, 4, 4, 0));
    EXPECT_FALSE(DrawIconEx(a.dc, kMax, 0, nullptr, kMax, kMax, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(a.dc, kMax, kMin), CLR_INVALID);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RECT everything{kMin, kMin, kMax, kMax};
    EXPECT_TRUE(FillRect(a.dc, &everything, white));
    EXPECT_EQ(a.Colour(3, 3), RGB(255, 255, 255));
    RECT text{kMin, kMin, kMax, kMax};
    EXPECT_GT(DrawTextW(a.dc, u"x", 1, &text, DT_CALCRECT), 0);
    EXPECT_GT(DrawTextW(a.dc, u"x", 1, &everything, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
    EXPECT_FALSE(ExtTextOutW(a.dc, kMax, kMin, 0, nullptr, u"x", 1, nullptr));
}

TEST(StretchBlt, DoublesAndHalvesExactly) {
    Canvas src(4, 2, 24), up(8, 4, 24), down(2, 1, 24);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            SetPixel(src.dc, x, y, RGB(x * 60, y * 200, 10));
    EXPECT_TRUE(StretchBlt(up.dc, 0, 0, 8, 4, src.dc, 0, 0, 4, 2, SRCCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(up.Colour(x, y), src.Colour(x / 2, y / 2));
    EXPECT_TRUE(StretchBlt(down.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
    // Centre sampling takes the second pixel of each pair.
    EXPECT_EQ(down.Colour(0, 0), src.Colour(1, 1));
    EXPECT_EQ(down.Colour(1, 0), src.Colour(3, 1));
}

TEST(StretchBlt, NegativeWidthMirrors) {
    Canvas src(3, 1, 32), dst(3, 1, 32);
    for (int x = 0; x < 3; ++x)
        SetPixel(src.dc, x, 0, RGB(x * 100, 0, 0));
    EXPECT_TRUE(StretchBlt(dst.dc, 3, 0, -3, 1, src.dc, 0, 0, 3, 1, SRCCOPY));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(dst.Colour(x, 0), src.Colour(2 - x, 0));
}

// ------------------------------------------------------------ colour keys
struct KeyCase {
    int srcBpp;
    int dstBpp;
    COLORREF stored; // the colour painted into the source's key areas
    COLORREF key;    // the key passed
    bool leftOut;    // whether those areas are left out
};

class TransparentImageKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TransparentImageKeys, LeavesOutExactlyTheStoredKey) {
    const KeyCase& k = GetParam();
    Canvas src(6, 4, k.srcBpp), dst(6, 4, k.dstBpp);
    src.Fill(RGB(10, 200, 30));
    // Key areas away from the top-left corner, which holds another colour.
    for (int x = 2; x < 5; ++x)
        SetPixel(src.dc, x, 2, k.stored);
    SetPixel(src.dc, 0, 0, RGB(0, 0, 255));
    dst.Fill(RGB(255, 255, 0));
    EXPECT_TRUE(TransparentImage(dst.dc, 0, 0, 6, 4, src.dc, 0, 0, 6, 4, k.key));
    for (int x = 2; x < 5; ++x)
        EXPECT_EQ(dst.Raw(x, 2), k.leftOut ? EncodeReference(k.dstBpp, RGB(255, 255, 0))
                                           : EncodeReference(k.dstBpp, src.Colour(x, 2)));
    EXPECT_EQ(dst.Raw(1, 1), EncodeReference(k.dstBpp, src.Colour(1, 1)));
    EXPECT_EQ(dst.Raw(0, 0), EncodeReference(k.dstBpp, RGB(0, 0, 255)));
}

INSTANTIATE_TEST_SUITE_P(
    Gdi, TransparentImageKeys,
    ::testing::Values(KeyCase{16, 16, RGB(255, 0, 255), RGB(255, 0, 255), true},
                      // A 16-bit source compares the key rounded to RGB565.
                      KeyCase{16, 16, RGB(255, 0, 255), RGB(250, 3, 250), true},
                      KeyCase{16, 24, RGB(255, 0, 255), RGB(247, 0, 255), false},
                      // Deeper sources compare all 24 bits.
                      KeyCase{24, 16, RGB(255, 0, 255), RGB(250, 3, 250), false},
                      KeyCase{24, 16, RGB(250, 3, 250), RGB(250, 3, 250), true},
                      KeyCase{32, 32, RGB(1, 2, 3), RGB(1, 2, 3), true},
                      KeyCase{32, 24, RGB(1, 2, 3), RGB(1, 2, 4), false}));

TEST(TransparentImage, ScalesWithTheKeyAndAcceptsABitmapSource) {
    std::mt19937 random(99);
    for (int round = 0; round < 50; ++round) {
        Canvas src(1 + random() % 12, 1 + random() % 12, kDepths[random() % 3]);
        Canvas dst(1 + random() % 16, 1 + random() % 16, kDepths[random() % 3]);
        dst.Randomise(random);
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x)
                SetPixel(src.dc, x, y, random() % 3 ? RGB(0, 255, 0) : RGB(random(), random(), 9));
        const int w = random() % 20, h = random() % 20;
        const uint32_t key = EncodeReference(src.bpp, RGB(0, 255, 0));
        const auto expected =
            (w && h) ? ReferenceStretch(dst, 1, -1, w, h, src, 0, 0, src.w, src.h, &key)
                     : Snapshot(dst);
        HANDLE source = round % 2 ? static_cast<HANDLE>(src.dc) : static_cast<HANDLE>(src.bitmap);
        EXPECT_TRUE(
            TransparentImage(dst.dc, 1, -1, w, h, source, 0, 0, src.w, src.h, RGB(0, 255, 0)));
        EXPECT_EQ(Snapshot(dst), expected) << "round " << round;
    }
}

// Rows as wide as a screen and wider, so that whole blocks of key, blocks of
// picture and blocks of both come up, with a short rest at the row's end.
TEST(TransparentImage, WideRowsOfKeyAndPictureInRunsAndMixed) {
    std::mt19937 random(7);
    for (int width : {240, 64, 79, 333}) {
        Canvas src(width, 6, 16), dst(width, 6, 16);
        dst.Randomise(random);
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x) {
                // Row 0 all key but one pixel; row 1 no key; then runs of
                // either of random length; then scattered key pixels.
                bool key = y == 0   ? x != width / 2
                           : y == 1 ? false
                           : y < 4  ? (x / (1 + int(random() % 40))) % 2 == 0
                                    : random() % 5 == 0;
                SetPixel(src.dc, x, y, key ? RGB(255, 0, 255) : RGB(random(), random(), 0));
            }
        const uint32_t key = EncodeReference(16, RGB(255, 0, 255));
        const auto expected = ReferenceStretch(dst, 0, 0, width, 6, src, 0, 0, width, 6, &key);
        EXPECT_TRUE(
            TransparentImage(dst.dc, 0, 0, width, 6, src.dc, 0, 0, width, 6, RGB(255, 0, 255)));
        EXPECT_EQ(Snapshot(dst), expected) << "width " << width;
    }
}

TEST(TransparentImage, RejectsNegativeSizes) {
    Canvas a(4, 4, 16), b(4, 4, 16);
    EXPECT_FALSE(TransparentImage(a.dc, 0, 0, -4, 4, b.dc, 0, 0, 4, 4, 0));
    EXPECT_FALSE(TransparentImage(a.dc, 0, 0, 4, 4, b.dc, 0, 0, 4, -4, 0));
}

// ------------------------------------------------------------ DIB sections and pixels
TEST(DibSection, BottomUpRowsPaddedToFourBytes) {
    Canvas c(5, 3, 24, true);
    ASSERT_NE(c.bits, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(c.bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmHeight, 3);
    EXPECT_EQ(info.bmWidthBytes, 16);
    EXPECT_EQ(info.bmBitsPixel, 24);
    EXPECT_EQ(info.bmPlanes, 1);
    EXPECT_EQ(info.bmBits, c.bits);
    SetPixel(c.dc, 0, 0, RGB(255, 0, 0)); // the top row is the last in memory
    SetPixel(c.dc, 4, 2, RGB(0, 0, 255)); // the bottom row is the first
    const uint8_t topLeft[3] = {0, 0, 255}, bottomRight[3] = {255, 0, 0};
    EXPECT_EQ(std::memcmp(c.bits + 2 * 16, topLeft, 3), 0);
    EXPECT_EQ(std::memcmp(c.bits + 4 * 3, bottomRight, 3), 0);
    // Writing through the pointer shows in GetPixel.
    c.bits[16 + 3 * 2 + 1] = 0x80;
    EXPECT_EQ(GetPixel(c.dc, 2, 1), RGB(0, 0x80, 0));
}

TEST(DibSection, RejectsWhatItCannotHold) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    info.bmiHeader.biBitCount = 16; // BI_RGB 16 bits means 555, which is not kept
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biWidth = 0;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(Pixels, GetAndSetThroughEveryDepth) {
    for (int bpp : kDepths) {
        HBITMAP bitmap = CreateBitmap(3, 2, 1, bpp, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        const COLORREF stored = SetPixel(dc, 2, 1, RGB(13, 77, 250));
        EXPECT_EQ(GetPixel(dc, 2, 1), stored);
        EXPECT_EQ(stored, bpp == 16 ? RGB(8, 77, 255) : RGB(13, 77, 250));
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0)); // a new bitmap is black
        EXPECT_EQ(GetPixel(dc, 3, 0), CLR_INVALID);
        EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
        EXPECT_EQ(SetPixel(dc, 0, 2, 0), CLR_INVALID);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
}

TEST(Bitmaps, CreateBitmapTakesWordAlignedRowsAndMasks) {
    const uint16_t pixels[] = {0xF800, 0x07E0, 0x001F, 0, 0xFFFF, 0x0001}; // 3 x 2, no padding
    HBITMAP bitmap = CreateBitmap(3, 2, 1, 16, pixels);
    const uint8_t maskBits[] = {0xA0, 0, 0x40, 0}; // 3 x 2, 1 bit, rows of 2 bytes
    HBITMAP mask = CreateBitmap(3, 2, 1, 1, maskBits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    SelectObject(dc, mask);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    BITMAP info{};
    GetObjectW(mask, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(info.bmBits, nullptr);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(mask);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(0, 4, 1, 16, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(-1, 4, 1, 16, nullptr), nullptr);
}

TEST(DeviceCaps, TheScreen) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 240);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 320);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    // A bitmap compatible with a fresh memory DC has the screen's depth, not one bit.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 240, 320);
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 16);
    EXPECT_EQ(info.bmWidth, 240);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace
