// Where the screen shows in a window of any size, and the size a new window
// starts at. The screen keeps its aspect ratio, as large as the window
// allows, centred between bars; a whole scale shows each screen pixel as a
// square block, a scale between two whole ones blends the blocks' edges.
#pragma once

#include "platform/types.h"

namespace platform::host {

constexpr int kMaxScale = 8;

struct WindowFit {
    RECT picture{};     // where the screen shows, in window pixels
    int wholeScale = 0; // the picture's scale when it is whole; 0 between two
};

WindowFit FitScreen(int windowWidth, int windowHeight);

// The screen pixel that window pixel (x, y) shows; a point in a bar or
// outside the window is held at the nearest edge of the screen.
POINT ScreenPointAt(const WindowFit& fit, int x, int y);

// The largest whole scale, 1 to kMaxScale, at which the window is at most
// 85 % of the display's usable height and no wider than its usable width.
int ScaleForDisplay(int usableWidth, int usableHeight);

} // namespace platform::host
