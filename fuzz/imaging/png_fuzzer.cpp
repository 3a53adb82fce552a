// DecompressImageIndirect on arbitrary bytes, read through the 1024-byte
// buffer in chunks of a size the input chooses, at every depth, with and
// without shrinking.
#include <cstdint>
#include <cstring>

#include "platform/gdi.h"
#include "platform/imaging.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    unsigned long chunk;
};

unsigned long Read(LPSTR buffer, unsigned long size, LPARAM param) {
    auto& in = *reinterpret_cast<Input*>(param);
    size_t count = std::min<size_t>({size, in.chunk, in.size - in.position});
    std::memcpy(buffer, in.data + in.position, count);
    in.position += count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    Input in{data + 1, size - 1, 0, 1u + (options & 0x3F) * 16u};
    BYTE buffer[1024];
    HBITMAP bitmap = nullptr;
    DecompressImageInfo info = {};
    info.dwSize = 60;
    info.pbBuffer = buffer;
    info.dwBufferMax = sizeof(buffer);
    info.phBM = &bitmap;
    info.iBitDepth = (options >> 6) == 0 ? 16 : (options >> 6) == 1 ? 24 : 32;
    info.lParam = LPARAM(&in);
    info.iScale = 100;
    info.iMaxWidth = (options & 1) ? 64 : 10000;
    info.iMaxHeight = (options & 1) ? 48 : 10000;
    info.pfnGetData = Read;
    info.crTransparentOverride = COLORREF(-1);
    if (SUCCEEDED(DecompressImageIndirect(&info)) == (bitmap == nullptr))
        __builtin_trap(); // success and a bitmap go together
    if (bitmap)
        DeleteObject(bitmap);
    return 0;
}
