/*
 * Makes PNG images in memory together with the pixels a correct decoder must give for them. Sample
 * values are computed from the pixel's position, packed into raw rows for libspng to encode, and
 * turned in the same pass into the expected RGBA colours, so the expectation does not come from a
 * decoder. Tests flatten those colours over a background to compare them with decoded output.
 * Other helpers encode given RGB pixels, repair a chunk's checksum after a test has changed its
 * bytes, and read a PNG file back as RGB.
 */
#include "png_samples.h"

#include <spng.h>
#include <zlib.h>

#include <stdexcept>

namespace samples {
namespace {

// One pixel's sample values at full precision of `depth` bits.
unsigned Level(int x, int y, int channel, int depth) {
    // The result lies in 0 to max. Since max + 1 is a power of two, overflow of the unsigned
    // product does no harm to the low bits kept. At depth 8, pixel (1, 0) has 7 in channel 0 and
    // gets 215; at depth 1 the values form a checkerboard.
    unsigned max = (1u << depth) - 1;
    return (unsigned(x) * 7 + unsigned(y) * 13 + unsigned(channel) * 29) * 2654435761u % (max + 1);
}

uint8_t To8(unsigned v, int depth) {
    if (depth == 16)
        return uint8_t(v >> 8);
    // The largest value maps to 255, and the division is exact at these depths: times 255, 85, 17
    // or 1 for 1, 2, 4 or 8 bits.
    return uint8_t(v * 255 / ((1u << depth) - 1));
}

// 16-bit samples are v8 * 257, so that any 16-to-8 reduction gives v8.
unsigned Sample16(int x, int y, int channel) {
    // For example 215 becomes 55255, which is 0xD7D7, and its high byte is 215 again.
    return Level(x, y, channel, 8) * 257;
}

// Packs samples as PNG rows want them: the first sample in the high bits, 16-bit samples high byte
// first. All samples of a row must have the same width, and each must fit in it. The output vector
// is borrowed and must outlive the writer.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Put(unsigned value, int bits) {
        if (bits == 16) {
            m_out.push_back(uint8_t(value >> 8));
            m_out.push_back(uint8_t(value));
            return;
        }
        if (bits == 8) {
            m_out.push_back(uint8_t(value));
            return;
        }
        // Widths of 1, 2 and 4 divide 8, so a sample does not straddle two bytes and the count
        // meets 8 exactly. The 2-bit samples 1, 2, 3, 0 make 0x6C.
        m_acc = (m_acc << bits) | value;
        m_used += bits;
        if (m_used == 8)
            Flush();
    }
    // Each row starts on a new byte, so a partly filled one is padded with zero bits: the 1-bit
    // samples 1, 0, 1 give 0xA0. A row that ended on a full byte adds nothing.
    void EndRow() {
        if (m_used) {
            m_acc <<= 8 - m_used;
            Flush();
        }
    }

private:
    void Flush() {
        m_out.push_back(uint8_t(m_acc));
        m_acc = 0;
        m_used = 0;
    }
    std::vector<uint8_t>& m_out;
    unsigned m_acc = 0;
    int m_used = 0;
};

// Samples per pixel of a PNG colour type; a palette pixel is a single index. Type 6, with alpha
// beside RGB, falls to the default.
int Channels(int colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 4:
        return 2;
    case 2:
        return 3;
    default:
        return 4;
    }
}

// Frees the context on each way out of Encode, the exceptions included.
struct Encoder {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    ~Encoder() { spng_ctx_free(ctx); }
};

