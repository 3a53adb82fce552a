// Surface-to-surface copies, fills and scaled or colour-keyed copies. The
// generic path is the per-row kernels of pixels.h for every pair of depths;
// depth conversions and fills of whole blocks go to pixman when it can take
// the surfaces, which is the fast path.
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "gdi/blit.h"
#include "gdi/pixels.h"

namespace platform::gdi {
namespace {

std::atomic<bool> g_fastPaths{true};

int DepthIndex(int bitsPerPixel) {
    return bitsPerPixel == 16 ? 0 : bitsPerPixel == 24 ? 1 : 2;
}

// ------------------------------------------------------------ plain copies
using CopyRowFn = void (*)(const uint8_t*, uint8_t*, int);
constexpr CopyRowFn kCopyRows[3][3] = {
    {CopyRow<16, 16>, CopyRow<16, 24>, CopyRow<16, 32>},
    {CopyRow<24, 16>, CopyRow<24, 24>, CopyRow<24, 32>},
    {CopyRow<32, 16>, CopyRow<32, 24>, CopyRow<32, 32>},
};

// Which conversions go to pixman: those where it beats our own row kernels
// (measured with gdi_bench's BM_BitBltConvert); the rest, the ones to and
// from 24 bits above all, are faster in the kernels of pixels.h.
constexpr bool kPixmanConverts[3][3] = {
    {false, false, true}, // from 16: to 32
    {false, false, true}, // from 24: to 32
    {true, false, false}, // from 32: to 16
};

pixman_format_code_t PixmanFormat(int bitsPerPixel) {
    return bitsPerPixel == 16   ? PIXMAN_r5g6b5
           : bitsPerPixel == 24 ? PIXMAN_r8g8b8
                                : PIXMAN_x8r8g8b8;
}

// pixman wants 32-bit aligned rows; our own surfaces always are.
bool PixmanCanTake(const Surface& s) {
    return (reinterpret_cast<uintptr_t>(s.pixels) & 3) == 0 && (s.stride & 3) == 0;
}

pixman_image_t* WrapForPixman(const Surface& s) {
    auto* top = reinterpret_cast<uint32_t*>(s.Row(0));
    return pixman_image_create_bits_no_clear(PixmanFormat(s.bitsPerPixel), s.width, s.height, top,
                                             s.bottomUp ? -s.stride : s.stride);
}

bool ConvertWithPixman(const Surface& src, int sx, int sy, Surface& dst, int dx, int dy, int w,
                       int h) {
    if (!PixmanCanTake(src) || !PixmanCanTake(dst))
        return false;
    pixman_image_t* from = WrapForPixman(src);
    pixman_image_t* to = WrapForPixman(dst);
    const bool done = from && to;
    if (done)
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, sx, sy, 0, 0, dx, dy, w, h);
    if (from)
        pixman_image_unref(from);
    if (to)
        pixman_image_unref(to);
    return done;
}

bool SameLayout(const Surface& a, const Surface& b) {
    return a.bitsPerPixel == b.bitsPerPixel && a.width == b.width && a.stride == b.stride &&
           a.bottomUp == b.bottomUp;
}

ptrdiff_t RowStep(const Surface& s) {
    return s.bottomUp ? -static_cast<ptrdiff_t>(s.stride) : s.stride;
}

// The conversions to and from 24 bits, which every translucent drawing
// makes over its whole rectangle, take all rows in one call.
bool ConvertBlock(const Surface& src, int sx, int sy, Surface& dst, int dx, int dy, int w, int h) {
    const uint8_t* from = src.Row(sy) + sx * src.BytesPerPixel();
    uint8_t* to = dst.Row(dy) + dx * dst.BytesPerPixel();
    if (src.bitsPerPixel == 16 && dst.bitsPerPixel == 24)
        Rows565To888(from, RowStep(src), to, RowStep(dst), w, h);
    else if (src.bitsPerPixel == 24 && dst.bitsPerPixel == 16)
        Rows888To565(from, RowStep(src), to, RowStep(dst), w, h);
    else
        return false;
    return true;
}

void CopyRowsInOrder(const Surface& src, int sx, int sy, Surface& dst, int dx, int dy, int w,
                     int h) {
    if (ConvertBlock(src, sx, sy, dst, dx, dy, w, h))
        return;
    const CopyRowFn copy = kCopyRows[DepthIndex(src.bitsPerPixel)][DepthIndex(dst.bitsPerPixel)];
    for (int row = 0; row < h; ++row)
        copy(src.Row(sy + row) + sx * src.BytesPerPixel(),
             dst.Row(dy + row) + dx * dst.BytesPerPixel(), w);
}

// Within one surface: rows are walked away from the overlap and each row is
// moved with memmove.
void MoveWithinSurface(Surface& s, int sx, int sy, int dx, int dy, int w, int h) {
    const size_t bytes = static_cast<size_t>(w) * s.BytesPerPixel();
    const bool upwards = dy > sy;
    for (int i = 0; i < h; ++i) {
        const int row = upwards ? h - 1 - i : i;
        std::memmove(s.Row(dy + row) + dx * s.BytesPerPixel(),
                     s.Row(sy + row) + sx * s.BytesPerPixel(), bytes);
    }
}

// ------------------------------------------------------------ scaled copies
// For each destination index in [first, last) of a span of `dstLength`
// pixels, the source index it samples (centre sampling), given a source span
// starting at `srcStart` of `srcLength` pixels; trimmed at both ends to the
// indices that lie in [0, srcLimit). Returns the first destination index kept.
int MapAxis(int dstStart, int dstLength, int first, int last, int srcStart, int srcLength,
            bool mirror, int srcLimit, std::vector<int>* map) {
    map->clear();
    for (int d = first; d < last; ++d) {
        const int64_t i = d - dstStart;
        int64_t k = (2 * i + 1) * srcLength / (2 * int64_t{dstLength});
        if (mirror)
            k = srcLength - 1 - k;
        map->push_back(static_cast<int>(srcStart + k));
    }
    size_t begin = 0, end = map->size();
    while (begin < end && ((*map)[begin] < 0 || (*map)[begin] >= srcLimit))
        ++begin;
    while (end > begin && ((*map)[end - 1] < 0 || (*map)[end - 1] >= srcLimit))
        --end;
    map->erase(map->begin() + static_cast<ptrdiff_t>(end), map->end());
    map->erase(map->begin(), map->begin() + static_cast<ptrdiff_t>(begin));
    return first + static_cast<int>(begin);
}

struct Span {
    int start;
    int length;
};
Span Normalise(int start, int length) {
    return length < 0 ? Span{start + length, -length} : Span{start, length};
}

template <int S, int D>
void ScaleRows(const Surface& src, const std::vector<int>& columns, const std::vector<int>& rows,
               Surface& dst, int dx, int dy, const uint32_t* key) {
    const int n = static_cast<int>(columns.size());
    // Columns that map one to one (an unscaled copy) take the plain kernels.
    const bool straight = columns.back() - columns.front() == n - 1;
    typename Format<S>::Raw raw{};
    if (key) {
        uint8_t bytes[4];
        std::memcpy(bytes, key, sizeof bytes); // little-endian pixel value
        raw = Format<S>::Load(bytes);
    }
    const bool fast = g_fastPaths.load(std::memory_order_relaxed);
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint8_t* srcRow = src.Row(rows[r]);
        uint8_t* dstRow = dst.Row(dy + static_cast<int>(r)) + dx * Format<D>::kBytes;
        if (fast && !key && r > 0 && rows[r] == rows[r - 1]) {
            // Growing tall repeats rows: the one just made is copied again.
            CopyBytes(dstRow, dst.Row(dy + static_cast<int>(r) - 1) + dx * Format<D>::kBytes,
                      static_cast<size_t>(n) * Format<D>::kBytes);
        } else if (straight && fast) {
            const uint8_t* from = srcRow + columns.front() * Format<S>::kBytes;
            if (key)
                KeyRow<S, D>(from, dstRow, n, raw);
            else
                CopyRow<S, D>(from, dstRow, n);
        } else if (key) {
            KeyScaleRow<S, D>(srcRow, columns.data(), dstRow, n, raw);
        } else {
            ScaleRow<S, D>(srcRow, columns.data(), dstRow, n);
        }
    }
}

