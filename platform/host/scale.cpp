// RGB565 to 32-bit conversion with integer scaling, for showing the screen.
#include <cstring>

#include "host/backend.h"
#include "host/host.h"

namespace platform::host {
namespace {

struct Channels {
    uint32_t redShift, greenShift, blueShift, opaque;
};

inline uint32_t Widen(uint32_t p, const Channels& c) {
    uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return (r << c.redShift) | (g << c.greenShift) | (b << c.blueShift) | c.opaque;
}

// One source row to one doubled target row; the second target row is a copy.
void DoubleRow(const uint16_t* src, int width, const Channels& c, uint32_t* dst) {
    for (int x = 0; x < width; ++x) {
        uint32_t v = Widen(src[x], c);
        dst[2 * x] = v;
        dst[2 * x + 1] = v;
    }
}

void ScaleRow(const uint16_t* src, int width, int scale, const Channels& c, uint32_t* dst) {
    for (int x = 0; x < width; ++x) {
        uint32_t v = Widen(src[x], c);
        for (int i = 0; i < scale; ++i)
            dst[x * scale + i] = v;
    }
}

} // namespace

void ScaleRgb565(const uint16_t* src, int srcPitch, int width, int height, int scale,
                 const PixelLayout& layout, void* target, int pitch) {
    Channels c{uint32_t(layout.redShift), uint32_t(layout.greenShift), uint32_t(layout.blueShift),
               layout.opaque};
    auto* out = static_cast<uint8_t*>(target);
    for (int y = 0; y < height; ++y, src += srcPitch) {
        auto* first = reinterpret_cast<uint32_t*>(out + ptrdiff_t(y) * scale * pitch);
        if (scale == 2)
            DoubleRow(src, width, c, first);
        else
            ScaleRow(src, width, scale, c, first);
        for (int i = 1; i < scale; ++i)
            std::memcpy(reinterpret_cast<uint8_t*>(first) + ptrdiff_t(i) * pitch, first,
                        size_t(width) * scale * 4);
    }
}

void ScaleScreen(const RECT& changed, int scale, const PixelLayout& layout, void* target,
                 int pitch) {
    auto* out = static_cast<uint8_t*>(target) + ptrdiff_t(changed.top) * scale * pitch +
                ptrdiff_t(changed.left) * scale * 4;
    auto lock = LockScreen();
    const uint16_t* src = ScreenPixels() + changed.top * kScreenWidth + changed.left;
    ScaleRgb565(src, kScreenWidth, changed.right - changed.left, changed.bottom - changed.top,
                scale, layout, out, pitch);
}

} // namespace platform::host
