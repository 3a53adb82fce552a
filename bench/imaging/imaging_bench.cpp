// Image costs against memcpy of the destination's bytes: the translucent
// blend over the whole screen, and decoding a theme background through the
// 1024-byte callback against libspng decoding the same bytes from memory.
#include <benchmark/benchmark.h>
#include <spng.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "CNbImage.h"
#include "memcpy_baseline.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

// A theme background: soft gradients with some grain, as pictures have.
std::vector<uint8_t> ThemeBackgroundPng() {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            int grain = int(noise >> 29) - 4;
            double wave = std::sin(x * 0.05) * std::cos(y * 0.03);
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            p[0] = uint8_t(std::clamp(40 + int(60 * wave) + y / 8 + grain, 0, 255));
            p[1] = uint8_t(std::clamp(80 + int(50 * wave) + x / 6 + grain, 0, 255));
            p[2] = uint8_t(std::clamp(150 + int(70 * wave) + grain, 0, 255));
        }
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr = {};
    ihdr.width = kWidth;
    ihdr.height = kHeight;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    int error = 0;
    auto* data = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    std::vector<uint8_t> png(data, data + size);
    free(data);
    spng_ctx_free(ctx);
    return png;
}

struct Reader {
    const std::vector<uint8_t>* png;
    size_t position = 0;
};

unsigned long ReadPng(LPSTR buffer, unsigned long size, LPARAM param) {
    auto& r = *reinterpret_cast<Reader*>(param);
    size_t count = std::min<size_t>(size, r.png->size() - r.position);
    std::memcpy(buffer, r.png->data() + r.position, count);
    r.position += count;
    return count;
}

HBITMAP DecodeThroughCallback(const std::vector<uint8_t>& png) {
    BYTE buffer[1024];
    HBITMAP bitmap = nullptr;
    Reader reader{&png};
    DecompressImageInfo info = {};
    info.dwSize = 60;
    info.pbBuffer = buffer;
    info.dwBufferMax = sizeof(buffer);
    info.phBM = &bitmap;
    info.iBitDepth = 16;
    info.lParam = LPARAM(&reader);
    info.iScale = 100;
    info.iMaxWidth = 10000;
    info.iMaxHeight = 10000;
    info.pfnGetData = ReadPng;
    info.pfnImageProgress = CNbImage::ImageProgress;
    info.crTransparentOverride = COLORREF(-1);
    DecompressImageIndirect(&info);
    return bitmap;
}

void DecodeFromMemory(const std::vector<uint8_t>& png, std::vector<uint8_t>& out) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
    out.resize(size);
    spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGB8, 0);
    spng_ctx_free(ctx);
}

template <typename Body> double MeanNanoseconds(int runs, Body body) {
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            body();
        std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / runs);
    }
    return best;
}

void BM_DecodeThemeBackground(benchmark::State& state) {
    const auto png = ThemeBackgroundPng();
    std::vector<uint8_t> rgb;
    const double spngNs = MeanNanoseconds(200, [&] { DecodeFromMemory(png, rgb); });
    const double oursNs = MeanNanoseconds(200, [&] { DeleteObject(DecodeThroughCallback(png)); });
    RunAgainstMemcpy(state, size_t(kWidth) * kHeight * 2,
                     [&] { DeleteObject(DecodeThroughCallback(png)); });
    state.counters["x_libspng_memory"] = oursNs / spngNs;
    state.counters["libspng_us"] = spngNs / 1000;
    state.counters["png_bytes"] = double(png.size());
}
BENCHMARK(BM_DecodeThemeBackground)->Unit(benchmark::kMicrosecond);

void BM_LibspngFromMemory(benchmark::State& state) {
    const auto png = ThemeBackgroundPng();
    std::vector<uint8_t> rgb;
    RunAgainstMemcpy(state, size_t(kWidth) * kHeight * 2, [&] { DecodeFromMemory(png, rgb); });
}
BENCHMARK(BM_LibspngFromMemory)->Unit(benchmark::kMicrosecond);

// A 16-bit DIB section of the screen's size, top row first.
HBITMAP CreateBackSection() {
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info = {{40, kWidth, -kHeight, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0xF800, 0x07E0, 0x001F}};
    void* bits = nullptr;
    return CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                            &bits, nullptr, 0);
}

// The blend of a full-screen image over a full-screen 16-bit back buffer,
// `inPlace` choosing whether DrawTranslucent may blend the pixels where
// they lie when both sides expose them.
void DrawTranslucentFullScreen(benchmark::State& state, HBITMAP backBitmap, bool inPlace) {
    const auto png = ThemeBackgroundPng();
    std::string path = "/tmp/vantor-bench-" + std::to_string(getpid()) + ".png";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
    std::u16string handheld(path.begin(), path.end());

    HDC back = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(back, backBitmap);
    CNbImage image;
    if (!image.Load(back, handheld.c_str()))
        state.SkipWithError("the image does not load");
    // Something other than one colour, as a real screen holds.
    image.Draw(back, 0, kHeight / 2, -1, -1);
    CNbImage::g_bBlendInPlace = inPlace;
    RunAgainstMemcpy(state, size_t(kWidth) * kHeight * 2,
                     [&] { image.DrawTranslucent(back, 0, 0, 50, -1, -1, CNbImage::kTopLeftKey); });
    CNbImage::g_bBlendInPlace = 1;
    SelectObject(back, old);
    DeleteObject(backBitmap);
    DeleteDC(back);
    std::remove(path.c_str());
}

// A back buffer made by CreateCompatibleBitmap: its pixels are out of
// reach, so the blend goes through the 24-bit sections.
void BM_DrawTranslucentFullScreen(benchmark::State& state) {
    DrawTranslucentFullScreen(state, CreateCompatibleBitmap(nullptr, kWidth, kHeight), true);
}
BENCHMARK(BM_DrawTranslucentFullScreen)->Unit(benchmark::kMicrosecond);

// A 16-bit DIB section back buffer: blended in place, and the same through
// the sections for comparison.
void BM_DrawTranslucentFullScreenSection(benchmark::State& state) {
    DrawTranslucentFullScreen(state, CreateBackSection(), true);
}
BENCHMARK(BM_DrawTranslucentFullScreenSection)->Unit(benchmark::kMicrosecond);

void BM_DrawTranslucentFullScreenSectionViaSections(benchmark::State& state) {
    DrawTranslucentFullScreen(state, CreateBackSection(), false);
}
BENCHMARK(BM_DrawTranslucentFullScreenSectionViaSections)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
