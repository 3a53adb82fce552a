// CNbImage: the one-entry cache, drawing at natural size, stretched, with a
// colour key and blended, copies and canvases; images are PNG files written
// by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <platform/kernel.h>
#include <platform/resources.h>

#include "CNbImage.h"
#include "CNbResource.h"
#include "png_samples.h"
#include "temp_dir.h"

namespace {

using Painter = std::function<void(int x, int y, uint8_t* rgb)>;

std::vector<uint8_t> Paint(int width, int height, const Painter& paint) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            paint(x, y, &rgb[(size_t(y) * width + x) * 3]);
    return rgb;
}

void Set(uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
    p[0] = r, p[1] = g, p[2] = b;
}

// Colours that survive RGB565 unchanged, so that 16-bit checks stay exact.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A DC drawing on a bitmap of its own, 16 bits (the screen's depth) or 24.
class Canvas {
public:
    Canvas(int width, int height, int depth = 16) {
        m_dc = CreateCompatibleDC(nullptr);
        if (depth == 16) {
            m_bitmap = CreateCompatibleBitmap(nullptr, width, height);
        } else {
            BITMAPINFO info = {};
            info.bmiHeader = {40, width, -height, 1, WORD(depth), BI_RGB, 0, 0, 0, 0, 0};
            void* bits = nullptr;
            m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            m_bits = static_cast<uint8_t*>(bits);
            m_stride = (width * 3 + 3) & ~3;
        }
        m_old = SelectObject(m_dc, m_bitmap);
        Fill(kBlack);
    }
    ~Canvas() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    operator HDC() const { return m_dc; }
    void Fill(COLORREF colour, RECT area = {0, 0, 10000, 10000}) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(m_dc, &area, brush);
        DeleteObject(brush);
    }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    // Byte c (0 blue, 1 green, 2 red) of pixel (x, y) of a 24-bit canvas.
    uint8_t& Byte(int x, int y, int c) { return m_bits[size_t(y) * m_stride + size_t(x) * 3 + c]; }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    uint8_t* m_bits = nullptr;
    int m_stride = 0;
};

COLORREF QuarterColour(int x, int y, int width, int height) {
    bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom)
        return right ? kGreen : RGB(255, 0, 0);
    return right ? kWhite : kBlue;
}

class ImageTest : public testing::Test {
protected:
    std::u16string Write(const std::string& name, int width, int height, const Painter& paint) {
        std::ofstream out(m_dir.file(name), std::ios::binary);
        auto png = samples::EncodeRgb(Paint(width, height, paint), width, height);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return m_dir.handheld(name);
    }
    // Four colour quarters: red, green / blue, white.
    std::u16string Quarters(const std::string& name, int width, int height) {
        return Write(name, width, height, [=](int x, int y, uint8_t* p) {
            COLORREF c = QuarterColour(x, y, width, height);
            Set(p, GetRValue(c), GetGValue(c), GetBValue(c));
        });
    }
    // Magenta at the top-left and along the diagonal; green in one column;
    // blue elsewhere.
    std::u16string Keyed() {
        return Write("keyed.png", 10, 10, [](int x, int y, uint8_t* p) {
            if (x == y)
                Set(p, 255, 0, 255);
            else if (x == 7)
                Set(p, 0, 255, 0);
            else
                Set(p, 0, 0, 255);
        });
    }
    std::u16string Solid(const std::string& name, int width, int height, COLORREF c) {
        return Write(name, width, height, [=](int, int, uint8_t* p) {
            Set(p, GetRValue(c), GetGValue(c), GetBValue(c));
        });
    }
    std::string LinuxPath(const std::string& name) { return m_dir.file(name); }

    TempDir m_dir;
    Canvas m_screen{240, 320};
    CNbImage m_image;
};

TEST_F(ImageTest, LoadingTheSamePathAgainUsesTheImageHeld) {
    auto a = Quarters("a.png", 20, 10);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    EXPECT_EQ(m_image.GetWidth(), 20u);
    EXPECT_EQ(m_image.GetHeight(), 10u);
    EXPECT_TRUE(m_image.GetFileName() == a.c_str());
    std::filesystem::remove(LinuxPath("a.png"));
    EXPECT_EQ(m_image.Load(m_screen, a.c_str()), 1); // the file is not opened again
    EXPECT_EQ(m_image.GetWidth(), 20u);
}

