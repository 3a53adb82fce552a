/*
 * Encodes raw pixels as an 8-bit RGB PNG file through libspng. RGB565 input is first widened into
 * a temporary buffer and then takes the same path, so one function handles both the file and the
 * encoder. A failed open or encoding step returns false, and an incomplete file may remain on
 * disk.
 */
#include "imaging/png_write.h"

#include <spng.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace platform::imaging {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

} // namespace

bool WritePngRgb(const std::string& path, const uint8_t* rgb, int width, int height) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        return false;
    spng_ihdr ihdr = {};
    ihdr.width = uint32_t(width);
    ihdr.height = uint32_t(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    if (spng_set_png_file(ctx.get(), file.get()) || spng_set_ihdr(ctx.get(), &ihdr))
        return false;
    size_t bytes = size_t(width) * size_t(height) * 3;
    // SPNG_FMT_PNG says that the pixels already have the layout set in the header, and
    // SPNG_ENCODE_FINALIZE also writes the closing chunk.
    if (spng_encode_image(ctx.get(), rgb, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        return false;
    // The encoder goes first because it refers to the file. The file is then closed by hand, since
    // buffered data may fail to reach the disk only at that moment; release keeps FileCloser from
    // closing it twice.
    ctx.reset();
    return std::fclose(file.release()) == 0;
}

bool WritePngRgb565(const std::string& path, const uint16_t* pixels, int width, int height) {
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        COLORREF c = ColorFrom565(pixels[i]);
        rgb[i * 3] = GetRValue(c);
        rgb[i * 3 + 1] = GetGValue(c);
        rgb[i * 3 + 2] = GetBValue(c);
    }
    return WritePngRgb(path, rgb.data(), width, height);
}

} // namespace platform::imaging
