// BitBlt, StretchBlt and TransparentImage: the DC layer over blit.h, which
// turns device coordinates into surface ones and clips.
#include <algorithm>
#include <cstring>

#include "gdi/blit.h"
#include "gdi/objects.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// Resolves handles to targets, checks the arguments and passes surface coordinates down to the
// pixel routines. Unscaled copies are cut by Overlap to a rectangle that is valid on both sides,
// while scaled ones hand the clip on to StretchPixels. FillBlock, Copy and Stretch take the
// surface locks themselves, so their callers must not hold them. A call whose output is clipped
// away entirely still succeeds.
bool TargetOfHandle(HDC handle, Target* target) {
    auto dc = LookupDC(handle);
    return dc && TargetOf(*dc, target);
}

// A TransparentImage source may be a DC or a bitmap.
bool SourceOf(HANDLE handle, Target* target) {
    // The handle is tried as a DC first. A bare bitmap has no origin or clip of its own, so its
    // whole surface is used.
    if (TargetOfHandle(static_cast<HDC>(handle), target))
        return true;
    auto bitmap = Lookup<Bitmap>(handle, ObjectKind::Bitmap);
    if (!bitmap)
        return false;
    target->surface = bitmap->surface;
    target->origin = {0, 0};
    target->clip = Bounds(*bitmap->surface);
    return true;
}

BOOL FillBlock(const Target& dst, int x, int y, int w, int h, COLORREF colour) {
    // A negative size is turned round before clipping: x = 10 with w = -4 becomes x = 6 with w =
    // 4, covering columns 6 to 9.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    // FillPixels does no clipping, so the area must lie inside the surface before it is called.
    const RECT area = Intersect(
        RECT{x + dst.origin.x, y + dst.origin.y, x + dst.origin.x + w, y + dst.origin.y + h},
        dst.clip);
    if (IsEmpty(area))
        return TRUE;
    SurfaceLocks lock(*dst.surface);
    FillPixels(*dst.surface, area, EncodePixel(dst.surface->bitsPerPixel, colour));
    return TRUE;
}

// The offsets t in [0, length) for which both dstStart + t lies in
// [dstLow, dstHigh) and srcStart + t lies in [0, srcLimit).
void Overlap(int dstStart, int srcStart, int length, int dstLow, int dstHigh, int srcLimit,
             int* first, int* last) {
    *first = std::max({0, dstLow - dstStart, -srcStart});
    *last = std::min({length, dstHigh - dstStart, srcLimit - srcStart});
}

void Copy(const Target& dst, int x, int y, int w, int h, const Target& src, int sx, int sy) {
    const int dx = x + dst.origin.x, dy = y + dst.origin.y;
    // The source is limited by its surface, not by src.clip.
    const int fx = sx + src.origin.x, fy = sy + src.origin.y;
    int firstX, lastX, firstY, lastY;
    // With dx = -5, fx = 0, w = 20, a clip from 0 to 240 and a source 12 wide, the offsets run
    // from 5 up to 12. Seven pixels then go from source column 5 to destination column 0. Both
    // sides move by the same offset, which keeps them aligned.
    Overlap(dx, fx, w, dst.clip.left, dst.clip.right, src.surface->width, &firstX, &lastX);
    Overlap(dy, fy, h, dst.clip.top, dst.clip.bottom, src.surface->height, &firstY, &lastY);
    if (firstX >= lastX || firstY >= lastY)
        return;
    SurfaceLocks locks(*src.surface, *dst.surface);
    CopyPixels(*src.surface, fx + firstX, fy + firstY, *dst.surface, dx + firstX, dy + firstY,
               lastX - firstX, lastY - firstY);
}

// A copy of a whole surface, for scaled copies within one surface.
std::shared_ptr<Surface> Snapshot(const Surface& s) {
    // The caller must hold the lock of `s`, since none is taken here. The copy has the same depth,
    // so raw pixel values and colour keys stay comparable.
    auto copy = CreateSurface(s.width, s.height, s.bitsPerPixel);
    if (copy)
        CopyPixels(s, 0, 0, *copy, 0, 0, s.width, s.height);
    return copy;
}