// Under --debug a picture that cannot be read is named once, not at every
// repaint that asks for it again; one beyond 1024 x 1024 is one of them.
TEST_F(ImageTest, APictureThatCannotBeReadIsNamedOnceUnderDebug) {
    setenv("VANTOR_DEBUG", "1", 1);
    const std::u16string missing = m_dir.handheld("missing.png");
    std::ofstream(LinuxPath("damaged.png")) << "\x89PNG\r\n\x1a\n not really";
    const std::u16string damaged = m_dir.handheld("damaged.png");
    const std::u16string large = Solid("large.png", 1025, 2, kBlue);
    const std::u16string good = Solid("good.png", 4, 4, kBlue);
    testing::internal::CaptureStderr();
    for (int paint = 0; paint < 3; ++paint) {
        for (const std::u16string& path : {missing, damaged, large})
            EXPECT_EQ(m_image.Load(m_screen, path.c_str()), 0);
        EXPECT_EQ(m_image.Load(m_screen, good.c_str()), 1);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("VANTOR_DEBUG");
    for (const char* name : {"missing.png", "damaged.png", "large.png"}) {
        const std::string line = "cannot read the picture " + LinuxPath(name);
        size_t first = said.find(line);
        EXPECT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find(line, first + 1), std::string::npos) << "said twice: " << said;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
}

TEST_F(ImageTest, PathsThatDifferOnlyInCaseAreTwoImages) {
    auto upper = Quarters("A.png", 20, 10);
    auto lower = Quarters("a.png", 8, 6);
    ASSERT_EQ(m_image.Load(m_screen, upper.c_str()), 1);
    ASSERT_EQ(m_image.Load(m_screen, lower.c_str()), 1);
    EXPECT_EQ(m_image.GetWidth(), 8u);
    EXPECT_TRUE(m_image.GetFileName() == lower.c_str());
    std::filesystem::remove(LinuxPath("A.png"));
    EXPECT_EQ(m_image.Load(m_screen, upper.c_str()), 0); // not answered from the held a.png
    EXPECT_EQ(m_image.GetWidth(), 8u);
}

TEST_F(ImageTest, TheCacheHoldsOneEntry) {
    auto a = Quarters("a.png", 20, 10);
    auto b = Quarters("b.png", 8, 6);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    ASSERT_EQ(m_image.Load(m_screen, b.c_str()), 1);
    EXPECT_EQ(m_image.GetWidth(), 8u);
    std::filesystem::remove(LinuxPath("a.png"));
    EXPECT_EQ(m_image.Load(m_screen, a.c_str()), 0); // decoded again: and now it is gone
}

// Pictures decoded once are kept for every image object, until their file
// changes.
TEST_F(ImageTest, AFileChangedSinceItsDecodeIsDecodedAgain) {
    auto a = Quarters("a.png", 20, 10);
    auto b = Quarters("b.png", 8, 6);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    CNbImage other;
    ASSERT_EQ(other.Load(m_screen, a.c_str()), 1);
    EXPECT_EQ(other.GetWidth(), 20u);
    EXPECT_EQ(other.GetPixel(1, 1), m_image.GetPixel(1, 1));
    ASSERT_EQ(m_image.Load(m_screen, b.c_str()), 1);
    Quarters("a.png", 12, 4);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    EXPECT_EQ(m_image.GetWidth(), 12u);
    EXPECT_EQ(m_image.GetHeight(), 4u);
}

// One decoded picture serves every image object that loads its file: one
// object's canvas change is its own, and the picture lives on after it.
TEST_F(ImageTest, ASharedPictureStaysAsDecodedForEveryHolder) {
    auto a = Quarters("a.png", 20, 10);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    {
        CNbImage other;
        ASSERT_EQ(other.Load(m_screen, a.c_str()), 1);
        ASSERT_EQ(other.SetCanvasSize(40, 20, kWhite, 1, 1), 1);
        EXPECT_EQ(other.GetPixel(0, 0), kWhite);
        EXPECT_EQ(other.GetPixel(10, 5), RGB(255, 0, 0));
    }
    EXPECT_EQ(m_image.GetWidth(), 20u);
    CNbImage third;
    ASSERT_EQ(third.Load(m_screen, a.c_str()), 1);
    EXPECT_EQ(third.GetWidth(), 20u);
    ASSERT_EQ(m_image.Draw(m_screen, 0, 0, -1, -1), 1);
    ASSERT_EQ(third.Draw(m_screen, 20, 0, -1, -1), 1);
    for (int x : {0, 20}) {
        EXPECT_EQ(m_screen.At(x, 0), RGB(255, 0, 0));
        EXPECT_EQ(m_screen.At(x + 19, 9), kWhite);
    }
}

// The picture kept for a.png stands for a.png's own file, not for A.png
// beside it.
TEST_F(ImageTest, APictureIsCheckedAgainstItsOwnFileNotOneInAnotherCase) {
    auto upper = Solid("A.png", 20, 10, kGreen);
    auto lower = Solid("a.png", 20, 10, kBlue);
    ASSERT_EQ(m_image.Load(m_screen, lower.c_str()), 1);
    ASSERT_EQ(m_image.Load(m_screen, upper.c_str()), 1);
    Solid("a.png", 8, 6, kWhite);
    ASSERT_EQ(m_image.Load(m_screen, lower.c_str()), 1);
    EXPECT_EQ(m_image.GetWidth(), 8u);
    EXPECT_EQ(m_image.GetPixel(1, 1), kWhite);
}

// Two pictures of one size taken in turn, as the desktop takes its
// background and overlay at every repaint: each load shows its own, and the
// pictures kept for every image object stay as they were decoded.
TEST_F(ImageTest, PicturesOfOneSizeTakenInTurnShowEachTheirOwn) {
    auto green = Solid("green.png", 24, 32, kGreen);
    auto blue = Solid("blue.png", 24, 32, kBlue);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(m_image.Load(m_screen, green.c_str()), 1);
        EXPECT_EQ(m_image.GetPixel(5, 5), kGreen) << round;
        ASSERT_EQ(m_image.Load(m_screen, blue.c_str()), 1);
        EXPECT_EQ(m_image.GetPixel(5, 5), kBlue) << round;
    }
    CNbImage other;
    ASSERT_EQ(other.Load(m_screen, green.c_str()), 1);
    EXPECT_EQ(other.GetPixel(5, 5), kGreen);
    EXPECT_EQ(m_image.GetPixel(5, 5), kBlue);
}

