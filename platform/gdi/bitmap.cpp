// Bitmaps, DIB sections, brushes and fills.
#include <cstring>

#include "gdi/blit.h"
#include "gdi/objects.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// The reported depth can differ from the surface's own: a mask reports 1 bit but is stored in 16.
HBITMAP Register(std::shared_ptr<Surface> surface, int reportedBits, bool dibSection) {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->surface = std::move(surface);
    bitmap->reportedBitsPerPixel = reportedBits;
    bitmap->dibSection = dibSection;
    return static_cast<HBITMAP>(RegisterObject(bitmap));
}

// A 1-bit mask (rows padded to 2 bytes, high bit first, 1 = white) as black
// and white RGB565.
void UnpackMask(const uint8_t* bits, Surface& s) {
    // Rounds up to whole 16-bit words: a width of 17 takes 4 bytes a row.
    const int rowBytes = ((s.width + 15) / 16) * 2;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Pixel 10 is tested with 0x20 in the row's second byte.
            const bool white = bits[y * rowBytes + x / 8] & (0x80 >> (x % 8));
            WritePixel(s, x, y, white ? 0xFFFF : 0);
        }
}

// Rows of bitmap data handed to CreateBitmap are padded to 2 bytes.
void CopyWordAlignedRows(const uint8_t* bits, Surface& s) {
    const size_t rowBytes = static_cast<size_t>(s.width) * s.BytesPerPixel();
    // Three 24-bit pixels make 9 bytes in a row padded to 10. The source steps by the padded size,
    // but only the 9 are copied, so padding never reaches the surface.
    const size_t padded = (rowBytes + 1) & ~size_t{1};
    for (int y = 0; y < s.height; ++y)
        std::memcpy(s.Row(y), bits + y * padded, rowBytes);
}

bool Is565(const BITMAPINFO& info) {
    if (info.bmiHeader.biCompression != BI_BITFIELDS)
        return false;
    // With BI_BITFIELDS the caller's info must hold three DWORD masks from bmiColors on, as all
    // twelve bytes are read.
    DWORD masks[3];
    std::memcpy(masks, info.bmiColors, sizeof masks);
    return masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
}

} // namespace
} // namespace platform::gdi

using namespace platform::gdi;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    const bool mask = bitsPerPixel == 1;
    if (planes != 1 || (!mask && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
        Fail(ERROR_INVALID_PARAMETER, "CreateBitmap: 1, 16, 24 or 32 bits in one plane");
        return nullptr;
    }
    auto surface = CreateSurface(width, height, mask ? 16 : static_cast<int>(bitsPerPixel));
    if (!surface) {
        Fail(width > 0 && height > 0 ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER,
             "CreateBitmap: bad size or no memory");
        return nullptr;
    }
    // With null bits the surface stays as CreateSurface made it.
    if (bits && mask)
        UnpackMask(static_cast<const uint8_t*>(bits), *surface);
    else if (bits)
        CopyWordAlignedRows(static_cast<const uint8_t*>(bits), *surface);
    return Register(std::move(surface), static_cast<int>(bitsPerPixel), false);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    int bits = 16;
    if (dc) {
        auto surface = DCSurface(dc);
        if (!surface) {
            Fail(ERROR_INVALID_HANDLE, "CreateCompatibleBitmap: not a live DC");
            return nullptr;
        }
        // This is the storage depth, so a DC drawing on a mask's surface yields a 16-bit bitmap,
        // the same as a null DC.
        bits = surface->bitsPerPixel;
    }
    return CreateBitmap(width, height, 1, static_cast<UINT>(bits), nullptr);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
    // Cleared before any check, so that every failure leaves the caller a null pointer.
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) {
        Fail(ERROR_INVALID_PARAMETER, "CreateDIBSection: RGB colours in process memory only");
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int depth = header.biBitCount;
    const bool supported =
        header.biPlanes == 1 && ((depth == 16 && Is565(*info)) ||
                                 ((depth == 24 || depth == 32) && header.biCompression == BI_RGB));
    // INT32_MIN is refused because its negation below would overflow.
    if (!supported || header.biHeight == INT32_MIN) {
        Fail(ERROR_INVALID_PARAMETER, "CreateDIBSection: 24/32-bit RGB or 16-bit 565 only");
        return nullptr;
    }
    // The sign of the height gives the row order: 48 means 48 rows stored bottom row first, -48
    // the same number stored top row first.
    const bool bottomUp = header.biHeight > 0;
    auto surface = CreateSurface(header.biWidth, bottomUp ? header.biHeight : -header.biHeight,
                                 depth, bottomUp);
    if (!surface) {
        Fail(ERROR_INVALID_PARAMETER, "CreateDIBSection: bad size or no memory");
        return nullptr;
    }
    // The caller draws straight into the surface's memory, which the registered bitmap keeps
    // alive. The pointer must be read before the surface is moved from below.
    if (bits)
        *bits = surface->pixels;
    return Register(std::move(surface), depth, true);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto brush = std::make_shared<Brush>();
    brush->colour = colour & 0xFFFFFF;
    return static_cast<HBRUSH>(RegisterObject(brush));
}

int FillRect(HDC dcHandle, const RECT* rect, HBRUSH brushHandle) {
    auto dc = LookupDC(dcHandle);
    auto brush = Lookup<Brush>(brushHandle, ObjectKind::Brush);
    Target target;
    if (!dc || !brush || !rect || !TargetOf(*dc, &target)) {
        Fail(ERROR_INVALID_PARAMETER, "FillRect: bad DC, rectangle or brush");
        return 0;
    }
    // A hollow brush paints nothing, yet counts as success, as does an area clipped away entirely;
    // 0 is kept for bad arguments.
    if (brush->hollow)
        return 1;
    const RECT bounded = Bounded(*rect);
    // The clip is applied after the origin is added: with an origin of x 30, a left edge of 10
    // becomes 40 and is then compared with the clip.
    const RECT device{bounded.left + target.origin.x, bounded.top + target.origin.y,
                      bounded.right + target.origin.x, bounded.bottom + target.origin.y};
    const RECT area = Intersect(device, target.clip);
    if (IsEmpty(area))
        return 1;
    // FillPixels neither locks nor clips, so the lock must be held and the area already cut before
    // it is called.
    SurfaceLocks lock(*target.surface);
    FillPixels(*target.surface, area, EncodePixel(target.surface->bitsPerPixel, brush->colour));
    return 1;
}
