// RGB565 to 32-bit conversion with integer scaling, for showing the screen,
// and the blended stretch for windows between two whole scales.
#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "gdi/internal.h"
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

#ifdef __SSE2__
// Eight pixels at a time for the layouts windows mostly have: green in the
// second byte, red and blue in the first and third (either way round).
bool FastLayout(const Channels& c) {
    return c.greenShift == 8 &&
           ((c.redShift == 16 && c.blueShift == 0) || (c.redShift == 0 && c.blueShift == 16)) &&
           (c.opaque == 0 || c.opaque == 0xFF000000u);
}

// Each 16-bit lane of `p` widened to 8-bit red, green and blue.
inline void Widen8(__m128i p, __m128i& r, __m128i& g, __m128i& b) {
    const __m128i five = _mm_set1_epi16(31), six = _mm_set1_epi16(63);
    __m128i r5 = _mm_srli_epi16(p, 11);
    __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, 5), six);
    __m128i b5 = _mm_and_si128(p, five);
    r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
    g = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
    b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
}

// Writes the doubled row to both target rows; returns how many source
// pixels it did (a multiple of 8).
int DoubleRowFast(const uint16_t* src, int width, const Channels& c, uint32_t* first,
                  uint32_t* second) {
    const bool redHigh = c.redShift == 16;
    const __m128i alpha = _mm_set1_epi16(c.opaque ? short(0xFF00) : 0);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i r, g, b;
        Widen8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), r, g, b);
        __m128i low = _mm_or_si128(_mm_slli_epi16(g, 8), redHigh ? b : r);
        __m128i high = _mm_or_si128(alpha, redHigh ? r : b);
        __m128i p0 = _mm_unpacklo_epi16(low, high); // pixels 0 to 3
        __m128i p1 = _mm_unpackhi_epi16(low, high); // pixels 4 to 7
        __m128i out[4] = {_mm_unpacklo_epi32(p0, p0), _mm_unpackhi_epi32(p0, p0),
                          _mm_unpacklo_epi32(p1, p1), _mm_unpackhi_epi32(p1, p1)};
        for (int i = 0; i < 4; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 2 * x) + i, out[i]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 2 * x) + i, out[i]);
        }
    }
    return x;
}
#endif

// One source row to one doubled target row; the second target row is a copy.
void DoubleRow(const uint16_t* src, int width, const Channels& c, uint32_t* first,
               uint32_t* second) {
    int x = 0;
#ifdef __SSE2__
    if (FastLayout(c))
        x = DoubleRowFast(src, width, c, first, second);
#endif
    for (; x < width; ++x) {
        uint32_t v = Widen(src[x], c);
        first[2 * x] = first[2 * x + 1] = v;
        second[2 * x] = second[2 * x + 1] = v;
    }
}

void ScaleRow(const uint16_t* src, int width, int scale, const Channels& c, uint32_t* dst) {
    for (int x = 0; x < width; ++x) {
        uint32_t v = Widen(src[x], c);
        for (int i = 0; i < scale; ++i)
            dst[x * scale + i] = v;
    }
}

// Window pixel `i` of a picture `size` pixels long that shows `pixels`
// screen pixels covers screen pixels [i * pixels / size, (i + 1) * pixels /
// size): mostly one, at a block's edge two. The pixel blends the two by how
// much of it each covers, so that edges stay sharp and nothing in a block's
// inside blurs.
struct Tap {
    int first;
    int second;
    uint32_t weight; // of `first`, out of 256; `second` has the rest
};

Tap TapAt(int i, int size, int pixels) {
    const int64_t start = int64_t(i) * pixels; // in 1/size of a screen pixel
    const int first = int(std::min<int64_t>(start / size, pixels - 1));
    const int64_t covered = int64_t(first + 1) * size - start; // of `pixels`
    const int64_t weight = std::min<int64_t>(256, (covered * 256 + pixels / 2) / pixels);
    return Tap{first, std::min(first + 1, pixels - 1), uint32_t(weight)};
}

// The window pixels [begin, end) whose cover meets screen pixels [from, to).
void CoveringRange(LONG from, LONG to, int size, int pixels, int& begin, int& end) {
    begin = int(int64_t(from) * size / pixels);
    end = int(std::min<int64_t>(size, (int64_t(to) * size + pixels - 1) / pixels));
}