// Unscaled copies skip the sampling maps.
template <int S, int D>
void KeyedRows(const Surface& src, int sx, int sy, Surface& dst, int dx, int dy, int w, int h,
               uint32_t key) {
    uint8_t bytes[4];
    std::memcpy(bytes, &key, sizeof bytes); // little-endian pixel value
    const auto raw = Format<S>::Load(bytes);
    for (int row = 0; row < h; ++row)
        KeyRow<S, D>(src.Row(sy + row) + sx * Format<S>::kBytes,
                     dst.Row(dy + row) + dx * Format<D>::kBytes, w, raw);
}

using KeyedRowsFn = void (*)(const Surface&, int, int, Surface&, int, int, int, int, uint32_t);
constexpr KeyedRowsFn kKeyedRows[3][3] = {
    {KeyedRows<16, 16>, KeyedRows<16, 24>, KeyedRows<16, 32>},
    {KeyedRows<24, 16>, KeyedRows<24, 24>, KeyedRows<24, 32>},
    {KeyedRows<32, 16>, KeyedRows<32, 24>, KeyedRows<32, 32>},
};

// A copy at 1:1 of what lies inside both the source and `clip`.
void UnscaledPixels(const Surface& src, int sx, int sy, Surface& dst, int dx, int dy, int w, int h,
                    const RECT& clip, const uint32_t* key) {
    RECT area = Intersect(clip, RECT{dx, dy, dx + w, dy + h});
    area = Intersect(area, RECT{dx - sx, dy - sy, dx - sx + src.width, dy - sy + src.height});
    if (IsEmpty(area))
        return;
    const int fx = sx + area.left - dx, fy = sy + area.top - dy;
    const int cw = area.right - area.left, ch = area.bottom - area.top;
    if (!key)
        CopyPixels(src, fx, fy, dst, area.left, area.top, cw, ch);
    else
        kKeyedRows[DepthIndex(src.bitsPerPixel)][DepthIndex(dst.bitsPerPixel)](
            src, fx, fy, dst, area.left, area.top, cw, ch, *key);
}

