/*
 * Turns a PNG stream into a scaled, opaque image in memory that the caller supplies. DecodePng
 * checks the request, has libspng read the header, works out the output size and only then asks
 * for the target. libspng pulls its input through ReadStream, which refills the caller's buffer
 * from the callback, while DecodeRows passes finished rows in ascending order to a RowSink. The
 * sink blends, averages and converts them on the way to the target. Stream and RowSink hold
 * references to the request, so it has to outlive the decode.
 */
#include "imaging/png_decode.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/png_write.h"

namespace platform::imaging {
namespace {

// Ancillary chunks are not needed for drawing; these limits only bound
// what a damaged or hostile file can make the decoder hold.
constexpr size_t kChunkSizeLimit = size_t(8) << 20;
constexpr size_t kChunkCacheLimit = size_t(8) << 20;
// Counted in output rows: a result 100 rows high reports after rows 32, 64 and 96, and once more
// on completion.
constexpr int kProgressRows = 32;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// The caller's buffer as libspng's stream: refilled through the callback
// whenever it runs dry.
struct Stream {
    const DecodeRequest& request;
    // The unread bytes begin at buffer + start and number current. When current is 0, the next
    // read asks the callback for more.
    DWORD start = 0;
    DWORD current = 0;
    bool failed = false;
};

// Fills dest completely or returns an error. A request may span several refills, and a refill may
// serve several requests: with 10 bytes per refill, a read of 8 leaves 2, and a following read of
// 4 takes those 2, refills and leaves 8.
int ReadStream(spng_ctx*, void* user, void* dest, size_t length) {
    auto& s = *static_cast<Stream*>(user);
    auto* out = static_cast<uint8_t*>(dest);
    while (length > 0) {
        if (s.current == 0) {
            if (s.failed)
                return SPNG_IO_ERROR;
            unsigned long got = s.request.getData(reinterpret_cast<LPSTR>(s.request.buffer),
                                                  s.request.bufferMax, s.request.param);
            // No bytes from the callback means the input has ended, even if part of dest is
            // already filled.
            if (got == 0)
                return SPNG_IO_EOF;
            if (got > s.request.bufferMax) { // a callback that wrote past the buffer
                // The flag makes the failure permanent: current is still 0, so a later read stops
                // at the check above and does not call the callback again.
                s.failed = true;
                return SPNG_IO_ERROR;
            }
            s.start = 0;
            s.current = DWORD(got);
        }
        size_t take = std::min<size_t>(length, s.current);
        std::memcpy(out, s.request.buffer + s.start, take);
        out += take;
        length -= take;
        s.start += DWORD(take);
        s.current -= DWORD(take);
    }
    if (s.request.bufferCurrent)
        *s.request.bufferCurrent = s.current;
    return 0;
}

// ------------------------------------------------------------ output rows
void WriteRow16(const uint8_t* rgb, int width, uint8_t* out) {
    auto* dst = reinterpret_cast<uint16_t*>(out);
    for (int x = 0; x < width; ++x, rgb += 3)
        dst[x] = ColorTo565(rgb[0], rgb[1], rgb[2]);
}

// Reverses the channels into the B, G, R byte order of the target; padding at the end of the row
// is left untouched.
void WriteRow24(const uint8_t* rgb, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, rgb += 3, out += 3) {
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
    }
}

void WriteRow32(const uint8_t* rgb, int width, uint8_t* out) {
    auto* dst = reinterpret_cast<uint32_t*>(out);
    for (int x = 0; x < width; ++x, rgb += 3)
        dst[x] = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
}

// Takes the decoded rows top to bottom (8-bit RGB or RGBA), lays transparent
// pixels over the background, shrinks by averaging whole source pixels into
// each target pixel, and writes the target's rows.
class RowSink {
public:
    RowSink(int width, int height, bool alpha, const DecodeRequest& request, int outWidth,
            int outHeight, const PixelTarget& target)
        : m_width(width), m_height(height), m_alpha(alpha), m_request(request),
          m_outWidth(outWidth), m_outHeight(outHeight), m_target(target), m_rgb(size_t(width) * 3) {
        // ValidRequest has limited the depth to 16, 24 or 32, so the last choice can only mean 32.
        m_write = request.depth == 16 ? WriteRow16 : request.depth == 24 ? WriteRow24 : WriteRow32;
        m_background[0] = GetRValue(request.background);
        m_background[1] = GetGValue(request.background);
        m_background[2] = GetBValue(request.background);
        if (Scaled()) {
            // Maps each source column to its target column; 5 columns shrunk to 2 give 0, 0, 0, 1,
            // 1. OutputSize never enlarges, so every target column receives at least one source
            // column.
            m_columns.resize(width);
            for (int x = 0; x < width; ++x)
                m_columns[x] = int(int64_t(x) * outWidth / width);
            // Four values per target column: the red, green and blue sums, then the number of
            // pixels added.
            m_sums.assign(size_t(outWidth) * 4, 0);
            m_scaledRow.resize(size_t(outWidth) * 3);
        }
    }

