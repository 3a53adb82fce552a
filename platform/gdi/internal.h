// What the GDI offers the other platform services (never the system's code):
// pixel surfaces, device contexts that draw on a surface of someone else's
// (a window's own surface, the screen), and surface-to-surface copies for
// composing windows onto the screen.
//
// Promises kept by everything declared here:
// - Pixel formats: 16 bits = RGB565 in a little-endian 16-bit word; 24 bits =
//   bytes B, G, R; 32 bits = a little-endian 32-bit word 0xXXRRGGBB where the
//   top byte is not a colour: drawing ignores it on reading and leaves its
//   value unspecified on writing; only icon creation reads it, as alpha.
// - Surfaces are reached through std::shared_ptr: a DC keeps the surface it
//   draws on alive, so a window may drop or replace its surface while a DC on
//   the old one is still out.
// - Every GDI call that reads or writes a surface's pixels holds that
//   surface's `lock` while it does; whoever reads pixels outside the GDI (the
//   compositor, the host) takes the same lock.
// - Rectangles are in the classic form: left/top inclusive, right/bottom
//   exclusive. An empty or inverted rectangle covers nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi.h"

namespace platform::gdi {

// ------------------------------------------------------------ surfaces
struct Surface {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 16;     // 16, 24 or 32
    int stride = 0;            // bytes from one row to the next in memory; > 0, a multiple of 4
    uint8_t* pixels = nullptr; // lowest address of the pixel block
    bool bottomUp = false;     // true: the last row comes first in memory (DIB sections)
    std::mutex lock;

    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Row y counted from the top of the picture, whatever the memory order.
    uint8_t* Row(int y) const {
        return pixels + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride;
    }
    int BytesPerPixel() const { return bitsPerPixel / 8; }

private:
    friend std::shared_ptr<Surface> CreateSurface(int, int, int, bool);
    struct Free {
        void operator()(uint8_t* block) const;
    };
    std::unique_ptr<uint8_t, Free> storage_;
};

// A surface with its own zeroed memory (black). Rows are padded to 4 bytes.
// Null when the size is not positive, the depth not 16/24/32, or memory is short.
std::shared_ptr<Surface> CreateSurface(int width, int height, int bitsPerPixel,
                                       bool bottomUp = false);

// Copies n bytes between blocks that do not overlap, at the same speed
// whatever their addresses. The C library's memcpy hands large blocks to
// the processor's string copy, which on some machines runs at a tenth of
// its speed when the destination lies just past the source in the page
// (two pictures allocated one after the other); every pixel copy of more
// than a few rows goes through here.
void CopyBytes(uint8_t* __restrict dst, const uint8_t* __restrict src, size_t n);

// Colour conversions as every GDI call does them: RGB565 keeps the top 5/6/5
// bits; reading RGB565 back widens by repeating the top bits (31 -> 255).
uint32_t EncodePixel(int bitsPerPixel, COLORREF colour);
COLORREF DecodePixel(int bitsPerPixel, uint32_t pixel);
// Read/write one pixel, (x, y) inside the surface (not checked). No locking.
uint32_t ReadPixel(const Surface& surface, int x, int y);
void WritePixel(Surface& surface, int x, int y, uint32_t pixel);

// Copies srcRect of `src` to `dst` with its top-left corner at dstPos,
// converting between depths, clipped to both surfaces and to `dstClip`
// (destination coordinates; null = no further limit). Takes both locks
// (src and dst may be the same surface; overlapping areas copy correctly).
void BlitSurface(Surface& src, const RECT& srcRect, Surface& dst, POINT dstPos,
                 const RECT* dstClip = nullptr);

// Fills `rect` (clipped to the surface) with `colour`. Takes the lock.
void FillSurface(Surface& surface, const RECT& rect, COLORREF colour);

// ------------------------------------------------------------ device contexts
// A DC that draws on `surface`: device point (0, 0) lands on `origin` of the
// surface, and nothing is drawn outside `clip` (surface coordinates, also
// limited to the surface itself). It starts with the classic defaults (white
// background, black text, OPAQUE, the system font, the white brush, a 1x1
// placeholder bitmap that cannot replace the surface). Release it with
// DeleteDC. SelectObject of a bitmap into such a DC fails (null).
// The window system makes its GetDC/BeginPaint DCs with this.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const RECT& clip);
// Changes what a surface DC (or a memory DC) may draw on; false for a bad handle.
bool SetDCClip(HDC dc, const RECT& clip);
bool SetDCOrigin(HDC dc, POINT origin);
// The surface a DC draws on now (a memory DC: the bitmap selected into it);
// null for a handle that is not a live DC.
std::shared_ptr<Surface> DCSurface(HDC dc);

// The surface of a bitmap (a DIB section's pixels are the surface's pixels);
// null for a handle that is not a live bitmap.
std::shared_ptr<Surface> BitmapSurface(HBITMAP bitmap);

// ------------------------------------------------------------ icons
// An icon from straight-alpha pixels 0xAARRGGBB, top row first, width x height
// of them (copied). Null for a size that is not positive. Released with DestroyIcon.
HICON CreateIconFromArgb(int width, int height, const uint32_t* pixels);
// The icon's size; false for a handle that is not a live icon.
bool IconSize(HICON icon, int* width, int* height);
// Straight-alpha pixels resampled to dw x dh (sizes positive): each target
// pixel averages its area, weighted by alpha.
std::vector<uint32_t> ScaleArgb(const uint32_t* pixels, int sw, int sh, int dw, int dh);

} // namespace platform::gdi
