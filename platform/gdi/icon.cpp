// Icons: straight-alpha pictures, made from pixels or from a colour bitmap
// with a mask or an alpha channel, drawn blended by their transparency.
#include <algorithm>
#include <cstring>

#include "gdi/blit.h"
#include "gdi/objects.h"
#include "gdi/pixels.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

std::shared_ptr<Icon> LookupIcon(HICON handle) {
    return Lookup<Icon>(handle, ObjectKind::Icon);
}

HICON RegisterIcon(int width, int height, std::vector<uint32_t> argb) {
    auto icon = std::make_shared<Icon>();
    icon->width = width;
    icon->height = height;
    icon->argb = std::move(argb);
    return static_cast<HICON>(RegisterObject(icon));
}

// The 32-bit word of a 32-bit surface as stored, alpha byte included.
uint32_t RawWord(const Surface& s, int x, int y) {
    return Format<32>::Load(s.Row(y) + 4 * x);
}

bool HasAlpha(const Surface& s) {
    if (s.bitsPerPixel != 32)
        return false;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (RawWord(s, x, y) >> 24)
                return true;
    return false;
}

// Colour from `colour`; alpha from its own top byte when it has one, else
// from the mask (white = transparent), else opaque.
std::vector<uint32_t> ReadPicture(const Surface& colour, const Surface* mask) {
    const bool alpha = HasAlpha(colour);
    std::vector<uint32_t> argb(static_cast<size_t>(colour.width) * colour.height);
    for (int y = 0; y < colour.height; ++y)
        for (int x = 0; x < colour.width; ++x) {
            const uint32_t rgb = DecodePixel(colour.bitsPerPixel, ReadPixel(colour, x, y));
            const uint32_t bgr = (GetRValue(rgb) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
            uint32_t a = 0xFF;
            if (alpha)
                a = RawWord(colour, x, y) >> 24;
            else if (mask && x < mask->width && y < mask->height)
                a = ReadPixel(*mask, x, y) ? 0 : 0xFF;
            argb[static_cast<size_t>(y) * colour.width + x] = (a << 24) | bgr;
        }
    return argb;
}

// t / 255 for every t up to 255 x 255 + 127, without a division.
inline uint32_t Divide255(uint32_t t) {
    return (t + 1 + (t >> 8)) >> 8;
}

// `rgb` over `d` with opacity `a` (1 to 254), each channel rounded.
inline uint32_t MixRgb(uint32_t d, uint32_t rgb, uint32_t a) {
    uint32_t mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t dc = (d >> shift) & 0xFF, sc = (rgb >> shift) & 0xFF;
        mixed |= Divide255(dc * (255 - a) + sc * a + 127) << shift;
    }
    return mixed;
}

// The 16-bit row of a normal drawing, without branches so that it
// vectorises: at alpha 0 and 255 the rounded mix gives the target's colour
// and the picture's exactly, as the general row's skip and copy do.
VANTOR_VECTOR_CLONES void MixArgbRow565(uint8_t* __restrict dst, const uint32_t* __restrict src,
                                        int n) {
    for (int i = 0; i < n; ++i) {
        uint16_t d;
        std::memcpy(&d, dst + 2 * i, sizeof d);
        const uint32_t s = src[i], a = s >> 24, keep = 255 - a;
        const uint32_t dr = (d >> 11) & 31, dg = (d >> 5) & 63, db = d & 31;
        const uint32_t r = Divide255(((dr << 3) | (dr >> 2)) * keep + ((s >> 16) & 0xFF) * a + 127);
        const uint32_t g = Divide255(((dg << 2) | (dg >> 4)) * keep + ((s >> 8) & 0xFF) * a + 127);
        const uint32_t b = Divide255(((db << 3) | (db >> 2)) * keep + (s & 0xFF) * a + 127);
        const uint16_t mixed = uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
        std::memcpy(dst + 2 * i, &mixed, sizeof mixed);
    }
}

template <int D> void BlendArgbRow(uint8_t* dst, const uint32_t* src, int n, UINT flags) {
    constexpr int kBytes = Format<D>::kBytes;
    if (flags == DI_IMAGE) {
        for (int i = 0; i < n; ++i)
            Format<D>::Store(dst + i * kBytes, Format<D>::FromRgb(src[i] & 0xFFFFFF));
        return;
    }
    if (flags == DI_MASK) {
        for (int i = 0; i < n; ++i)
            if ((src[i] >> 24) >= 128)
                Format<D>::Store(dst + i * kBytes, Format<D>::FromRgb(0));
        return;
    }
    if constexpr (D == 16) {
        MixArgbRow565(dst, src, n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i], a = s >> 24;
        if (a == 0)
            continue;
        uint8_t* p = dst + i * kBytes;
        const uint32_t rgb =
            a == 255 ? s & 0xFFFFFF : MixRgb(Format<D>::ToRgb(Format<D>::Load(p)), s, a);
        Format<D>::Store(p, Format<D>::FromRgb(rgb));
    }
}

using BlendArgbFn = void (*)(uint8_t*, const uint32_t*, int, UINT);
BlendArgbFn BlendArgbFor(int bits) {
    return bits == 16 ? BlendArgbRow<16> : bits == 24 ? BlendArgbRow<24> : BlendArgbRow<32>;
}

} // namespace