    // Rows have to arrive in ascending order, because the sums build up over neighbouring rows
    // until the next source row maps to another output row. With 5 rows shrunk to 2, rows 0 to 2
    // are written as row 0 after y = 2, and rows 3 and 4 as row 1 after y = 4.
    void Take(int y, const uint8_t* row) {
        const uint8_t* rgb = m_alpha ? Flatten(row) : row;
        if (!Scaled())
            return Emit(y, rgb);
        int outY = int(int64_t(y) * m_outHeight / m_height);
        Accumulate(rgb);
        int nextY = int(int64_t(y + 1) * m_outHeight / m_height);
        if (y + 1 == m_height || nextY != outY)
            EmitAverage(outY);
    }

private:
    bool Scaled() const { return m_outWidth != m_width || m_outHeight != m_height; }

    // Blends one row over the background, rounding to the nearest value: black with alpha 128 over
    // white gives (0 + 255 * 127 + 127) / 255 = 127. The result lives in m_rgb and is overwritten
    // by the next row.
    const uint8_t* Flatten(const uint8_t* rgba) {
        uint8_t* out = m_rgb.data();
        for (int x = 0; x < m_width; ++x, rgba += 4, out += 3) {
            unsigned a = rgba[3];
            if (a == 255) {
                out[0] = rgba[0], out[1] = rgba[1], out[2] = rgba[2];
                continue;
            }
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t((rgba[c] * a + m_background[c] * (255 - a) + 127) / 255);
        }
        return m_rgb.data();
    }

    void Accumulate(const uint8_t* rgb) {
        for (int x = 0; x < m_width; ++x, rgb += 3) {
            uint32_t* sum = &m_sums[size_t(m_columns[x]) * 4];
            sum[0] += rgb[0];
            sum[1] += rgb[1];
            sum[2] += rgb[2];
            sum[3] += 1;
        }
    }

    // Adding half the count rounds the average to nearest: a sum of 10 over 4 pixels gives (10 +
    // 2) / 4 = 3. The count cannot be 0 as long as the output is no wider than the source. The
    // sums are then cleared for the next output row.
    void EmitAverage(int outY) {
        for (int x = 0; x < m_outWidth; ++x) {
            uint32_t* sum = &m_sums[size_t(x) * 4];
            for (int c = 0; c < 3; ++c)
                m_scaledRow[size_t(x) * 3 + c] = uint8_t((sum[c] + sum[3] / 2) / sum[3]);
        }
        std::fill(m_sums.begin(), m_sums.end(), 0);
        Emit(outY, m_scaledRow.data());
    }

    void Emit(int outY, const uint8_t* rgb) {
        m_write(rgb, m_outWidth, m_target.bits + ptrdiff_t(outY) * m_target.stride);
        if (m_request.progress && (outY + 1) % kProgressRows == 0)
            m_request.progress(nullptr, FALSE, m_request.param);
    }

    int m_width, m_height;
    bool m_alpha;
    const DecodeRequest& m_request;
    int m_outWidth, m_outHeight;
    PixelTarget m_target;
    void (*m_write)(const uint8_t*, int, uint8_t*);
    unsigned m_background[3];
    // One flattened row at source width, used only when the image has alpha.
    std::vector<uint8_t> m_rgb;
    // This and the two buffers below stay empty when the size does not change.
    std::vector<int> m_columns;
    std::vector<uint32_t> m_sums;
    std::vector<uint8_t> m_scaledRow;
};

// Later code relies on these limits: a scale of at most 100 keeps the averaging free of empty
// target pixels, and a non-empty buffer lets ReadStream make progress.
bool ValidRequest(const DecodeRequest& r) {
    return r.getData && r.buffer && r.bufferMax > 0 &&
           (r.depth == 16 || r.depth == 24 || r.depth == 32) && r.scale >= 1 && r.scale <= 100 &&
           r.maxWidth >= 1 && r.maxHeight >= 1;
}

// Greyscale, RGB and palette images can also carry transparency in a tRNS chunk, so the colour
// type alone does not settle it. If libspng cannot supply that chunk, the image is treated as
// opaque.
bool HasAlpha(spng_ctx* ctx, const spng_ihdr& ihdr) {
    if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
        ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)
        return true;
    spng_trns trns;
    return spng_get_trns(ctx, &trns) == 0;
}