TEST_F(ImageTest, AFailedLoadKeepsTheImageHeld) {
    auto a = Quarters("a.png", 20, 10);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    EXPECT_EQ(m_image.Load(m_screen, m_dir.handheld("missing.png").c_str()), 0);
    EXPECT_EQ(m_image.Load(m_screen, nullptr), 0);
    std::ofstream(LinuxPath("broken.png")) << "not a picture";
    EXPECT_EQ(m_image.Load(m_screen, m_dir.handheld("broken.png").c_str()), 0);
    EXPECT_TRUE(m_image.IsLoaded());
    EXPECT_TRUE(m_image.GetFileName() == a.c_str());
    EXPECT_EQ(m_image.GetWidth(), 20u);
    EXPECT_EQ(m_image.Draw(m_screen, 0, 0, -1, -1), 1);
    EXPECT_EQ(m_screen.At(0, 0), RGB(255, 0, 0));
}

TEST_F(ImageTest, AnEmptyImageDrawsNothingAndCopiesNothing) {
    EXPECT_FALSE(m_image.IsLoaded());
    EXPECT_EQ(m_image.GetPixel(0, 0), 0u);
    EXPECT_EQ(m_image.Draw(m_screen, 0, 0, -1, -1), 1);
    EXPECT_EQ(m_image.Copy(-1, 50, -1, -1), nullptr);
    EXPECT_EQ(m_image.SetCanvasSize(240, 320, kWhite, 1, 1), 0);
    EXPECT_EQ(m_image.SetBitmap(m_screen, 4711, u"PNG", nullptr), 0); // no such resource
    EXPECT_EQ(m_screen.At(0, 0), kBlack);
}

