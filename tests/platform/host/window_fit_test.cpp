// The window's first scale for a display, and where the screen shows in a
// window of any size.
#include <gtest/gtest.h>

#include "host/window_fit.h"

namespace {

namespace host = platform::host;

TEST(WindowFit, TheFirstScaleFits85PercentOfTheUsableHeight) {
    struct Case {
        int width, height, scale;
    } cases[] = {
        {1920, 1040, 2}, // 1080p less a panel: 960 > 884
        {1920, 1200, 3}, {1024, 768, 2},  {2560, 1400, 3},
        {3840, 2120, 5}, {1920, 1129, 2}, // 960 is just above 85 % of 1129
        {1920, 1130, 3},                  // and just below 85 % of 1130
        {800, 600, 1},   {320, 200, 1},   // too small for any: the smallest still
        {7680, 4280, 8},                  // room for more: the largest
        {1080, 1880, 4},                  // portrait: 5 would fit the height, not the width
        {0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::ScaleForDisplay(c.width, c.height), c.scale)
            << c.width << " x " << c.height;
}

TEST(WindowFit, TheScreenKeepsItsShapeCentredBetweenBars) {
    struct Case {
        int width, height;
        RECT picture;
        int wholeScale;
    } cases[] = {
        {240, 320, {0, 0, 240, 320}, 1},    {480, 640, {0, 0, 480, 640}, 2},
        {1000, 640, {260, 0, 740, 640}, 2},                            // bars left and right
        {480, 1000, {0, 180, 480, 820}, 2},                            // bars above and below
        {600, 700, {37, 0, 562, 700}, 0},                              // between 2 and 3
        {241, 321, {0, 0, 241, 321}, 0},    {0, 500, {0, 0, 0, 0}, 0}, // minimised
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        host::WindowFit fit = host::FitScreen(c.width, c.height);
        EXPECT_EQ(fit.picture.left, c.picture.left);
        EXPECT_EQ(fit.picture.top, c.picture.top);
        EXPECT_EQ(fit.picture.right, c.picture.right);
        EXPECT_EQ(fit.picture.bottom, c.picture.bottom);
        EXPECT_EQ(fit.wholeScale, c.wholeScale);
    }
}

TEST(WindowFit, AWindowPointMapsToTheScreenPixelItShows) {
    const host::WindowFit between = host::FitScreen(600, 700); // picture 37..562 x 0..700
    const host::WindowFit whole = host::FitScreen(1000, 640);  // picture 260..740 x 0..640
    struct Case {
        const host::WindowFit& fit;
        int x, y;
        LONG screenX, screenY;
    } cases[] = {
        {between, 37, 0, 0, 0},        {between, 39, 2, 0, 0}, // 2 window pixels are less than one
                                                               // screen pixel
        {between, 40, 3, 1, 1},                                // 3 are more (525 / 240 = 2.19)
        {between, 299, 350, 119, 160},                         // 262 * 240 / 525 = 119.8
        {between, 561, 699, 239, 319},                         // the last pixel
        {between, 5, 350, 0, 160},                             // in the left bar: held at the edge
        {between, 599, -20, 239, 0},                           // right bar, above the window
        {whole, 260, 0, 0, 0},         {whole, 261, 1, 0, 0},    {whole, 262, 2, 1, 1},
        {whole, 739, 639, 239, 319},   {whole, 259, 100, 0, 50},
    };
    for (const Case& c : cases) {
        POINT p = host::ScreenPointAt(c.fit, c.x, c.y);
        EXPECT_EQ(p.x, c.screenX) << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.screenY) << c.x << ", " << c.y;
    }
}

} // namespace
