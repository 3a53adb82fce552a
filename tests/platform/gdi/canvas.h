// A DIB section selected into a memory DC, with direct access to its pixels,
// so that tests can set up and read whole pictures byte for byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>

#include "platform/gdi.h"

struct Canvas {
    Canvas(int width, int height, int bitsPerPixel, bool bottomUp = false)
        : w(width), h(height), bpp(bitsPerPixel), bottomUp(bottomUp) {
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        info.header.biHeight = bottomUp ? height : -height;
        info.header.biPlanes = 1;
        info.header.biBitCount = static_cast<WORD>(bitsPerPixel);
        info.header.biCompression = bitsPerPixel == 16 ? BI_BITFIELDS : BI_RGB;
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
        void* pixels = nullptr;
        bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                  &pixels, nullptr, 0);
        bits = static_cast<uint8_t*>(pixels);
        stride = (width * (bitsPerPixel / 8) + 3) & ~3;
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int Bytes() const { return bpp / 8; }
    uint8_t* Row(int y) const { return bits + (bottomUp ? h - 1 - y : y) * stride; }
    uint32_t Raw(int x, int y) const {
        uint32_t v = 0;
        std::memcpy(&v, Row(y) + x * Bytes(), Bytes());
        return bpp == 32 ? v & 0xFFFFFF : v;
    }
    void SetRaw(int x, int y, uint32_t v) { std::memcpy(Row(y) + x * Bytes(), &v, Bytes()); }
    // The colour of a pixel, 565 widened by repeating the high bits.
    COLORREF Colour(int x, int y) const {
        const uint32_t v = Raw(x, y);
        if (bpp == 16) {
            const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            return RGB((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
        }
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    void Fill(COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    void Randomise(std::mt19937& random) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetRaw(x, y, static_cast<uint32_t>(random()));
    }

    int w, h, bpp;
    bool bottomUp;
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;
    uint8_t* bits = nullptr;
    int stride = 0;
};

// The classic colour conversions, written out plainly.
inline uint32_t EncodeReference(int bpp, COLORREF c) {
    if (bpp == 16)
        return ((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3);
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