BOOL Stretch(const Target& dst, int x, int y, int w, int h, const Target& src, int sx, int sy,
             int sw, int sh, const COLORREF* key) {
    // Taken before the snapshot, which reads the source pixels.
    SurfaceLocks locks(*src.surface, *dst.surface);
    std::shared_ptr<Surface> copy;
    const Surface* from = src.surface.get();
    // StretchPixels needs two different surfaces. Within one, it could read pixels it had already
    // overwritten.
    if (src.surface == dst.surface) {
        copy = Snapshot(*src.surface);
        if (!copy) {
            Fail(ERROR_NOT_ENOUGH_MEMORY, "StretchBlt: no memory for a copy of the source");
            return FALSE;
        }
        from = copy.get();
    }
    uint32_t rawKey = 0;
    // The key is compared with raw source pixels, so it is encoded in the source's depth, not the
    // destination's.
    if (key)
        rawKey = EncodePixel(from->bitsPerPixel, *key);
    StretchPixels(*from, sx + src.origin.x, sy + src.origin.y, sw, sh, *dst.surface,
                  x + dst.origin.x, y + dst.origin.y, w, h, dst.clip, key ? &rawKey : nullptr);
    return TRUE;
}

} // namespace
} // namespace platform::gdi

using namespace platform::gdi;

BOOL BitBlt(HDC dstHandle, int x, int y, int w, int h, HDC srcHandle, int sx, int sy, DWORD rop) {
    Target dst;
    if (!TargetOfHandle(dstHandle, &dst)) {
        Fail(ERROR_INVALID_HANDLE, "BitBlt: not a live destination DC");
        return FALSE;
    }
    if (!InRange({x, y, w, h, sx, sy})) {
        Fail(ERROR_INVALID_PARAMETER, "BitBlt: coordinates out of range");
        return FALSE;
    }
    // These two read no source, so they are handled before srcHandle is looked up.
    if (rop == BLACKNESS || rop == WHITENESS)
        return FillBlock(dst, x, y, w, h, rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255));
    if (rop != SRCCOPY) {
        Fail(ERROR_NOT_SUPPORTED, "BitBlt: raster operation not supported");
        return FALSE;
    }
    Target src;
    if (!TargetOfHandle(srcHandle, &src)) {
        Fail(ERROR_INVALID_HANDLE, "BitBlt: not a live source DC");
        return FALSE;
    }
    // A negative size counts from the other corner, in both rectangles.
    if (w < 0) {
        // Both corners move together, so nothing is mirrored: x = 10, sx = 30, w = -4 copies
        // columns 26 to 29 onto 6 to 9.
        x += w;
        sx += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        sy += h;
        h = -h;
    }
    Copy(dst, x, y, w, h, src, sx, sy);
    return TRUE;
}

BOOL StretchBlt(HDC dstHandle, int x, int y, int w, int h, HDC srcHandle, int sx, int sy, int sw,
                int sh, DWORD rop) {
    if (!InRange({x, y, w, h, sx, sy, sw, sh})) {
        Fail(ERROR_INVALID_PARAMETER, "StretchBlt: coordinates out of range");
        return FALSE;
    }
    // Equal positive sizes need no scaling. BitBlt also copes with overlap in one surface without
    // a snapshot.
    if (w == sw && h == sh && w > 0 && h > 0)
        return BitBlt(dstHandle, x, y, w, h, srcHandle, sx, sy, rop);
    Target dst, src;
    if (!TargetOfHandle(dstHandle, &dst) || !TargetOfHandle(srcHandle, &src)) {
        Fail(ERROR_INVALID_HANDLE, "StretchBlt: not a live DC");
        return FALSE;
    }
    if (rop != SRCCOPY) {
        Fail(ERROR_NOT_SUPPORTED, "StretchBlt: raster operation not supported");
        return FALSE;
    }
    return Stretch(dst, x, y, w, h, src, sx, sy, sw, sh, nullptr);
}

BOOL TransparentImage(HDC dstHandle, int x, int y, int w, int h, HANDLE srcHandle, int sx, int sy,
                      int sw, int sh, COLORREF key) {
    Target dst, src;
    if (!TargetOfHandle(dstHandle, &dst) || !SourceOf(srcHandle, &src)) {
        Fail(ERROR_INVALID_HANDLE, "TransparentImage: not a live DC or bitmap");
        return FALSE;
    }
    // Negative sizes are refused here, so this call never mirrors.
    if (w < 0 || h < 0 || sw < 0 || sh < 0 || !InRange({x, y, w, h, sx, sy, sw, sh})) {
        Fail(ERROR_INVALID_PARAMETER, "TransparentImage: negative size or out of range");
        return FALSE;
    }
    // Only the three colour bytes count in the key: 0x010000FF is treated as 0x000000FF.
    const COLORREF colour = key & 0xFFFFFF;
    return Stretch(dst, x, y, w, h, src, sx, sy, sw, sh, &colour);
}