// Blends two 0x00RRGGBB pixels, `weight` (out of 256) of `a`.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t other = 256 - weight;
    uint32_t redBlue = ((a & 0xFF00FF) * weight + (b & 0xFF00FF) * other + 0x800080) >> 8;
    uint32_t green = ((a & 0xFF00) * weight + (b & 0xFF00) * other + 0x8000) >> 8;
    return (redBlue & 0xFF00FF) | (green & 0xFF00);
}

inline uint32_t Blend(const uint32_t* top, const uint32_t* bottom, const Tap& x, const Tap& y) {
    uint32_t upper = x.weight == 256 ? top[x.first] : Mix(top[x.first], top[x.second], x.weight);
    if (y.weight == 256)
        return upper;
    uint32_t lower =
        x.weight == 256 ? bottom[x.first] : Mix(bottom[x.first], bottom[x.second], x.weight);
    return Mix(upper, lower, y.weight);
}

const Channels kRgb{16, 8, 0, 0};

inline uint32_t ToLayout(uint32_t rgb, const Channels& c) {
    return (((rgb >> 16) & 0xFF) << c.redShift) | (((rgb >> 8) & 0xFF) << c.greenShift) |
           ((rgb & 0xFF) << c.blueShift) | c.opaque;
}

} // namespace

void ScaleRgb565(const uint16_t* src, int srcPitch, int width, int height, int scale,
                 const PixelLayout& layout, void* target, int pitch) {
    Channels c{uint32_t(layout.redShift), uint32_t(layout.greenShift), uint32_t(layout.blueShift),
               layout.opaque};
    auto* out = static_cast<uint8_t*>(target);
    for (int y = 0; y < height; ++y, src += srcPitch) {
        auto* first = reinterpret_cast<uint32_t*>(out + ptrdiff_t(y) * scale * pitch);
        if (scale == 2) {
            DoubleRow(src, width, c, first,
                      reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(first) + pitch));
            continue;
        }
        ScaleRow(src, width, scale, c, first);
        for (int i = 1; i < scale; ++i)
            gdi::CopyBytes(reinterpret_cast<uint8_t*>(first) + ptrdiff_t(i) * pitch,
                           reinterpret_cast<const uint8_t*>(first), size_t(width) * scale * 4);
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

RECT StretchScreen(const RECT& changed, int width, int height, const PixelLayout& layout,
                   void* target, int pitch) {
    int left, right, top, bottom;
    CoveringRange(changed.left, changed.right, width, kScreenWidth, left, right);
    CoveringRange(changed.top, changed.bottom, height, kScreenHeight, top, bottom);
    if (left >= right || top >= bottom)
        return RECT{};
    const Channels c{uint32_t(layout.redShift), uint32_t(layout.greenShift),
                     uint32_t(layout.blueShift), layout.opaque};
    std::vector<Tap> columns;
    columns.reserve(size_t(right - left));
    for (int x = left; x < right; ++x)
        columns.push_back(TapAt(x, width, kScreenWidth));
    // The screen rows the picture rows read, widened once each.
    const int firstRow = TapAt(top, height, kScreenHeight).first;
    const int lastRow = TapAt(bottom - 1, height, kScreenHeight).second;
    std::vector<uint32_t> rows(size_t(lastRow - firstRow + 1) * kScreenWidth);
    {
        auto lock = LockScreen();
        const uint16_t* screen = ScreenPixels() + firstRow * kScreenWidth;
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = Widen(screen[i], kRgb);
    }
    const bool rgbLayout = c.redShift == 16 && c.greenShift == 8 && c.blueShift == 0;
    for (int y = top; y < bottom; ++y) {
        const Tap row = TapAt(y, height, kScreenHeight);
        const uint32_t* upper = &rows[size_t(row.first - firstRow) * kScreenWidth];
        const uint32_t* lower = &rows[size_t(row.second - firstRow) * kScreenWidth];
        auto* out =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + ptrdiff_t(y) * pitch) +
            left;
        for (const Tap& column : columns) {
            uint32_t rgb = Blend(upper, lower, column, row);
            *out++ = rgbLayout ? rgb | c.opaque : ToLayout(rgb, c);
        }
    }
    return RECT{left, top, right, bottom};
}

} // namespace platform::host
