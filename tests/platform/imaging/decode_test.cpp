// The PNG decoder behind DecompressImageIndirect, fed through a 1024-byte
// buffer and a read callback, writing into plain memory.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/png_decode.h"
#include "png_samples.h"

namespace {

using platform::imaging::DecodePng;
using platform::imaging::DecodeRequest;
using platform::imaging::PixelTarget;

// The data source of one decode: the bytes, how far the callback got, and
// what it may do wrong.
struct Source {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    uint8_t* expectedBuffer = nullptr;
    unsigned long expectedSize = 0;
    size_t failAfter = SIZE_MAX; // returns 0 once this many bytes were given
    unsigned long overstate = 0; // claims this many bytes more than it gave
    bool misused = false;        // got another buffer or size than the caller's
};

unsigned long ReadSource(LPSTR buffer, unsigned long size, LPARAM param) {
    auto& s = *reinterpret_cast<Source*>(param);
    if (reinterpret_cast<uint8_t*>(buffer) != s.expectedBuffer || size != s.expectedSize)
        s.misused = true;
    if (s.position >= s.failAfter)
        return 0;
    size_t count = std::min({size_t(size), s.bytes.size() - s.position, s.failAfter - s.position});
    if (count == 0)
        return 0;
    std::memcpy(buffer, s.bytes.data() + s.position, count);
    s.position += count;
    return count + s.overstate;
}

struct Decoded {
    HRESULT result = E_FAIL;
    int width = 0;
    int height = 0;
    int allocations = 0;
    std::vector<uint8_t> bits;
    int stride = 0;

    uint32_t Pixel32(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, &bits[size_t(y) * stride + size_t(x) * 4], 4);
        return v;
    }
};

struct Options {
    int depth = 32;
    int scale = 100;
    int maxWidth = 10000;
    int maxHeight = 10000;
    COLORREF background = RGB(255, 255, 255);
};

Decoded Decode(Source& source, const Options& options = {}) {
    uint8_t buffer[1024] = {};
    DWORD current = 0;
    source.expectedBuffer = buffer;
    source.expectedSize = sizeof(buffer);
    DecodeRequest request;
    request.getData = ReadSource;
    request.param = LPARAM(&source);
    request.buffer = buffer;
    request.bufferMax = sizeof(buffer);
    request.bufferCurrent = &current;
    request.depth = options.depth;
    request.scale = options.scale;
    request.maxWidth = options.maxWidth;
    request.maxHeight = options.maxHeight;
    request.background = options.background;
    Decoded out;
    out.result = DecodePng(request, [&](int width, int height, PixelTarget& target) {
        ++out.allocations;
        out.width = width;
        out.height = height;
        out.stride = (width * (options.depth / 8) + 3) & ~3;
        out.bits.assign(size_t(out.stride) * height, 0xAB);
        target.bits = out.bits.data();
        target.stride = out.stride;
        return true;
    });
    return out;
}

Decoded Decode(const std::vector<uint8_t>& png, const Options& options = {}) {
    Source source{png};
    Decoded out = Decode(source, options);
    EXPECT_FALSE(source.misused);
    return out;
}