std::vector<uint8_t> Encode(spng_ihdr ihdr, const std::vector<uint8_t>& raw, const spng_plte* plte,
                            const spng_trns* trns) {
    Encoder e;
    // Must be set before encoding starts, so that libspng collects the file in memory for the call
    // below to fetch.
    spng_set_option(e.ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (spng_set_ihdr(e.ctx, &ihdr))
        throw std::runtime_error("ihdr");
    if (plte && spng_set_plte(e.ctx, const_cast<spng_plte*>(plte)))
        throw std::runtime_error("plte");
    if (trns && spng_set_trns(e.ctx, const_cast<spng_trns*>(trns)))
        throw std::runtime_error("trns");
    int err = spng_encode_image(e.ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (err)
        throw std::runtime_error(spng_strerror(err));
    size_t size = 0;
    void* data = spng_get_png_buffer(e.ctx, &size, &err);
    std::vector<uint8_t> png(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    // Fetching the buffer made it ours, so it is released here and not with the context; the
    // vector already holds a copy.
    free(data);
    return png;
}

} // namespace

Sample Make(int colourType, int depth, bool withTrns, bool interlaced, int width, int height) {
    Sample s;
    s.name = "type" + std::to_string(colourType) + "_" + std::to_string(depth) + "bit" +
             (withTrns ? "_trns" : "") + (interlaced ? "_interlaced" : "");
    s.width = width;
    s.height = height;
    spng_plte plte = {};
    spng_trns trns = {};
    if (colourType == 3) {
        // One entry for each index the depth can hold, so a sample value is a valid index without
        // a check.
        plte.n_entries = 1u << depth;
        for (unsigned i = 0; i < plte.n_entries; ++i) {
            // The products wrap at 256: entry 3 is 111, 222, 22, with alpha 159.
            plte.entries[i] = {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 91 + 5), 0};
            trns.type3_alpha[i] = uint8_t(i * 53);
        }
        trns.n_type3_entries = plte.n_entries;
    }
    // The key colour of grey and RGB tRNS: the sample values of pixel (1, 0).
    auto value = [&](int x, int y, int c) {
        return depth == 16 ? Sample16(x, y, c) : Level(x, y, c, depth);
    };
    // Taking the key from a pixel of the image ensures that at least this pixel turns transparent,
    // given a width of 2 or more. Other pixels of the same value do so too: at depth 1 the key is
    // 1, so all white pixels go.
    trns.gray = uint16_t(value(1, 0, 0));
    trns.red = uint16_t(value(1, 0, 0));
    trns.green = uint16_t(value(1, 0, 1));
    trns.blue = uint16_t(value(1, 0, 2));

    std::vector<uint8_t> raw;
    BitWriter bits(raw);
    const int channels = Channels(colourType);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned v[4];
            for (int c = 0; c < channels; ++c) {
                v[c] = value(x, y, c);
                if (colourType == 3)
                    v[c] = Level(x, y, c, depth);
                bits.Put(v[c], depth);
            }
            Rgba p{};
            switch (colourType) {
            case 0:
            case 4: {
                uint8_t g = To8(v[0], depth);
                p = {g, g, g, colourType == 4 ? To8(v[1], depth) : uint8_t(255)};
                // The key is compared at full depth, before the reduction to 8 bits.
                if (colourType == 0 && withTrns && v[0] == trns.gray)
                    p.a = 0;
                break;
            }
            case 2:
            case 6:
                p = {To8(v[0], depth), To8(v[1], depth), To8(v[2], depth),
                     colourType == 6 ? To8(v[3], depth) : uint8_t(255)};
                if (colourType == 2 && withTrns && v[0] == trns.red && v[1] == trns.green &&
                    v[2] == trns.blue)
                    p.a = 0;
                break;
            default: {
                const auto& e = plte.entries[v[0]];
                p = {e.red, e.green, e.blue, withTrns ? trns.type3_alpha[v[0]] : uint8_t(255)};
            }
            }
            s.pixels.push_back(p);
        }
        bits.EndRow();
    }
    // libspng wants whole rows with the filter bytes left out: that is raw.
    spng_ihdr ihdr = {};
    ihdr.width = uint32_t(width);
    ihdr.height = uint32_t(height);
    ihdr.bit_depth = uint8_t(depth);
    ihdr.color_type = uint8_t(colourType);
    ihdr.interlace_method = interlaced ? 1 : 0;
    // Types 4 and 6 carry their own alpha, and PNG allows no tRNS chunk with them, so the flag
    // then changes only the name.
    s.png = Encode(ihdr, raw, colourType == 3 ? &plte : nullptr,
                   withTrns && (colourType == 0 || colourType == 2 || colourType == 3) ? &trns
                                                                                       : nullptr);
    return s;
}

