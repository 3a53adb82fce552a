#include "fitted_picture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kScreenWidth = 240, kScreenHeight = 320;

// The colour the window pixel at (x0, y0), `stepX` x `stepY` screen pixels
// large, ought to show; `covered` counts the screen pixels under it.
void Expected(const std::vector<uint8_t>& screen, double x0, double y0, double stepX, double stepY,
              double out[3], int& covered) {
    out[0] = out[1] = out[2] = 0;
    covered = 0;
    for (int sy = int(y0); sy < kScreenHeight && sy < y0 + stepY; ++sy)
        for (int sx = int(x0); sx < kScreenWidth && sx < x0 + stepX; ++sx) {
            const double share = (std::min(sx + 1.0, x0 + stepX) - std::max(double(sx), x0)) *
                                 (std::min(sy + 1.0, y0 + stepY) - std::max(double(sy), y0)) /
                                 (stepX * stepY);
            if (share < 1e-9)
                continue;
            ++covered;
            const uint8_t* p = &screen[(size_t(sy) * kScreenWidth + sx) * 3];
            for (int i = 0; i < 3; ++i)
                out[i] += share * p[i];
        }
}

} // namespace

FitJudgement JudgeFittedPicture(const std::vector<uint8_t>& window, int width, int height,
                                const RECT& picture, const std::vector<uint8_t>& screen) {
    FitJudgement judged;
    const double stepX = double(kScreenWidth) / double(picture.right - picture.left);
    const double stepY = double(kScreenHeight) / double(picture.bottom - picture.top);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &window[(size_t(y) * width + x) * 3];
            if (x < picture.left || x >= picture.right || y < picture.top || y >= picture.bottom) {
                judged.wrong += p[0] || p[1] || p[2];
                continue;
            }
            double expected[3];
            int covered = 0;
            Expected(screen, double(x - picture.left) * stepX, double(y - picture.top) * stepY,
                     stepX, stepY, expected, covered);
            bool off = false;
            for (int i = 0; i < 3; ++i)
                off = off || std::abs(p[i] - expected[i]) > 2;
            judged.wrong += off;
            judged.blended += covered > 1;
        }
    return judged;
}