using ScaleRowsFn = void (*)(const Surface&, const std::vector<int>&, const std::vector<int>&,
                             Surface&, int, int, const uint32_t*);
constexpr ScaleRowsFn kScaleRows[3][3] = {
    {ScaleRows<16, 16>, ScaleRows<16, 24>, ScaleRows<16, 32>},
    {ScaleRows<24, 16>, ScaleRows<24, 24>, ScaleRows<24, 32>},
    {ScaleRows<32, 16>, ScaleRows<32, 24>, ScaleRows<32, 32>},
};

} // namespace

// Blocks of pixels at a time: a block all of the key colour is skipped and
// one with none of it copied, so that only the blocks along a picture's
// edges read the destination. Theme overlays are mostly key, and their
// opaque parts mostly solid.
typedef uint16_t Pixels16 __attribute__((vector_size(32)));
typedef uint64_t Words4 __attribute__((vector_size(32)));

// The helpers below are always inlined into the loop; how a 32-byte vector
// would be passed to an out-of-line copy does not matter.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace {

[[gnu::always_inline]] inline bool AllOnes(Pixels16 v) {
    const Words4 w = (Words4)v;
    return (w[0] & w[1] & w[2] & w[3]) == ~uint64_t(0);
}

[[gnu::always_inline]] inline bool AnyOnes(Pixels16 v) {
    const Words4 w = (Words4)v;
    return (w[0] | w[1] | w[2] | w[3]) != 0;
}

[[gnu::always_inline]] inline Pixels16 LoadPixels(const uint8_t* p) {
    Pixels16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void StorePixels(uint8_t* p, Pixels16 v) {
    std::memcpy(p, &v, sizeof v);
}

// One vector of sixteen pixels whose key lanes are known, merged with the
// destination without a branch: along a picture's edges the lanes change
// from vector to vector, and a test per vector would be guessed wrong half
// of the time.
[[gnu::always_inline]] inline void KeyVector(Pixels16 s, Pixels16 isKey, uint8_t* dst) {
    StorePixels(dst, (LoadPixels(dst) & isKey) | (s & ~isKey));
}

} // namespace