TEST_F(ImageTest, DrawsAtNaturalSizeOrStretched) {
    auto a = Quarters("a.png", 60, 80);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    m_screen.Fill(kMagenta);
    m_image.Draw(m_screen, 5, 7, -1, -1);
    EXPECT_EQ(CNbImage::g_bStretchBlt, 0);
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 80; ++x) {
            bool inside = x >= 5 && x < 65 && y >= 7 && y < 87;
            wrong += m_screen.At(x, y) != (inside ? QuarterColour(x - 5, y - 7, 60, 80) : kMagenta);
        }
    EXPECT_EQ(wrong, 0);

    m_screen.Fill(kMagenta);
    m_image.Draw(m_screen, 0, 0, 120, 160);
    EXPECT_EQ(CNbImage::g_bStretchBlt, 1);
    wrong = 0;
    for (int y = 0; y < 170; ++y)
        for (int x = 0; x < 130; ++x) {
            bool inside = x < 120 && y < 160;
            wrong += m_screen.At(x, y) != (inside ? QuarterColour(x, y, 120, 160) : kMagenta);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ImageTest, DrawTransparentLeavesOutTheKeyColour) {
    auto path = Keyed();
    ASSERT_EQ(m_image.Load(m_screen, path.c_str()), 1);
    struct Case {
        COLORREF key;
        COLORREF leftOut;
    } cases[] = {{CNbImage::kTopLeftKey, kMagenta}, {kGreen, kGreen}};
    for (const auto& c : cases) {
        m_screen.Fill(kWhite);
        EXPECT_TRUE(m_image.DrawTransparent(m_screen, 0, 0, -1, -1, c.key));
        int wrong = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                COLORREF pixel = x == y ? kMagenta : x == 7 ? kGreen : kBlue;
                wrong += m_screen.At(x, y) != (pixel == c.leftOut ? kWhite : pixel);
            }
        EXPECT_EQ(wrong, 0);
    }
    // Sizes of their own: the image scaled to 20 x 20.
    m_screen.Fill(kWhite);
    m_image.DrawTransparent(m_screen, 0, 0, 20, 20, CNbImage::kTopLeftKey);
    EXPECT_EQ(m_screen.At(1, 1), kWhite);
    EXPECT_EQ(m_screen.At(2, 0), kBlue);
    EXPECT_EQ(m_screen.At(15, 0), kGreen);
}

// Images are held at the screen's depth, so the image side of the blend is
// what RGB565 keeps of each byte; the destination side is exact.
uint8_t Kept565(uint8_t v, int channel) {
    return channel == 1 ? uint8_t(((v >> 2) << 2) | (v >> 6)) : uint8_t(((v >> 3) << 3) | (v >> 5));
}

TEST_F(ImageTest, DrawTranslucentBlendsEveryByteByTheOpacity) {
    Canvas target(256, 1, 24);
    // Image bytes 255 - i over destination bytes i, for every byte value.
    auto path = Write("ramp.png", 256, 1, [](int x, int, uint8_t* p) {
        Set(p, uint8_t(255 - x), uint8_t(255 - x), uint8_t(255 - x));
    });
    ASSERT_EQ(m_image.Load(target, path.c_str()), 1);
    for (int opacity = 0; opacity <= 100; ++opacity) {
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 3; ++c)
                target.Byte(x, 0, c) = uint8_t(x);
        ASSERT_EQ(m_image.DrawTranslucent(target, 0, 0, opacity, -1, -1, CNbImage::kTopLeftKey), 1);
        int wrong = 0;
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 3; ++c) {
                int image = Kept565(uint8_t(255 - x), c);
                wrong += target.Byte(x, 0, c) != x * (100 - opacity) / 100 + image * opacity / 100;
            }
        EXPECT_EQ(wrong, 0) << "opacity " << opacity;
    }
}

TEST_F(ImageTest, DrawTranslucentCases) {
    Canvas target(20, 4, 24);
    // 99 and 255 are bytes that RGB565 keeps as they are.
    auto image = Write("99.png", 10, 4, [](int, int, uint8_t* p) { Set(p, 99, 255, 0); });
    ASSERT_EQ(m_image.Load(target, image.c_str()), 1);
    for (int width : {3, 5, 10}) {
        SCOPED_TRACE(width);
        target.Fill(RGB(200, 255, 0));
        EXPECT_EQ(m_image.DrawTranslucent(target, 1, 1, 50, width, 2, CNbImage::kTopLeftKey), 1);
        int wrong = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 20; ++x) {
                bool inside = x >= 1 && x < 1 + width && y >= 1 && y < 3;
                // 200 / 2 + 99 / 2 = 149; 255 / 2 + 255 / 2 = 254.
                wrong += target.At(x, y) != (inside ? RGB(149, 254, 0) : RGB(200, 255, 0));
            }
        EXPECT_EQ(wrong, 0);
    }
    target.Fill(RGB(200, 255, 0));
    m_image.DrawTranslucent(target, 0, 0, 0, -1, -1, CNbImage::kTopLeftKey);
    EXPECT_EQ(target.At(5, 2), RGB(200, 255, 0));
    m_image.DrawTranslucent(target, 0, 0, 100, -1, -1, CNbImage::kTopLeftKey);
    EXPECT_EQ(target.At(5, 2), RGB(99, 255, 0));
    // Out of range is taken as the nearest end.
    target.Fill(RGB(200, 255, 0));
    m_image.DrawTranslucent(target, 0, 0, 250, -1, -1, CNbImage::kTopLeftKey);
    EXPECT_EQ(target.At(5, 2), RGB(99, 255, 0));
    target.Fill(RGB(200, 255, 0));
    m_image.DrawTranslucent(target, 0, 0, -20, -1, -1, CNbImage::kTopLeftKey);
    EXPECT_EQ(target.At(5, 2), RGB(200, 255, 0));
    EXPECT_EQ(m_image.DrawTranslucent(target, 0, 0, 50, 0, 0, CNbImage::kTopLeftKey), 0);
}

