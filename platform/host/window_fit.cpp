#include "host/window_fit.h"

#include <algorithm>

#include "host/host.h"

namespace platform::host {

WindowFit FitScreen(int windowWidth, int windowHeight) {
    WindowFit fit;
    if (windowWidth <= 0 || windowHeight <= 0)
        return fit;
    int width = windowWidth, height = windowHeight;
    // The side that runs out first sets the size, the other is rounded.
    if (int64_t(windowWidth) * kScreenHeight <= int64_t(windowHeight) * kScreenWidth)
        height = int((int64_t(windowWidth) * kScreenHeight + kScreenWidth / 2) / kScreenWidth);
    else
        width = int((int64_t(windowHeight) * kScreenWidth + kScreenHeight / 2) / kScreenHeight);
    width = std::max(width, 1);
    height = std::max(height, 1);
    const LONG left = (windowWidth - width) / 2, top = (windowHeight - height) / 2;
    fit.picture = RECT{left, top, left + width, top + height};
    if (width % kScreenWidth == 0 && height == width / kScreenWidth * kScreenHeight)
        fit.wholeScale = width / kScreenWidth;
    return fit;
}

POINT ScreenPointAt(const WindowFit& fit, int x, int y) {
    const int64_t width = fit.picture.right - fit.picture.left;
    const int64_t height = fit.picture.bottom - fit.picture.top;
    if (width <= 0 || height <= 0)
        return POINT{0, 0};
    // Floor division, so that a point left of or above the picture stays
    // outside it before it is held at the edge.
    auto screen = [](int64_t offset, int64_t size, int64_t pixels) {
        int64_t scaled = offset * pixels;
        int64_t pixel = scaled >= 0 ? scaled / size : -((-scaled + size - 1) / size);
        return LONG(std::clamp<int64_t>(pixel, 0, pixels - 1));
    };
    return POINT{screen(x - fit.picture.left, width, kScreenWidth),
                 screen(y - fit.picture.top, height, kScreenHeight)};
}

int ScaleForDisplay(int usableWidth, int usableHeight) {
    int scale = kMaxScale;
    while (scale > 1 && (int64_t(kScreenHeight) * scale * 100 > int64_t(usableHeight) * 85 ||
                         kScreenWidth * scale > usableWidth))
        --scale;
    return scale;
}

} // namespace platform::host