std::vector<uint32_t> ScaleArgb(const uint32_t* src, int sw, int sh, int dw, int dh) {
    // Each target pixel averages a 4 x 4 grid of samples over its area,
    // weighted by alpha so that transparent pixels lend no colour.
    constexpr int kGrid = 4;
    std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0}; // alpha-weighted r, g, b; alpha
            for (int j = 0; j < kGrid; ++j)
                for (int i = 0; i < kGrid; ++i) {
                    const int sx =
                        static_cast<int>((int64_t(x) * kGrid + i) * sw / (int64_t(dw) * kGrid));
                    const int sy =
                        static_cast<int>((int64_t(y) * kGrid + j) * sh / (int64_t(dh) * kGrid));
                    const uint32_t p = src[static_cast<size_t>(sy) * sw + sx], a = p >> 24;
                    sum[0] += ((p >> 16) & 0xFF) * a;
                    sum[1] += ((p >> 8) & 0xFF) * a;
                    sum[2] += (p & 0xFF) * a;
                    sum[3] += a;
                }
            const uint32_t a = sum[3];
            uint32_t pixel = 0;
            if (a)
                pixel = ((a + kGrid * kGrid / 2) / (kGrid * kGrid) << 24) |
                        ((sum[0] + a / 2) / a << 16) | ((sum[1] + a / 2) / a << 8) |
                        ((sum[2] + a / 2) / a);
            out[static_cast<size_t>(y) * dw + x] = pixel;
        }
    return out;
}

HICON CreateIconFromArgb(int width, int height, const uint32_t* pixels) {
    if (width <= 0 || height <= 0 || !pixels || int64_t(width) * height > (1 << 24)) {
        Fail(ERROR_INVALID_PARAMETER, "CreateIconFromArgb: bad size");
        return nullptr;
    }
    return RegisterIcon(
        width, height, std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(width) * height));
}

bool IconSize(HICON handle, int* width, int* height) {
    auto icon = LookupIcon(handle);
    if (!icon)
        return false;
    *width = icon->width;
    *height = icon->height;
    return true;
}

} // namespace platform::gdi

using namespace platform::gdi;

HICON CreateIconIndirect(PICONINFO info) {
    std::shared_ptr<Surface> colour = info ? BitmapSurface(info->hbmColor) : nullptr;
    std::shared_ptr<Surface> mask = info && info->hbmMask ? BitmapSurface(info->hbmMask) : nullptr;
    if (!colour || (info->hbmMask && !mask)) {
        Fail(ERROR_INVALID_PARAMETER,
             "CreateIconIndirect: needs a colour bitmap (and a live mask)");
        return nullptr;
    }
    std::vector<uint32_t> argb;
    {
        SurfaceLocks locks(*colour, mask ? *mask : *colour);
        argb = ReadPicture(*colour, mask.get());
    }
    return RegisterIcon(colour->width, colour->height, std::move(argb));
}

BOOL DestroyIcon(HICON icon) {
    if (!LookupIcon(icon) || !UnregisterObject(icon)) {
        Fail(ERROR_INVALID_HANDLE, "DestroyIcon: not a live icon");
        return FALSE;
    }
    return TRUE;
}

BOOL GetIconInfo(HICON handle, PICONINFO info) {
    auto icon = LookupIcon(handle);
    if (!icon || !info) {
        Fail(ERROR_INVALID_HANDLE, "GetIconInfo: not a live icon");
        return FALSE;
    }
    HBITMAP colour = CreateBitmap(icon->width, icon->height, 1, 32, nullptr);
    HBITMAP mask = CreateBitmap(icon->width, icon->height, 1, 16, nullptr);
    auto colourSurface = BitmapSurface(colour), maskSurface = BitmapSurface(mask);
    if (!colourSurface || !maskSurface) {
        DeleteObject(colour);
        DeleteObject(mask);
        return FALSE;
    }
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x) {
            const uint32_t p = icon->argb[static_cast<size_t>(y) * icon->width + x];
            Format<32>::Store(colourSurface->Row(y) + 4 * x, p);
            WritePixel(*maskSurface, x, y, (p >> 24) ? 0 : 0xFFFF);
        }
    *info = ICONINFO{TRUE, static_cast<DWORD>(icon->width / 2),
                     static_cast<DWORD>(icon->height / 2), mask, colour};
    return TRUE;
}

BOOL DrawIconEx(HDC dcHandle, int x, int y, HICON handle, int width, int height, UINT,
                HBRUSH flickerFreeBrush, UINT flags) {
    auto dc = LookupDC(dcHandle);
    auto icon = LookupIcon(handle);
    Target target;
    flags &= DI_NORMAL;
    if (!dc || !icon || !TargetOf(*dc, &target) || flags == 0 || !InRange({x, y, width, height})) {
        Fail(ERROR_INVALID_PARAMETER, "DrawIconEx: bad DC, icon or flags");
        return FALSE;
    }
    if (width <= 0)
        width = icon->width;
    if (height <= 0)
        height = icon->height;
    if (flickerFreeBrush) {
        const RECT box{x, y, x + width, y + height};
        FillRect(dcHandle, &box, flickerFreeBrush);
    }
    const std::vector<uint32_t> scaled =
        width == icon->width && height == icon->height
            ? std::vector<uint32_t>()
            : ScaleArgb(icon->argb.data(), icon->width, icon->height, width, height);
    const uint32_t* picture = scaled.empty() ? icon->argb.data() : scaled.data();
    const int sx = x + target.origin.x, sy = y + target.origin.y;
    const RECT area = Intersect(RECT{sx, sy, sx + width, sy + height}, target.clip);
    if (IsEmpty(area))
        return TRUE;
    Surface& s = *target.surface;
    const BlendArgbFn blend = BlendArgbFor(s.bitsPerPixel);
    SurfaceLocks lock(s);
    for (int row = area.top; row < area.bottom; ++row)
        blend(s.Row(row) + area.left * s.BytesPerPixel(),
              picture + static_cast<size_t>(row - sy) * width + (area.left - sx),
              area.right - area.left, flags);
    return TRUE;
}