// With opacity 100 and no key the destination area equals the image scaled.
TEST_F(ImageTest, DrawTranslucentOpaqueEqualsTheImageScaled) {
    auto a = Quarters("a.png", 30, 40);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    m_screen.Fill(kMagenta);
    ASSERT_EQ(m_image.DrawTranslucent(m_screen, 10, 10, 100, 60, 80, CNbImage::kTopLeftKey), 1);
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 80; ++x) {
            bool inside = x >= 10 && x < 70 && y >= 10 && y < 90;
            wrong +=
                m_screen.At(x, y) != (inside ? QuarterColour(x - 10, y - 10, 60, 80) : kMagenta);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ImageTest, DrawTranslucentWithAKeyLeavesKeyPixelsAlone) {
    Canvas target(10, 10, 24);
    auto path = Keyed();
    ASSERT_EQ(m_image.Load(target, path.c_str()), 1);
    target.Fill(RGB(0, 0, 0));
    m_image.DrawTranslucent(target, 0, 0, 50, -1, -1, kMagenta);
    EXPECT_EQ(target.At(3, 3), RGB(0, 0, 0));   // magenta: left out
    EXPECT_EQ(target.At(1, 0), RGB(0, 0, 127)); // blue at half
    EXPECT_EQ(target.At(7, 0), RGB(0, 127, 0)); // green at half
    EXPECT_EQ(target.At(0, 0), RGB(0, 0, 0));
}

// The two sections of a translucent drawing are kept for the next one of
// the same size; what they still hold must never show, also where part of
// the rectangle lies off the destination.
TEST_F(ImageTest, DrawTranslucentOnKeptSectionsEqualsAFirstDrawing) {
    auto path = Keyed();
    ASSERT_EQ(m_image.Load(m_screen, path.c_str()), 1);
    for (COLORREF key : {CNbImage::kTopLeftKey, kMagenta}) {
        Canvas earlier(20, 20, 24);
        earlier.Fill(kWhite);
        ASSERT_EQ(m_image.DrawTranslucent(earlier, 0, 0, 30, -1, -1, key), 1);

        Canvas kept(20, 20, 24), fresh(20, 20, 24);
        for (Canvas* target : {&kept, &fresh})
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    for (int c = 0; c < 3; ++c)
                        target->Byte(x, y, c) = uint8_t(x * 12 + y * 5 + c * 70);
        CNbImage first;
        ASSERT_EQ(first.Load(m_screen, path.c_str()), 1);
        ASSERT_EQ(m_image.DrawTranslucent(kept, -4, 14, 30, -1, -1, key), 1);
        ASSERT_EQ(first.DrawTranslucent(fresh, -4, 14, 30, -1, -1, key), 1);
        int wrong = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                wrong += kept.At(x, y) != fresh.At(x, y);
        EXPECT_EQ(wrong, 0) << "key " << key;
    }
}

// A 16-bit DIB section of its own, rows in either memory order, for the
// blend that works on the pixels where they lie.
class Section565 {
public:
    Section565(int width, int height, bool bottomUp) : m_height(height) {
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info = {{40, width, bottomUp ? height : -height, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0},
                  {0xF800, 0x07E0, 0x001F}};
        void* bits = nullptr;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info),
                                    DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint8_t*>(bits);
        m_stride = (size_t(width) * 2 + 3) & ~size_t(3);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Section565() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    operator HDC() const { return m_dc; }
    uint8_t* Bits() const { return m_bits; }
    size_t Size() const { return m_stride * size_t(m_height); }

private:
    int m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    uint8_t* m_bits = nullptr;
    size_t m_stride = 0;
};

