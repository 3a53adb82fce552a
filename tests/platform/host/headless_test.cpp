// The headless host: the screen in memory, input injected by tests,
// screenshots, and the conversion loop that the sdl host shows through.
#include <gtest/gtest.h>

#include <cstring>

#include "host/backend.h"
#include "host/host.h"
#include "host_events.h"
#include "imaging/png_write.h"
#include "platform/test/host.h"
#include "png_samples.h"
#include "temp_dir.h"

namespace {

using platform::host::InputKind;
namespace host = platform::host;

// Drives the headless host from both ends: test calls inject input, read pixels and save
// screenshots, while host calls write the screen memory under its lock. Injected input goes to the
// HostEvents object alive at that moment, and the tests wait on it for a known number of events.
// FillPattern overwrites the whole screen, with the seed varying the picture. The scaling test
// leaves the screen alone and feeds the conversion loop from its own buffers.
void FillPattern(uint16_t seed) {
    auto lock = host::LockScreen();
    uint16_t* pixels = host::ScreenPixels();
    // The product is unsigned and wraps, which scatters the values: neighbouring pixels differ, so
    // a row shifted by one would be noticed.
    for (int i = 0; i < host::kScreenWidth * host::kScreenHeight; ++i)
        pixels[i] = uint16_t(i * 2654435761u >> 7) ^ seed;
}

TEST(HeadlessHost, IsChosenByTheEnvironment) {
    EXPECT_EQ(platform::test::HostName(), "headless");
}

TEST(HeadlessHost, InjectedInputReachesTheSinkInOrder) {
    HostEvents events;
    platform::test::Tap(10, 20);
    platform::test::StylusDown(1, 2);
    platform::test::StylusMove(3, 4);
    platform::test::StylusUp(5, 6);
    platform::test::Key(0x26);
    platform::test::Char(u'é');
    // Six calls make eight events, since a tap and a key each give a down and an up while a
    // character gives one.
    auto got = events.WaitFor(8);
    ASSERT_EQ(got.size(), 8u);
    struct Expected {
        InputKind kind;
        int x, y;
        UINT key;
        WCHAR ch;
    } expected[] = {
        {InputKind::StylusDown, 10, 20, 0, 0}, {InputKind::StylusUp, 10, 20, 0, 0},
        {InputKind::StylusDown, 1, 2, 0, 0},   {InputKind::StylusMove, 3, 4, 0, 0},
        {InputKind::StylusUp, 5, 6, 0, 0},     {InputKind::KeyDown, 0, 0, 0x26, 0},
        {InputKind::KeyUp, 0, 0, 0x26, 0},     {InputKind::Char, 0, 0, 0, u'é'},
    };
    // Fields that do not apply to an event must be 0, so a key carries no position and a stylus
    // event no key.
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        EXPECT_EQ(got[i].x, expected[i].x);
        EXPECT_EQ(got[i].y, expected[i].y);
        EXPECT_EQ(got[i].key, expected[i].key);
        EXPECT_EQ(got[i].ch, expected[i].ch);
    }
}

TEST(HeadlessHost, InputWithoutASinkIsDropped) {
    { HostEvents events; }
    platform::test::Tap(1, 1); // nobody listens: nothing happens
    HostEvents events;
    // Had the tap been held back for the next sink, a stylus event would come first here instead
    // of the key.
    platform::test::Key(0x0D);
    auto got = events.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, InputKind::KeyDown);
}

TEST(HeadlessHost, ScreenPixelsReadBackAsStoredAndWidened) {
    {
        // The lock covers the writes only and is released at the closing brace, before the pixels
        // are read back.
        auto lock = host::LockScreen();
        host::ScreenPixels()[5 * host::kScreenWidth + 7] = 0xF81F;     // magenta
        host::ScreenPixels()[319 * host::kScreenWidth + 239] = 0x8410; // grey
    }
    EXPECT_EQ(platform::test::ScreenPixel565(7, 5), 0xF81F);
    EXPECT_EQ(platform::test::ScreenPixel(7, 5), RGB(255, 0, 255));
    // The 5-bit 16 widens to 128 + 4 = 132 and the 6-bit 32 to 128 + 2 = 130, because the top bits
    // are repeated at the bottom.
    EXPECT_EQ(platform::test::ScreenPixel(239, 319), RGB(132, 130, 132));
    // One step beyond each of the four edges reads as 0.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {240, 0}, {0, 320}})
        EXPECT_EQ(platform::test::ScreenPixel565(x, y), 0) << x << "," << y;
}