// The loops keep to the depths PNG allows: up to 8 for a palette, and only 8 and 16 for types 2, 4
// and 6.
std::vector<Sample> All() {
    std::vector<Sample> all;
    for (int depth : {1, 2, 4, 8, 16})
        for (bool trns : {false, true})
            all.push_back(Make(0, depth, trns, false));
    for (int depth : {1, 2, 4, 8})
        for (bool trns : {false, true})
            all.push_back(Make(3, depth, trns, false));
    for (int type : {2, 4, 6})
        for (int depth : {8, 16})
            all.push_back(Make(type, depth, false, false));
    for (int depth : {8, 16})
        all.push_back(Make(2, depth, true, false));
    all.push_back(Make(2, 8, false, true));
    all.push_back(Make(3, 4, true, true));
    all.push_back(Make(6, 16, false, true));
    // At 3 x 2 pixels, passes 2, 3 and 5 are empty and have to be skipped.
    all.push_back(Make(0, 1, false, true, 3, 2)); // smaller than one Adam7 block
    return all;
}

// The pixels must be exactly width * height * 3 bytes, row after row without padding.
std::vector<uint8_t> EncodeRgb(const std::vector<uint8_t>& rgb, int width, int height,
                               bool interlaced) {
    spng_ihdr ihdr = {};
    ihdr.width = uint32_t(width);
    ihdr.height = uint32_t(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = 2;
    ihdr.interlace_method = interlaced ? 1 : 0;
    return Encode(ihdr, rgb, nullptr, nullptr);
}

// The offset is that of the chunk's length field, which must be right, with the whole chunk
// present. The checksum covers type and data but not the length: for a header at 8 with length 13
// it runs over 17 bytes from 12 and is stored at 29.
void FixCrc(std::vector<uint8_t>& png, size_t offset) {
    uint32_t length = (uint32_t(png[offset]) << 24) | (png[offset + 1] << 16) |
                      (png[offset + 2] << 8) | png[offset + 3];
    uLong crc = crc32(0, png.data() + offset + 4, length + 4);
    size_t at = offset + 8 + length;
    png[at] = uint8_t(crc >> 24);
    png[at + 1] = uint8_t(crc >> 16);
    png[at + 2] = uint8_t(crc >> 8);
    png[at + 3] = uint8_t(crc);
}

uint32_t Flatten(Rgba p, uint8_t bgR, uint8_t bgG, uint8_t bgB) {
    // Adding 127 rounds to the nearest value: 100 over 0 at alpha 129 is 50.6 and gives 51. Alpha
    // 255 gives the colour itself and alpha 0 the background.
    auto mix = [&](unsigned c, unsigned bg) { return (c * p.a + bg * (255 - p.a) + 127) / 255; };
    return (mix(p.r, bgR) << 16) | (mix(p.g, bgG) << 8) | mix(p.b, bgB);
}

} // namespace samples

namespace samples {

// Returns false when the file cannot be opened or decoded. The width and height are set once the
// header is read, even if the pixels then fail, and are otherwise left alone.
bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_file(ctx, file);
    spng_ihdr ihdr;
    size_t size = 0;
    bool ok =
        spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0;
    if (ok) {
        rgb.resize(size);
        ok = spng_decode_image(ctx, rgb.data(), size, SPNG_FMT_RGB8, 0) == 0;
        width = int(ihdr.width);
        height = int(ihdr.height);
    }
    // The context reads from the file, so it goes first.
    spng_ctx_free(ctx);
    fclose(file);
    return ok;
}

} // namespace samples
