// Pixel surfaces and the colour conversions every drawing call shares.
#include <cstdlib>

#include "gdi/internal.h"

namespace platform::gdi {

std::shared_ptr<Surface> CreateSurface(int width, int height, int bitsPerPixel, bool bottomUp) {
    if (width <= 0 || height <= 0 ||
        (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return nullptr;
    const int64_t stride = (static_cast<int64_t>(width) * (bitsPerPixel / 8) + 3) & ~int64_t{3};
    const int64_t bytes = stride * height;
    if (stride > INT32_MAX || bytes > (int64_t{1} << 30))
        return nullptr;
    auto surface = std::make_shared<Surface>();
    // calloc, not a zeroed new[]: a block fresh from the system is zero
    // already, so the pages of a surface that is never drawn on (the back
    // buffer of a screen not yet shown) are never touched.
    surface->storage_.reset(static_cast<uint8_t*>(std::calloc(size_t(bytes), 1)));
    if (!surface->storage_)
        return nullptr;
    surface->width = width;
    surface->height = height;
    surface->bitsPerPixel = bitsPerPixel;
    surface->stride = static_cast<int>(stride);
    surface->pixels = surface->storage_.get();
    surface->bottomUp = bottomUp;
    return surface;
}

void Surface::Free::operator()(uint8_t* block) const {
    std::free(block);
}

uint32_t EncodePixel(int bitsPerPixel, COLORREF colour) {
    const uint32_t r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    if (bitsPerPixel == 16)
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    return (r << 16) | (g << 8) | b;
}

COLORREF DecodePixel(int bitsPerPixel, uint32_t pixel) {
    if (bitsPerPixel == 16) {
        const uint32_t r = (pixel >> 11) & 31, g = (pixel >> 5) & 63, b = pixel & 31;
        return RGB((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

uint32_t ReadPixel(const Surface& surface, int x, int y) {
    const uint8_t* p = surface.Row(y) + x * surface.BytesPerPixel();
    switch (surface.bitsPerPixel) {
    case 16:
        return p[0] | (p[1] << 8);
    case 24:
        return p[0] | (p[1] << 8) | (p[2] << 16);
    default:
        return (p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24)) & 0xFFFFFF;
    }
}

void WritePixel(Surface& surface, int x, int y, uint32_t pixel) {
    uint8_t* p = surface.Row(y) + x * surface.BytesPerPixel();
    p[0] = static_cast<uint8_t>(pixel);
    p[1] = static_cast<uint8_t>(pixel >> 8);
    if (surface.bitsPerPixel >= 24)
        p[2] = static_cast<uint8_t>(pixel >> 16);
    if (surface.bitsPerPixel == 32)
        p[3] = 0;
}

} // namespace platform::gdi