VANTOR_VECTOR_CLONES void KeyRow565(const uint8_t* __restrict src, uint8_t* __restrict dst, int n,
                                    uint16_t key) {
    constexpr int kLanes = 16;
    const Pixels16 keys = Pixels16{} + key;
    int i = 0;
    // Four vectors are looked at together: a run of key or of picture
    // costs one test for sixty-four pixels.
    for (; i + 4 * kLanes <= n; i += 4 * kLanes) {
        const uint8_t* from = src + 2 * i;
        const Pixels16 s0 = LoadPixels(from), s1 = LoadPixels(from + 32),
                       s2 = LoadPixels(from + 64), s3 = LoadPixels(from + 96);
        const Pixels16 k0 = (Pixels16)(s0 == keys), k1 = (Pixels16)(s1 == keys),
                       k2 = (Pixels16)(s2 == keys), k3 = (Pixels16)(s3 == keys);
        uint8_t* to = dst + 2 * i;
        if (AllOnes(k0 & k1 & k2 & k3))
            continue;
        if (!AnyOnes(k0 | k1 | k2 | k3)) {
            StorePixels(to, s0), StorePixels(to + 32, s1);
            StorePixels(to + 64, s2), StorePixels(to + 96, s3);
            continue;
        }
        KeyVector(s0, k0, to), KeyVector(s1, k1, to + 32);
        KeyVector(s2, k2, to + 64), KeyVector(s3, k3, to + 96);
    }
    for (; i + kLanes <= n; i += kLanes) {
        const Pixels16 s = LoadPixels(src + 2 * i);
        KeyVector(s, (Pixels16)(s == keys), dst + 2 * i);
    }
    for (; i < n; ++i) {
        const uint16_t s = Format<16>::Load(src + 2 * i);
        if (s != key)
            Format<16>::Store(dst + 2 * i, s);
    }
}

typedef uint8_t Bytes32 __attribute__((vector_size(32)));

// Plain vector moves, four at a time: no string copy, whose speed hangs
// on where the two blocks lie.
VANTOR_VECTOR_CLONES void CopyBytes(uint8_t* __restrict dst, const uint8_t* __restrict src,
                                    size_t n) {
    constexpr size_t kStep = 4 * sizeof(Bytes32);
    size_t i = 0;
    for (; i + kStep <= n; i += kStep) {
        Bytes32 v0, v1, v2, v3;
        std::memcpy(&v0, src + i, 32), std::memcpy(&v1, src + i + 32, 32);
        std::memcpy(&v2, src + i + 64, 32), std::memcpy(&v3, src + i + 96, 32);
        std::memcpy(dst + i, &v0, 32), std::memcpy(dst + i + 32, &v1, 32);
        std::memcpy(dst + i + 64, &v2, 32), std::memcpy(dst + i + 96, &v3, 32);
    }
    std::memcpy(dst + i, src + i, n - i);
}
#pragma GCC diagnostic pop

VANTOR_VECTOR_CLONES void Row8888To888(const uint8_t* __restrict src, uint8_t* __restrict dst,
                                       int n) {
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            dst[3 * i + c] = src[4 * i + c];
}

VANTOR_VECTOR_CLONES void Row888To8888(const uint8_t* __restrict src, uint8_t* __restrict dst,
                                       int n) {
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            dst[4 * i + c] = src[3 * i + c];
        dst[4 * i + 3] = 0;
    }
}

SurfaceLocks::SurfaceLocks(Surface& a) : first_(a.lock) {
}

SurfaceLocks::SurfaceLocks(Surface& a, Surface& b)
    : first_(a.lock, std::defer_lock), second_(b.lock, std::defer_lock) {
    if (&a == &b)
        first_.lock();
    else
        std::lock(first_, second_);
}

RECT Intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

RECT Bounds(const Surface& s) {
    return {0, 0, s.width, s.height};
}

void CopyPixels(const Surface& src, int sx, int sy, Surface& dst, int dx, int dy, int w, int h) {
    if (w <= 0 || h <= 0)
        return;
    if (&src == &dst) {
        MoveWithinSurface(dst, sx, sy, dx, dy, w, h);
        return;
    }
    const bool fast = g_fastPaths.load(std::memory_order_relaxed);
    if (fast && SameLayout(src, dst) && sx == 0 && dx == 0 && w == src.width) {
        // Whole rows of the same layout lie in one block of memory.
        const int first = src.bottomUp ? h - 1 : 0;
        CopyBytes(dst.Row(dy + first), src.Row(sy + first), static_cast<size_t>(h) * src.stride);
        return;
    }
    if (fast && kPixmanConverts[DepthIndex(src.bitsPerPixel)][DepthIndex(dst.bitsPerPixel)] &&
        ConvertWithPixman(src, sx, sy, dst, dx, dy, w, h))
        return;
    CopyRowsInOrder(src, sx, sy, dst, dx, dy, w, h);
}