TEST(PngDecode, EveryColourTypeAndDepthGivesItsPixels) {
    for (const auto& sample : samples::All()) {
        SCOPED_TRACE(sample.name);
        Decoded out = Decode(sample.png);
        ASSERT_EQ(out.result, S_OK);
        ASSERT_EQ(out.width, sample.width);
        ASSERT_EQ(out.height, sample.height);
        int wrong = 0;
        for (int y = 0; y < sample.height; ++y)
            for (int x = 0; x < sample.width; ++x)
                wrong += out.Pixel32(x, y) != samples::Flatten(sample.pixels[y * sample.width + x]);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PngDecode, TransparentPixelsShowTheRequestedBackground) {
    auto sample = samples::Make(6, 8, false, false);
    Options options;
    options.background = RGB(10, 200, 30);
    Decoded out = Decode(sample.png, options);
    ASSERT_EQ(out.result, S_OK);
    for (int i = 0; i < sample.width * sample.height; ++i)
        ASSERT_EQ(out.Pixel32(i % sample.width, i / sample.width),
                  samples::Flatten(sample.pixels[i], 10, 200, 30));
}

TEST(PngDecode, WritesEachDepthInItsLayout) {
    std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0xF8, 0xFC, 0xF8};
    auto png = samples::EncodeRgb(rgb, 4, 1);

    Options options;
    options.depth = 16;
    Decoded d16 = Decode(png, options);
    ASSERT_EQ(d16.result, S_OK);
    const uint16_t* p16 = reinterpret_cast<const uint16_t*>(d16.bits.data());
    EXPECT_EQ(p16[0], 0xF800);
    EXPECT_EQ(p16[1], 0x07E0);
    EXPECT_EQ(p16[2], 0x001F);
    EXPECT_EQ(p16[3], 0xFFFF);

    options.depth = 24;
    Decoded d24 = Decode(png, options);
    ASSERT_EQ(d24.result, S_OK);
    const std::vector<uint8_t> bgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0xF8, 0xFC, 0xF8};
    EXPECT_EQ(std::vector<uint8_t>(d24.bits.begin(), d24.bits.begin() + 12), bgr);
}

TEST(PngDecode, OutputSizeKeepsTheAspectRatio) {
    struct Case {
        int w, h, scale, maxW, maxH, outW, outH;
    } cases[] = {
        {240, 320, 100, 10000, 10000, 240, 320}, {200, 100, 100, 100, 100, 100, 50},
        {100, 200, 100, 100, 100, 50, 100},      {240, 320, 50, 10000, 10000, 120, 160},
        {240, 320, 100, 120, 10000, 120, 160},   {3000, 1, 100, 100, 100, 100, 1},
        {1, 1, 1, 10000, 10000, 1, 1},
    };
    for (const auto& c : cases) {
        int w, h;
        platform::imaging::OutputSize(c.w, c.h, c.scale, c.maxW, c.maxH, w, h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

TEST(PngDecode, ShrinkingAveragesWholeBlocks) {
    // 4 x 2 pixels shrunk to 2 x 1: each target pixel is the mean of a 2 x 2 block.
    std::vector<uint8_t> rgb = {0,  0,  0,  100, 100, 100, 200, 0, 0,  200, 0, 0,
                                10, 10, 10, 90,  90,  90,  0,   0, 40, 0,   0, 40};
    for (bool interlaced : {false, true}) {
        Options options;
        options.maxWidth = 2;
        options.maxHeight = 2;
        Decoded out = Decode(samples::EncodeRgb(rgb, 4, 2, interlaced), options);
        ASSERT_EQ(out.result, S_OK);
        ASSERT_EQ(out.width, 2);
        ASSERT_EQ(out.height, 1);
        EXPECT_EQ(out.Pixel32(0, 0), 0x323232u); // (0 + 100 + 10 + 90) / 4 = 50
        EXPECT_EQ(out.Pixel32(1, 0), 0x640014u); // red 100, blue 20
    }
}

// A header whose dimensions a test changes, with a correct checksum.
std::vector<uint8_t> WithSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    samples::FixCrc(png, 8);
    return png;
}

TEST(PngDecode, BadDataFailsCleanly) {
    const auto good = samples::Make(2, 8, false, false, 64, 48).png;
    struct Case {
        const char* name;
        std::vector<uint8_t> png;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"not a PNG", std::vector<uint8_t>(good.size(), 'x')},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut in the image data",
         std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"cut before the end chunk", std::vector<uint8_t>(good.begin(), good.end() - 20)},
        {"absurd width", WithSize(good, 1u << 30, 48)},
        {"absurd height", WithSize(good, 64, 100000)},
        {"just too wide", WithSize(good, 1025, 1)},
        {"just too tall", WithSize(good, 1, 1025)},
        {"zero size", WithSize(good, 0, 0)},
    };
    auto badCrc = good;
    badCrc[29] ^= 0xFF; // the header's checksum
    cases.push_back({"bad header checksum", badCrc});
    auto badData = good;
    badData[good.size() - 30] ^= 0x55; // inside the compressed data
    cases.push_back({"damaged image data", badData});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded out = Decode(c.png);
        EXPECT_EQ(out.result, IMGDECMP_E_DATA);
        EXPECT_LE(out.width, IMGDECMP_MAX_DIMENSION);
        EXPECT_LE(out.height, IMGDECMP_MAX_DIMENSION);
    }
}