// Blending in place over 16-bit sections must give every pixel the 24-bit
// sections give: random pictures over random destinations in both row
// orders, placed inside, across the edges and off the destination.
TEST_F(ImageTest, DrawTranslucentInPlaceEqualsTheSections) {
    struct Case {
        int imageWidth, imageHeight, width, height;
        bool bottomUp, uniform;
        int x, y;
    };
    const Case cases[] = {
        {240, 320, 240, 320, false, false, 0, 0}, {240, 320, 240, 320, true, false, 0, 0},
        {37, 23, 60, 50, false, false, 5, 9},     {37, 23, 60, 50, true, false, -7, 40},
        {33, 17, 40, 30, true, false, 20, -5},    {33, 17, 40, 30, false, true, 3, 4},
        {16, 16, 20, 20, false, false, -30, 2},   {1, 1, 3, 3, true, false, 2, 2},
        {9, 1, 12, 3, true, false, 1, 1},         {50, 40, 30, 20, false, false, -10, -10},
    };
    uint32_t noise = 2024;
    auto next = [&noise] { return noise = noise * 1664525u + 1013904223u; };
    for (const Case& c : cases) {
        auto path = Write("random.png", c.imageWidth, c.imageHeight, [&](int, int, uint8_t* p) {
            uint32_t v = next();
            Set(p, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8));
        });
        CNbImage image;
        Section565 inPlace(c.width, c.height, c.bottomUp), sections(c.width, c.height, c.bottomUp);
        ASSERT_EQ(image.Load(inPlace, path.c_str()), 1);
        for (int opacity : {0, 1, 37, 50, 99, 100}) {
            for (size_t i = 0; i < inPlace.Size(); ++i)
                inPlace.Bits()[i] = c.uniform ? uint8_t(0x5A) : uint8_t(next() >> 24);
            std::memcpy(sections.Bits(), inPlace.Bits(), inPlace.Size());
            ASSERT_EQ(
                image.DrawTranslucent(inPlace, c.x, c.y, opacity, -1, -1, CNbImage::kTopLeftKey),
                1);
            CNbImage::g_bBlendInPlace = 0;
            const int drawn =
                image.DrawTranslucent(sections, c.x, c.y, opacity, -1, -1, CNbImage::kTopLeftKey);
            CNbImage::g_bBlendInPlace = 1;
            ASSERT_EQ(drawn, 1);
            EXPECT_EQ(std::memcmp(inPlace.Bits(), sections.Bits(), inPlace.Size()), 0)
                << c.imageWidth << "x" << c.imageHeight << " at " << c.x << "," << c.y
                << (c.bottomUp ? " bottom-up" : " top-down") << ", opacity " << opacity;
        }
    }
}

// A back buffer made by CreateCompatibleBitmap keeps its memory to itself:
// its pixels go through a 16-bit section of the image's, and must come out
// as through the 24-bit sections.
TEST_F(ImageTest, DrawTranslucentOnACompatibleBitmapEqualsTheSections) {
    struct Case {
        int imageWidth, imageHeight, width, height, x, y;
    };
    const Case cases[] = {
        {240, 320, 240, 320, 0, 0}, {37, 23, 60, 50, -7, 40},   {33, 17, 40, 30, 20, -5},
        {16, 16, 20, 20, -30, 2},   {50, 40, 30, 20, -10, -10},
    };
    uint32_t noise = 1999;
    auto next = [&noise] { return noise = noise * 1664525u + 1013904223u; };
    for (const Case& c : cases) {
        auto path = Write("random.png", c.imageWidth, c.imageHeight, [&](int, int, uint8_t* p) {
            uint32_t v = next();
            Set(p, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8));
        });
        Section565 start(c.width, c.height, false), through(c.width, c.height, false),
            sections(c.width, c.height, false);
        HDC compatible = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(nullptr, c.width, c.height);
        HGDIOBJ old = SelectObject(compatible, bitmap);
        CNbImage image;
        ASSERT_EQ(image.Load(compatible, path.c_str()), 1);
        for (int opacity : {0, 1, 50, 99, 100}) {
            for (size_t i = 0; i < start.Size(); ++i)
                start.Bits()[i] = uint8_t(next() >> 24);
            std::memcpy(sections.Bits(), start.Bits(), start.Size());
            BitBlt(compatible, 0, 0, c.width, c.height, start, 0, 0, SRCCOPY);
            ASSERT_EQ(
                image.DrawTranslucent(compatible, c.x, c.y, opacity, -1, -1, CNbImage::kTopLeftKey),
                1);
            BitBlt(through, 0, 0, c.width, c.height, compatible, 0, 0, SRCCOPY);
            CNbImage::g_bBlendInPlace = 0;
            const int drawn =
                image.DrawTranslucent(sections, c.x, c.y, opacity, -1, -1, CNbImage::kTopLeftKey);
            CNbImage::g_bBlendInPlace = 1;
            ASSERT_EQ(drawn, 1);
            EXPECT_EQ(std::memcmp(through.Bits(), sections.Bits(), start.Size()), 0)
                << c.imageWidth << "x" << c.imageHeight << " at " << c.x << "," << c.y
                << ", opacity " << opacity;
        }
        SelectObject(compatible, old);
        DeleteObject(bitmap);
        DeleteDC(compatible);
    }
}