// Decodes every row, in order, into `sink`. Interlaced images come in seven
// passes that revisit the rows, so they are gathered whole first.
bool DecodeRows(spng_ctx* ctx, const spng_ihdr& ihdr, int format, size_t rowBytes, RowSink& sink) {
    // With SPNG_DECODE_PROGRESSIVE this only prepares the decoder; the loop below fetches the
    // rows. SPNG_DECODE_TRNS turns tRNS data into alpha values.
    if (spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
        return false;
    const size_t height = ihdr.height;
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow)
                                        uint8_t[interlaced ? rowBytes * height : rowBytes]);
    if (!rows)
        return false;
    int error = 0;
    for (;;) {
        spng_row_info info;
        if ((error = spng_get_row_info(ctx, &info)) != 0)
            break;
        // An interlaced pass fills in only some pixels of a row, so each row needs its own place
        // until the last pass. Otherwise one row buffer is reused.
        uint8_t* row = interlaced ? rows.get() + size_t(info.row_num) * rowBytes : rows.get();
        // SPNG_EOI comes back together with the last row, which is valid and still has to reach
        // the sink before the loop ends.
        if ((error = spng_decode_row(ctx, row, rowBytes)) != 0 && error != SPNG_EOI)
            return false;
        if (!interlaced)
            sink.Take(int(info.row_num), row);
        if (error == SPNG_EOI)
            break;
    }
    if (error != SPNG_EOI)
        return false;
    if (interlaced)
        for (size_t y = 0; y < height; ++y)
            sink.Take(int(y), rows.get() + y * rowBytes);
    return true;
}

} // namespace

void OutputSize(int width, int height, int scale, int maxWidth, int maxHeight, int& outWidth,
                int& outHeight) {
    // 64-bit products keep the scaling and the comparisons below from overflowing int.
    int64_t w = std::max<int64_t>(1, int64_t(width) * scale / 100);
    int64_t h = std::max<int64_t>(1, int64_t(height) * scale / 100);
    if (w > maxWidth || h > maxHeight) {
        // Compares the two ratios by cross-multiplying to find the tighter limit. For 500 x 250
        // within 240 x 320, 500 * 320 exceeds 250 * 240, so the width becomes 240 and the height
        // 250 * 240 / 500 = 120.
        if (w * maxHeight > h * maxWidth) {
            h = std::max<int64_t>(1, h * maxWidth / w);
            w = maxWidth;
        } else {
            w = std::max<int64_t>(1, w * maxHeight / h);
            h = maxHeight;
        }
    }
    outWidth = int(w);
    outHeight = int(h);
}

HRESULT DecodePng(const DecodeRequest& request, const AllocateTarget& allocate) {
    if (!ValidRequest(request))
        return E_INVALIDARG;
    Context ctx(spng_ctx_new(0));
    if (!ctx)
        return E_OUTOFMEMORY;
    Stream stream{request};
    // The limits have to be in place before the header is read, so that an oversized image is
    // refused before a target is requested.
    spng_set_image_limits(ctx.get(), IMGDECMP_MAX_DIMENSION, IMGDECMP_MAX_DIMENSION);
    spng_set_chunk_limits(ctx.get(), kChunkSizeLimit, kChunkCacheLimit);
    if (spng_set_png_stream(ctx.get(), ReadStream, &stream))
        return E_OUTOFMEMORY;
    spng_ihdr ihdr;
    if (spng_get_ihdr(ctx.get(), &ihdr))
        return IMGDECMP_E_DATA;
    const bool alpha = HasAlpha(ctx.get(), ihdr);
    const int format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    const size_t rowBytes = size_t(ihdr.width) * (alpha ? 4 : 3);

    int outWidth, outHeight;
    OutputSize(int(ihdr.width), int(ihdr.height), request.scale, request.maxWidth,
               request.maxHeight, outWidth, outHeight);
    PixelTarget target;
    if (!allocate(outWidth, outHeight, target))
        return E_OUTOFMEMORY;
    RowSink sink(int(ihdr.width), int(ihdr.height), alpha, request, outWidth, outHeight, target);
    if (!DecodeRows(ctx.get(), ihdr, format, rowBytes, sink))
        return IMGDECMP_E_DATA;
    // TRUE marks the final call, which is made only after every row has been written.
    if (request.progress)
        request.progress(nullptr, TRUE, request.param);
    return S_OK;
}

} // namespace platform::imaging
