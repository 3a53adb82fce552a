// DecompressImageIndirect: the PNG decoder writing into a DIB section.
#include <cstdio>

#include "platform/gdi.h"
#include "platform/imaging.h"
#include "platform/kernel.h"

#include "imaging/png_decode.h"

namespace {

// A top-down DIB section of the requested depth; 16 bits are RGB565.
HBITMAP CreateTarget(HDC dc, int width, int height, int depth, void** bits) {
    // CreateDIBSection reads this as a BITMAPINFO, so the masks have to follow the header
    // directly, where bmiColors begins. BITMAPINFO itself has room for just one of the three.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // The negative height puts row 0 at the start of the bits, which is where the decoder's row
    // addressing expects it.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(depth);
    info.header.biCompression = depth == 16 ? BI_BITFIELDS : BI_RGB;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    return CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, bits,
                            nullptr, 0);
}

// Bytes per row, rounded up to the 4-byte padding of DIB sections. Three pixels at 16 bits take 6
// bytes, and (6 + 3) & ~3 gives 8. A value that disagreed with CreateDIBSection would slant the
// picture.
int Stride(int width, int depth) {
    return (width * (depth / 8) + 3) & ~3;
}

HRESULT Fail(HRESULT result, const char* what) {
#ifdef VANTOR_PLATFORM_DEBUG
    std::fprintf(stderr, "imaging: DecompressImageIndirect: %s\n", what);
#else
    (void)what;
#endif
    return result;
}

DWORD LastErrorFor(HRESULT result) {
    switch (result) {
    case E_INVALIDARG:
        return ERROR_INVALID_PARAMETER;
    case E_OUTOFMEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_DATA;
    }
}

} // namespace

HRESULT DecompressImageIndirect(DecompressImageInfo* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Fail(E_INVALIDARG, "no record");
    }
    // The outputs are cleared before the other checks, so a failed call leaves no stale handle
    // behind. ppImageRender stays null even on success.
    if (info->phBM)
        *info->phBM = nullptr;
    if (info->ppImageRender)
        *info->ppImageRender = nullptr;
    info->dwBufferCurrent = 0;

    platform::imaging::DecodeRequest request;
    request.getData = info->pfnGetData;
    request.param = info->lParam;
    request.buffer = info->pbBuffer;
    request.bufferMax = info->dwBufferMax;
    request.bufferCurrent = &info->dwBufferCurrent;
    request.depth = info->iBitDepth;
    request.scale = info->iScale;
    request.maxWidth = info->iMaxWidth;
    request.maxHeight = info->iMaxHeight;
    // COLORREF(-1) means no override and keeps the request's default background; otherwise the top
    // byte is dropped.
    if (info->crTransparentOverride != COLORREF(-1))
        request.background = info->crTransparentOverride & 0xFFFFFF;
    request.progress = info->pfnImageProgress;

    HBITMAP bitmap = nullptr;
    // Without a place for the handle nothing is decoded, and the call leaves through the common
    // failure path below.
    HRESULT result = info->phBM ? S_OK : E_INVALIDARG;
    if (SUCCEEDED(result))
        result = platform::imaging::DecodePng(
            request, [&](int width, int height, platform::imaging::PixelTarget& target) {
                void* bits = nullptr;
                // The handle goes to the outer variable so that it can still be deleted if
                // decoding fails after this point.
                bitmap = CreateTarget(info->hdc, width, height, info->iBitDepth, &bits);
                target.bits = static_cast<uint8_t*>(bits);
                target.stride = Stride(width, info->iBitDepth);
                return bitmap && bits;
            });
    if (FAILED(result)) {
        if (bitmap)
            DeleteObject(bitmap);
        // Set after DeleteObject, so that the clean-up cannot replace this error code.
        SetLastError(LastErrorFor(result));
        return Fail(result, result == E_INVALIDARG    ? "a field of the record is out of range"
                            : result == E_OUTOFMEMORY ? "no memory for the bitmap"
                                                      : "the data is not a readable PNG");
    }
    *info->phBM = bitmap;
    return S_OK;
}