// With no image held the image side is black, as new sections are, even
// when a keyed drawing has just left the destination in them.
TEST_F(ImageTest, DrawTranslucentWithoutAnImageBlendsBlack) {
    Canvas target(10, 10, 24);
    target.Fill(RGB(200, 100, 50));
    EXPECT_EQ(m_image.DrawTranslucent(target, 0, 0, 50, 10, 10, kMagenta), 1);
    target.Fill(RGB(200, 100, 50));
    EXPECT_EQ(m_image.DrawTranslucent(target, 0, 0, 50, 10, 10, CNbImage::kTopLeftKey), 1);
    EXPECT_EQ(target.At(0, 0), RGB(100, 50, 25));
    EXPECT_EQ(target.At(9, 9), RGB(100, 50, 25));
}

TEST_F(ImageTest, CopyPutsTheScaledImageOnAWhiteSquare) {
    // 200 x 100, magenta top-left corner block, the rest blue.
    auto path = Write("wide.png", 200, 100, [](int x, int y, uint8_t* p) {
        if (x < 20 && y < 20)
            Set(p, 255, 0, 255);
        else
            Set(p, 0, 0, 255);
    });
    ASSERT_EQ(m_image.Load(m_screen, path.c_str()), 1);
    HBITMAP copy = m_image.Copy(-1, 50, -1, -1);
    ASSERT_NE(copy, nullptr);
    BITMAP info = {};
    GetObjectW(copy, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 100);
    EXPECT_EQ(info.bmHeight, 100);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, copy);
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            COLORREF want = y >= 50 || (x < 10 && y < 10) ? kWhite : kBlue;
            wrong += GetPixel(dc, x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(copy);
}

TEST_F(ImageTest, SetCanvasSizeCentresTheImage) {
    auto path = Write("square.png", 100, 100, [](int x, int y, uint8_t* p) {
        if (x == 0 && y == 0)
            Set(p, 0, 255, 0);
        else
            Set(p, 0, 0, 255);
    });
    ASSERT_EQ(m_image.Load(m_screen, path.c_str()), 1);
    EXPECT_EQ(m_image.SetCanvasSize(99, 320, kWhite, 1, 1), 0);
    EXPECT_EQ(m_image.SetCanvasSize(240, 99, kWhite, 1, 1), 0);
    EXPECT_EQ(m_image.GetWidth(), 100u);

    ASSERT_EQ(m_image.SetCanvasSize(240, 320, kWhite, 1, 1), 1);
    EXPECT_EQ(m_image.GetWidth(), 240u);
    EXPECT_EQ(m_image.GetHeight(), 320u);
    EXPECT_EQ(m_image.GetPixel(69, 110), kWhite);
    EXPECT_EQ(m_image.GetPixel(70, 110), kGreen);
    EXPECT_EQ(m_image.GetPixel(71, 111), kBlue);
    EXPECT_EQ(m_image.GetPixel(169, 209), kBlue);
    EXPECT_EQ(m_image.GetPixel(170, 210), kWhite);
    m_image.Draw(m_screen, 0, 0, -1, -1);
    EXPECT_EQ(m_screen.At(239, 319), kWhite);
}

TEST_F(ImageTest, SetCanvasSizeFillsWithTheTopLeftColourOrTheOneGiven) {
    auto path = Write("square.png", 10, 10, [](int x, int, uint8_t* p) {
        Set(p, x == 0 ? 0 : 255, x == 0 ? 255 : 0, 0);
    });
    ASSERT_EQ(m_image.Load(m_screen, path.c_str()), 1);
    ASSERT_EQ(m_image.SetCanvasSize(20, 20, CNbImage::kTopLeftFill, 0, 0), 1);
    EXPECT_EQ(m_image.GetPixel(15, 15), kGreen);
    EXPECT_EQ(m_image.GetPixel(5, 5), RGB(255, 0, 0));
    ASSERT_EQ(m_image.SetCanvasSize(30, 30, kBlue, 0, 0), 1);
    EXPECT_EQ(m_image.GetPixel(25, 25), kBlue);
    EXPECT_EQ(m_image.GetPixel(15, 15), kGreen);
}

