// DecompressImageIndirect with the platform library: the record, the read
// callback and the bitmap made through the GDI, on arbitrary bytes.
#include <cstdint>

#include "fuzz_input.h"
#include "platform/gdi.h"
#include "platform/imaging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    FuzzInput in{data + 1, size - 1};
    BYTE buffer[1024];
    HBITMAP bitmap = nullptr;
    DecompressImageInfo info = {};
    info.dwSize = 60;
    info.pbBuffer = buffer;
    info.dwBufferMax = sizeof(buffer);
    info.phBM = &bitmap;
    info.iBitDepth = data[0] % 3 == 0 ? 16 : data[0] % 3 == 1 ? 24 : 32;
    info.lParam = LPARAM(&in);
    info.iScale = 1 + data[0] % 100;
    info.iMaxWidth = (data[0] & 0x80) ? 64 : 10000;
    info.iMaxHeight = (data[0] & 0x80) ? 48 : 10000;
    info.pfnGetData = ReadFuzzInput;
    info.crTransparentOverride = (data[0] & 0x40) ? RGB(1, 2, 3) : COLORREF(-1);
    HRESULT result = DecompressImageIndirect(&info);
    if (SUCCEEDED(result) != (bitmap != nullptr))
        __builtin_trap(); // success and a bitmap go together
    if (bitmap) {
        BITMAP described = {};
        if (!GetObjectW(bitmap, sizeof(described), &described) || described.bmWidth < 1 ||
            described.bmWidth > 4096 || described.bmHeight < 1 || described.bmHeight > 4096)
            __builtin_trap();
        DeleteObject(bitmap);
    }
    return 0;
}
