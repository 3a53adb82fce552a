// The PNG decoder on arbitrary bytes, read through the 1024-byte buffer in
// chunks of a size the input chooses, at every depth, with and without
// shrinking. The decoder's sources are built into the fuzzer itself, so
// that address and undefined-behaviour checks cover them whatever the
// platform library was built with.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "imaging/png_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    FuzzInput in{data + 1, size - 1, 0, 1u + (options & 0x3E) * 16u};
    uint8_t buffer[1024];
    platform::imaging::DecodeRequest request;
    request.getData = ReadFuzzInput;
    request.param = LPARAM(&in);
    request.buffer = buffer;
    request.bufferMax = sizeof(buffer);
    request.depth = (options >> 6) == 0 ? 16 : (options >> 6) == 1 ? 24 : 32;
    request.maxWidth = (options & 1) ? 64 : 10000;
    request.maxHeight = (options & 1) ? 48 : 10000;
    std::vector<uint8_t> pixels;
    platform::imaging::DecodePng(
        request, [&](int width, int height, platform::imaging::PixelTarget& target) {
            if (width < 1 || height < 1 || width > IMGDECMP_MAX_DIMENSION ||
                height > IMGDECMP_MAX_DIMENSION)
                __builtin_trap(); // the size limit failed
            target.stride = (width * (request.depth / 8) + 3) & ~3;
            pixels.assign(size_t(target.stride) * size_t(height), 0);
            target.bits = pixels.data();
            return true;
        });
    return 0;
}