// The program's resource table holds quarters.png (12 x 8) as RT_RCDATA 200
// and as type "PNG" 201.
TEST(ImageResource, GivesTheBytesOfAResource) {
    CNbResource resource(nullptr, 200, RT_RCDATA);
    ASSERT_TRUE(resource.IsLoaded());
    EXPECT_GT(resource.GetSize(), 8u);
    EXPECT_EQ(std::memcmp(resource.GetData(), "\x89PNG", 4), 0);
    resource.SetUserData(5);
    EXPECT_EQ(resource.GetUserData(), 5u);
    CNbResource missing(nullptr, 4711, RT_RCDATA);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.GetSize(), 0u);
}

TEST(ImageResource, ReadsInPiecesUpToTheEnd) {
    CNbResource resource(nullptr, 200, RT_RCDATA);
    ASSERT_TRUE(resource.IsLoaded());
    resource.SetUserData(0);
    std::vector<char> all, piece(7);
    unsigned long got;
    while ((got = CNbImage::GetImageResourceData(piece.data(), 7, long(&resource))) > 0)
        all.insert(all.end(), piece.begin(), piece.begin() + long(got));
    ASSERT_EQ(all.size(), resource.GetSize());
    EXPECT_EQ(std::memcmp(all.data(), resource.GetData(), all.size()), 0);
    EXPECT_EQ(CNbImage::GetImageResourceData(piece.data(), 7, 0), 0u);
    EXPECT_EQ(CNbImage::GetImageData(piece.data(), 7, long(INVALID_HANDLE_VALUE)), 0u);
}

TEST_F(ImageTest, SetBitmapLoadsAResourceImage) {
    ASSERT_EQ(m_image.SetBitmap(m_screen, 201, u"PNG", nullptr), 1);
    EXPECT_EQ(m_image.GetWidth(), 12u);
    EXPECT_EQ(m_image.GetHeight(), 8u);
    EXPECT_EQ(m_image.GetFileName().GetLength(), 0u);
    m_image.Draw(m_screen, 0, 0, -1, -1);
    for (auto [x, y] : {std::pair{0, 0}, {11, 0}, {0, 7}, {11, 7}})
        EXPECT_EQ(m_screen.At(x, y), QuarterColour(x, y, 12, 8)) << x << "," << y;
    EXPECT_EQ(m_image.SetBitmap(m_screen, 4711, RT_RCDATA, nullptr), 0);
    EXPECT_EQ(m_image.GetWidth(), 12u); // still held
}

TEST_F(ImageTest, SetBitmapCachesByTheModuleItWasGiven) {
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_EQ(m_image.SetBitmap(m_screen, 200, RT_RCDATA, program), 1);
    ASSERT_EQ(m_image.SetCanvasSize(40, 40, kWhite, 0, 0), 1); // marks what is held
    EXPECT_EQ(m_image.SetBitmap(m_screen, 200, RT_RCDATA, program), 1);
    EXPECT_EQ(m_image.GetWidth(), 40u); // not decoded again
    // Module 0 stands for the program but is compared as given: decoded again.
    EXPECT_EQ(m_image.SetBitmap(m_screen, 200, RT_RCDATA, nullptr), 1);
    EXPECT_EQ(m_image.GetWidth(), 12u);
}

TEST_F(ImageTest, LoadAfterSetBitmapDecodesTheFile) {
    auto a = Quarters("a.png", 20, 10);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    ASSERT_EQ(m_image.SetBitmap(m_screen, 200, RT_RCDATA, nullptr), 1);
    EXPECT_EQ(m_image.GetWidth(), 12u);
    ASSERT_EQ(m_image.Load(m_screen, a.c_str()), 1);
    EXPECT_EQ(m_image.GetWidth(), 20u);
    EXPECT_TRUE(m_image.GetFileName() == a.c_str());
    // Resource 0 of module 0 is not what a file load leaves behind.
    EXPECT_EQ(m_image.SetBitmap(m_screen, 0, RT_RCDATA, nullptr), 0);
}

} // namespace