TEST(HeadlessHost, ShowBitmapRefusesWhatIsNoBitmap) {
    EXPECT_FALSE(platform::test::ShowBitmap(nullptr));
    EXPECT_FALSE(platform::test::ShowBitmap(reinterpret_cast<HBITMAP>(0x1234)));
}

TEST(HeadlessHost, ScreenshotHoldsEveryPixel) {
    FillPattern(0x1234);
    TempDir dir;
    ASSERT_TRUE(platform::test::SaveScreenshot(dir.file("shot.png")));
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(samples::ReadPngRgb(dir.file("shot.png"), rgb, width, height));
    ASSERT_EQ(width, host::kScreenWidth);
    ASSERT_EQ(height, host::kScreenHeight);
    int wrong = 0;
    for (int i = 0; i < width * height; ++i) {
        COLORREF c = platform::imaging::ColorFrom565(host::ScreenPixels()[i]);
        // Mismatches are counted, so a bad picture gives one failure instead of one for each
        // pixel.
        wrong += rgb[i * 3] != GetRValue(c) || rgb[i * 3 + 1] != GetGValue(c) ||
                 rgb[i * 3 + 2] != GetBValue(c);
    }
    EXPECT_EQ(wrong, 0);
    // Saving does not create missing folders; it fails.
    EXPECT_FALSE(platform::test::SaveScreenshot(dir.file("no/such/folder/shot.png")));
}

// Every RGB565 value, scaled 1, 2 and 3 times into two channel layouts, in
// rows of a width the eight-pixel steps divide and of one they do not.
TEST(ScreenScaling, EveryColourLandsInEveryCopy) {
    std::vector<uint16_t> source(256 * 256);
    // Each entry holds its own index, so the 65536 entries are every 16-bit value once.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint16_t(i);
    // The three shifts place red, green and blue in the 32-bit pixel, and the last value is ORed
    // into each one. The third layout leaves its low byte 0.
    const host::PixelLayout layouts[] = {{16, 8, 0, 0}, {0, 8, 16, 0xFF000000u}, {24, 16, 8, 0}};
    for (const auto& layout : layouts) {
        for (int scale : {1, 2, 3}) {
            // 256 is 32 steps of eight, while 253 is 31 steps and five pixels over. Source rows
            // stay 256 apart in both cases.
            for (int columns : {256, 253}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << columns
                                                << " columns, red at " << layout.redShift);
                // The 12 bytes after each row are three pixels of padding: 253 columns at scale 3
                // give 759 pixels and a pitch of 3048.
                const int width = columns * scale, pitch = width * 4 + 12;
                std::vector<uint8_t> target(size_t(pitch) * 256 * scale, 0xEE);
                host::ScaleRgb565(source.data(), 256, columns, 256, scale, layout, target.data(),
                                  pitch);
                int wrong = 0;
                for (int y = 0; y < 256 * scale; ++y) {
                    // Going three pixels past the width takes in the padding, where a step that
                    // writes too far would show.
                    for (int x = 0; x < width + 3; ++x) {
                        uint32_t want = 0xEEEEEEEEu; // the row's padding stays untouched
                        if (x < width) {
                            // Division finds the source of each copy: at scale 3, target column 7
                            // of row 4 comes from column 2 of row 1, entry 258.
                            COLORREF c = platform::imaging::ColorFrom565(
                                source[(y / scale) * 256 + x / scale]);
                            want = (uint32_t(GetRValue(c)) << layout.redShift) |
                                   (uint32_t(GetGValue(c)) << layout.greenShift) |
                                   (uint32_t(GetBValue(c)) << layout.blueShift) | layout.opaque;
                        }
                        uint32_t got;
                        std::memcpy(&got, &target[size_t(y) * pitch + size_t(x) * 4], 4);
                        wrong += got != want;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

} // namespace