// Pictures larger than a screen could use are refused from the header at
// the file's start: nothing more is read and nothing allocated, however
// large the picture says it is (interlaced or not); the largest allowed
// picture decodes whole.
TEST(PngDecode, PicturesBeyond1024x1024AreRefusedFromTheirHeader) {
    // Noise, so that the files are larger than the first buffer.
    auto noisy = [](int width, int height, bool interlaced = false) {
        std::vector<uint8_t> noise(size_t(width) * height * 3);
        uint32_t seed = 12345;
        for (uint8_t& byte : noise)
            byte = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
        return samples::EncodeRgb(noise, width, height, interlaced);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> png;
    } cases[] = {
        {"4096 x 4096", WithSize(noisy(64, 64), 4096, 4096)},
        {"4096 x 4096 interlaced", WithSize(noisy(64, 64, true), 4096, 4096)},
        {"1025 wide", noisy(1025, 4)},
        {"1025 tall", noisy(4, 1025)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.png.size(), 4096u);
        Source source{c.png};
        Decoded out = Decode(source);
        EXPECT_EQ(out.result, IMGDECMP_E_DATA);
        EXPECT_EQ(out.allocations, 0);
        EXPECT_LE(source.position, 1024u) << "read beyond the first buffer";
    }
    std::vector<uint8_t> largest(size_t(1024) * 1024 * 3, 0x40);
    Decoded out = Decode(samples::EncodeRgb(largest, 1024, 1024));
    EXPECT_EQ(out.result, S_OK);
    EXPECT_EQ(out.width, 1024);
    EXPECT_EQ(out.height, 1024);
}

TEST(PngDecode, ARefusedSizeAllocatesNothing) {
    const auto good = samples::Make(2, 8, false, false).png;
    Decoded out = Decode(WithSize(good, 5000, 5000));
    EXPECT_EQ(out.result, IMGDECMP_E_DATA);
    EXPECT_EQ(out.allocations, 0);
}

TEST(PngDecode, ACallbackThatFailsOrLiesEndsTheDecode) {
    const auto good = samples::Make(6, 8, false, false, 200, 100).png;
    for (size_t failAfter : {size_t(0), size_t(1), size_t(33), good.size() / 3}) {
        Source source{good};
        source.failAfter = failAfter;
        EXPECT_EQ(Decode(source).result, IMGDECMP_E_DATA) << failAfter;
    }
    Source liar{good};
    liar.overstate = 5000; // more than the buffer holds
    EXPECT_EQ(Decode(liar).result, IMGDECMP_E_DATA);
}

TEST(PngDecode, RefusesBadRequests) {
    const auto png = samples::Make(2, 8, false, false).png;
    for (int depth : {0, 1, 8, 15, 48}) {
        Options options;
        options.depth = depth;
        EXPECT_EQ(Decode(png, options).result, E_INVALIDARG) << depth;
    }
    for (int scale : {0, -5, 101}) {
        Options options;
        options.scale = scale;
        EXPECT_EQ(Decode(png, options).result, E_INVALIDARG) << scale;
    }
    Options noWidth;
    noWidth.maxWidth = 0;
    EXPECT_EQ(Decode(png, noWidth).result, E_INVALIDARG);
}

} // namespace