void FillPixels(Surface& s, const RECT& rect, uint32_t pixel) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0)
        return;
    if (g_fastPaths.load(std::memory_order_relaxed) && s.bitsPerPixel != 24 && PixmanCanTake(s)) {
        // pixman counts rows in memory order.
        const int memoryTop = s.bottomUp ? s.height - rect.bottom : rect.top;
        if (pixman_fill(reinterpret_cast<uint32_t*>(s.pixels), s.stride / 4, s.bitsPerPixel,
                        rect.left, memoryTop, w, h, pixel))
            return;
    }
    // The first row pixel by pixel, every other row copied from it.
    for (int x = rect.left; x < rect.right; ++x)
        WritePixel(s, x, rect.top, pixel);
    const uint8_t* first = s.Row(rect.top) + rect.left * s.BytesPerPixel();
    for (int y = rect.top + 1; y < rect.bottom; ++y)
        CopyBytes(s.Row(y) + rect.left * s.BytesPerPixel(), first,
                  static_cast<size_t>(w) * s.BytesPerPixel());
}

void StretchPixels(const Surface& src, int sx, int sy, int sw, int sh, Surface& dst, int dx, int dy,
                   int dw, int dh, const RECT& clip, const uint32_t* key) {
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0)
        return;
    if (sw == dw && sh == dh && sw > 0 && sh > 0 && g_fastPaths.load(std::memory_order_relaxed)) {
        UnscaledPixels(src, sx, sy, dst, dx, dy, dw, dh, clip, key);
        return;
    }
    const Span srcX = Normalise(sx, sw), srcY = Normalise(sy, sh);
    const Span dstX = Normalise(dx, dw), dstY = Normalise(dy, dh);
    const RECT area = Intersect(
        clip, RECT{dstX.start, dstY.start, dstX.start + dstX.length, dstY.start + dstY.length});
    if (IsEmpty(area))
        return;
    std::vector<int> columns, rows;
    const int firstX = MapAxis(dstX.start, dstX.length, area.left, area.right, srcX.start,
                               srcX.length, (sw < 0) != (dw < 0), src.width, &columns);
    const int firstY = MapAxis(dstY.start, dstY.length, area.top, area.bottom, srcY.start,
                               srcY.length, (sh < 0) != (dh < 0), src.height, &rows);
    if (columns.empty() || rows.empty())
        return;
    kScaleRows[DepthIndex(src.bitsPerPixel)][DepthIndex(dst.bitsPerPixel)](src, columns, rows, dst,
                                                                           firstX, firstY, key);
}

void SetFastPaths(bool enabled) {
    g_fastPaths.store(enabled);
}

void BlitSurface(Surface& src, const RECT& srcRect, Surface& dst, POINT dstPos,
                 const RECT* dstClip) {
    RECT from = Intersect(srcRect, Bounds(src));
    // Where the clipped source lands, then clipped on the destination side.
    RECT to{dstPos.x + from.left - srcRect.left, dstPos.y + from.top - srcRect.top, 0, 0};
    to.right = to.left + (from.right - from.left);
    to.bottom = to.top + (from.bottom - from.top);
    to = Intersect(to, Bounds(dst));
    if (dstClip)
        to = Intersect(to, *dstClip);
    if (IsEmpty(to) || IsEmpty(from))
        return;
    const int sx = srcRect.left + (to.left - dstPos.x), sy = srcRect.top + (to.top - dstPos.y);
    SurfaceLocks locks(src, dst);
    CopyPixels(src, sx, sy, dst, to.left, to.top, to.right - to.left, to.bottom - to.top);
}

void FillSurface(Surface& surface, const RECT& rect, COLORREF colour) {
    const RECT area = Intersect(rect, Bounds(surface));
    if (IsEmpty(area))
        return;
    SurfaceLocks lock(surface);
    FillPixels(surface, area, EncodePixel(surface.bitsPerPixel, colour));
}

} // namespace platform::gdi
