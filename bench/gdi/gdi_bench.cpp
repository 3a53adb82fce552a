// GDI costs, each against memcpy of the destination's bytes measured in the
// same run (counter x_memcpy) and against the same bytes copied in 4 KiB
// pieces (x_chunked): a full-screen 16-bit BitBlt, a full-screen
// colour-keyed TransparentImage (goal: at most 2 x memcpy), a line of text
// with a warm glyph cache, and for comparison depth conversions (the
// 32-bit copy's goal: at most 1.5 x the copy in pieces, on the fast and the
// generic path), a stretch and a fill.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/test/gdi.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 2;

// The mean time of one memcpy of `bytes`, measured like the figures it is
// set against (a mean over many runs, not a best case): the median of seven
// rounds of 500 copies.
double MemcpyNanoseconds(size_t bytes) {
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 500; ++i) {
            std::memcpy(to.data(), from.data(), bytes);
            asm volatile("" : : "r"(to.data()) : "memory");
        }
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        rounds.push_back(took.count() / 500);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

// The same bytes copied in 4 KiB pieces, which the C library copies at
// full speed wherever the two blocks lie; one memcpy of a large block is a
// string copy, which on some machines crawls when the destination lies
// just past the source in the page, as two blocks allocated one after the
// other do.
double ChunkedCopyNanoseconds(size_t bytes) {
    constexpr size_t kPiece = 4096;
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 500; ++i) {
            for (size_t at = 0; at < bytes; at += kPiece)
                std::memcpy(to.data() + at, from.data() + at, std::min(kPiece, bytes - at));
            asm volatile("" : : "r"(to.data()) : "memory");
        }
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        rounds.push_back(took.count() / 500);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

// Runs `body` as the benchmark loop; x_memcpy is one run's mean time over
// memcpy of `bytes`, x_chunked the same over the copy of `bytes` in pieces.
template <typename Body> void AgainstMemcpy(benchmark::State& state, size_t bytes, Body body) {
    const double memcpyNs = MemcpyNanoseconds(bytes);
    const double chunkedNs = ChunkedCopyNanoseconds(bytes);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    const double meanNs = took.count() / double(state.iterations());
    state.counters["x_memcpy"] = meanNs / memcpyNs;
    state.counters["x_chunked"] = meanNs / chunkedNs;
    state.counters["memcpy_us"] = memcpyNs / 1000;
    state.counters["chunked_us"] = chunkedNs / 1000;
}

constexpr double kKeyedGoal = 2;
constexpr double kChunkedGoal = 1.5;

std::string Goal(const char* goal, bool met) {
    return std::string("goal: ") + goal + (met ? " (met)" : " (MISSED)");
}

// A bitmap in its own memory DC, filled with noise.
struct Surface {
    Surface(int width, int height, int bits) {
        bitmap = CreateBitmap(width, height, 1, bits, nullptr);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        std::mt19937 random(5);
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4) {
                HBRUSH brush = CreateSolidBrush(random() & 0xFFFFFF);
                RECT r{x, y, x + 4, y + 4};
                FillRect(dc, &r, brush);
                DeleteObject(brush);
            }
    }
    ~Surface() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ previous;
};

void BM_BitBlt16FullScreen(benchmark::State& state) {
    Surface src(kWidth, kHeight, 16), dst(kWidth, kHeight, 16);
    AgainstMemcpy(state, kFrameBytes,
                  [&] { BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY); });
}
BENCHMARK(BM_BitBlt16FullScreen);

void BM_TransparentImage16FullScreen(benchmark::State& state) {
    Surface src(kWidth, kHeight, 16), dst(kWidth, kHeight, 16);
    // A third of the picture is the key colour, in blobs, as theme pictures have.
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    for (int y = 0; y < kHeight; y += 24)
        for (int x = (y / 24) % 3 * 8; x < kWidth; x += 24) {
            RECT r{x, y, x + 8, y + 24};
            FillRect(src.dc, &r, key);
        }
    DeleteObject(key);
    AgainstMemcpy(state, kFrameBytes, [&] {
        TransparentImage(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, kWidth, kHeight,
                         RGB(255, 0, 255));
    });
    // Its first figure was 1.86 x; a test per vector of sixteen pixels,
    // guessed wrong along every edge of the key, once made it 4.16 x.
    state.SetLabel(Goal("at most 2 x memcpy (first measured 1.86 x)",
                        state.counters["x_memcpy"] <= kKeyedGoal));
}
BENCHMARK(BM_TransparentImage16FullScreen);

void BM_TextLine22(benchmark::State& state) {
    static const WCHAR kLine[] = u"Chiamata in arrivo da Mario"; // 27 glyphs
    Surface dst(512, 32, 16);
    LOGFONTW lf{};
    lf.lfHeight = -22;
    lf.lfWeight = FW_BOLD;
    const char16_t face[] = u"Tahoma";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dst.dc, font);
    SetBkMode(dst.dc, TRANSPARENT);
    ExtTextOutW(dst.dc, 0, 0, 0, nullptr, kLine, 27, nullptr); // warms the glyph cache
    AgainstMemcpy(state, kFrameBytes,
                  [&] { ExtTextOutW(dst.dc, 0, 0, 0, nullptr, kLine, 27, nullptr); });
    SelectObject(dst.dc, old);
    DeleteObject(font);
}
BENCHMARK(BM_TextLine22);

// Full-screen depth conversions: arguments source bits, destination bits,
// and 1 to force the generic loops.
void BM_BitBltConvert(benchmark::State& state) {
    const int from = int(state.range(0)), to = int(state.range(1));
    Surface src(kWidth, kHeight, from), dst(kWidth, kHeight, to);
    platform::test::SetGdiFastPaths(state.range(2) == 0);
    AgainstMemcpy(state, size_t(kWidth) * kHeight * (to / 8),
                  [&] { BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY); });
    platform::test::SetGdiFastPaths(true);
    if (from == 32 && to == 32)
        state.SetLabel(
            Goal("at most 1.5 x the copy in pieces", state.counters["x_chunked"] <= kChunkedGoal));
}
BENCHMARK(BM_BitBltConvert)
    ->ArgNames({"from", "to", "generic"})
    ->ArgsProduct({{16, 24, 32}, {16, 24, 32}, {0, 1}});

void BM_StretchBlt16Double(benchmark::State& state) {
    Surface src(kWidth / 2, kHeight / 2, 16), dst(kWidth, kHeight, 16);
    AgainstMemcpy(state, kFrameBytes, [&] {
        StretchBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, kWidth / 2, kHeight / 2, SRCCOPY);
    });
}
BENCHMARK(BM_StretchBlt16Double);

void BM_FillRect16FullScreen(benchmark::State& state) {
    Surface dst(kWidth, kHeight, 16);
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    const RECT all{0, 0, kWidth, kHeight};
    AgainstMemcpy(state, kFrameBytes, [&] { FillRect(dst.dc, &all, brush); });
    DeleteObject(brush);
}
BENCHMARK(BM_FillRect16FullScreen);

void BM_FillRect24FullScreen(benchmark::State& state) {
    Surface dst(kWidth, kHeight, 24);
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    const RECT all{0, 0, kWidth, kHeight};
    AgainstMemcpy(state, size_t(kWidth) * kHeight * 3, [&] { FillRect(dst.dc, &all, brush); });
    DeleteObject(brush);
}
BENCHMARK(BM_FillRect24FullScreen);

} // namespace

BENCHMARK_MAIN();
