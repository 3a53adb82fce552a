// The PNG decoder behind DecompressImageIndirect, apart from the GDI: it
// reads through the caller's callback and buffer and writes rows of the
// requested depth into memory that the caller hands out once the size is
// known.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/imaging.h"

namespace platform::imaging {

// Top-down rows of `depth` bits per pixel: 16 = RGB565 words, 24 = bytes
// B, G, R, 32 = words 0x00RRGGBB.
struct PixelTarget {
    uint8_t* bits = nullptr;
    int stride = 0;
};

struct DecodeRequest {
    GETDATAFUNC getData = nullptr;
    LPARAM param = 0;
    uint8_t* buffer = nullptr;
    DWORD bufferMax = 0;
    DWORD* bufferCurrent = nullptr; // kept up to date, may be null
    int depth = 16;
    int scale = 100;
    int maxWidth = IMGDECMP_MAX_DIMENSION;
    int maxHeight = IMGDECMP_MAX_DIMENSION;
    COLORREF background = RGB(255, 255, 255); // what transparent pixels show
    PROGRESSFUNC progress = nullptr;
};

// Asked once, with the size of the image to produce; false: out of memory.
using AllocateTarget = std::function<bool(int width, int height, PixelTarget& target)>;

// S_OK, E_INVALIDARG, IMGDECMP_E_DATA or E_OUTOFMEMORY (as for
// DecompressImageIndirect). On failure the target may hold part of an image.
HRESULT DecodePng(const DecodeRequest& request, const AllocateTarget& allocate);

// The size produced for a `width` x `height` image: `scale` percent of it,
// then shrunk to fit `maxWidth` x `maxHeight` keeping the aspect ratio.
// Never below 1 x 1.
void OutputSize(int width, int height, int scale, int maxWidth, int maxHeight, int& outWidth,
                int& outHeight);

} // namespace platform::imaging
