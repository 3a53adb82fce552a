// PNG output for the platform's own use (screenshots), and the RGB565
// colour conversions that the screen and the decoder share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace platform::imaging {

// Each channel widened to 8 bits by repeating its high bits, so that white
// stays 255 and black 0.
constexpr COLORREF ColorFrom565(uint16_t p) {
    unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return RGB((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}
constexpr uint16_t ColorTo565(BYTE r, BYTE g, BYTE b) {
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Writes `width` x `height` pixels of 8-bit R, G, B (rows top-down, no
// padding) as a PNG file; false when the file cannot be written.
bool WritePngRgb(const std::string& path, const uint8_t* rgb, int width, int height);
// The same from RGB565 pixels (`width` a row), each channel widened with
// ColorFrom565.
bool WritePngRgb565(const std::string& path, const uint16_t* pixels, int width, int height);

} // namespace platform::imaging
