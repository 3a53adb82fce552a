// Copies between surfaces, below the DC layer: callers have clipped the
// destination and hold the surfaces' locks.
#pragma once

#include <mutex>

#include "gdi/internal.h"

namespace platform::gdi {

// Holds the locks of one or two surfaces (the same surface is locked once).
class SurfaceLocks {
public:
    explicit SurfaceLocks(Surface& a);
    SurfaceLocks(Surface& a, Surface& b);

private:
    std::unique_lock<std::mutex> first_;
    std::unique_lock<std::mutex> second_;
};

RECT Intersect(const RECT& a, const RECT& b);
bool IsEmpty(const RECT& r);
RECT Bounds(const Surface& s);

// Copies w x h pixels from (sx, sy) to (dx, dy), converting the depth. Both
// rectangles lie inside their surfaces; overlap within one surface is fine.
void CopyPixels(const Surface& src, int sx, int sy, Surface& dst, int dx, int dy, int w, int h);

// Fills `rect` (inside the surface) with a pixel value of the surface's depth.
void FillPixels(Surface& surface, const RECT& rect, uint32_t pixel);

// Nearest-neighbour copy of the source rectangle (sx, sy, sw, sh) onto the
// destination rectangle (dx, dy, dw, dh); a negative size extends left or up
// from its corner, and opposite signs mirror. Only destination pixels inside
// `clip` whose source pixel lies inside the source surface are written. With
// `key` (a pixel value of the source's depth), source pixels equal to it are
// left out. src and dst must be different surfaces.
void StretchPixels(const Surface& src, int sx, int sy, int sw, int sh, Surface& dst, int dx, int dy,
                   int dw, int dh, const RECT& clip, const uint32_t* key);

// Test hook: false makes every copy take the generic per-pixel loops.
void SetFastPaths(bool enabled);

} // namespace platform::gdi
