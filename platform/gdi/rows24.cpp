// The row conversions between RGB565 and 24-bit BGR: every translucent
// drawing makes three of them over its whole rectangle. On x86 they go
// sixteen pixels a step, through AVX-512's two-table byte permutes where the
// machine has them, else through AVX2 shuffles; elsewhere, and for the last
// pixels of a row, through the plain loops.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "gdi/pixels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VANTOR_ROWS24_AVX2 1
#endif

namespace platform::gdi {
namespace {

void Plain565To888(const uint8_t* __restrict src, uint8_t* __restrict dst, int n) {
    for (int i = 0; i < n; ++i) {
        const unsigned v = Format<16>::Load(src + 2 * i);
        dst[3 * i] = static_cast<uint8_t>(((v << 3) & 0xF8) | ((v >> 2) & 7));
        dst[3 * i + 1] = static_cast<uint8_t>(((v >> 3) & 0xFC) | ((v >> 9) & 3));
        dst[3 * i + 2] = static_cast<uint8_t>(((v >> 8) & 0xF8) | (v >> 13));
    }
}

void Plain888To565(const uint8_t* __restrict src, uint8_t* __restrict dst, int n) {
    for (int i = 0; i < n; ++i) {
        const unsigned b = src[3 * i], g = src[3 * i + 1], r = src[3 * i + 2];
        Format<16>::Store(dst + 2 * i,
                          static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)));
    }
}

using RowFn = void (*)(const uint8_t* __restrict, uint8_t* __restrict, int);
struct Conversions {
    RowFn widen;  // 565 to 888
    RowFn narrow; // 888 to 565
};

#ifdef VANTOR_ROWS24_AVX2
constexpr int kStep = 16;
// An AVX2 step touches 4 bytes of 24-bit row beyond its own 48 (16-byte
// loads and stores at 12-byte steps), so its loop stops two pixels early
// and the plain loop does the rest.
constexpr int kSlack = 2;

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasVbmi() {
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

// Widening by repeating the top bits is a multiply-high: with the field at
// the top of a 16-bit lane, x * 264 >> 16 is (r << 3) | (r >> 2) for five
// bits, and the six green bits at bits 5-10 times 8320 give (g << 2) | (g >> 4).
__attribute__((target("avx2"))) void Avx2565To888(const uint8_t* __restrict src,
                                                  uint8_t* __restrict dst, int n) {
    const __m256i redMask = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i greenMask = _mm256_set1_epi16(0x07E0);
    const __m256i widen5 = _mm256_set1_epi16(264);
    const __m256i widen6 = _mm256_set1_epi16(8320);
    // B G R 0 words of four pixels to their 12 bytes, in each 128-bit lane.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (; i + kStep + kSlack <= n; i += kStep) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
        const __m256i red = _mm256_mulhi_epu16(_mm256_and_si256(v, redMask), widen5);
        const __m256i green = _mm256_mulhi_epu16(_mm256_and_si256(v, greenMask), widen6);
        const __m256i blue = _mm256_mulhi_epu16(_mm256_slli_epi16(v, 11), widen5);
        const __m256i blueGreen = _mm256_or_si256(blue, _mm256_slli_epi16(green, 8));
        // Pixels 0-3 and 8-11, then 4-7 and 12-15, as B G R 0.
        const __m256i low = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(blueGreen, red), pack);
        const __m256i high = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(blueGreen, red), pack);
        uint8_t* out = dst + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_castsi256_si128(high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(low, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), _mm256_extracti128_si256(high, 1));
    }
    Plain565To888(src + 2 * i, dst + 3 * i, n - i);
}

// Green and red of each pixel as one word (g | r << 8), blue as another; the
// 565 word is then (gr & 0xF800) | (gr & 0xFC) << 3 | b >> 3.
__attribute__((target("avx2"))) void Avx2888To565(const uint8_t* __restrict src,
                                                  uint8_t* __restrict dst, int n) {
    // Four pixels' 12 bytes to their g r words, then their b words.
    const __m256i split = _mm256_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, 0, -1, 3, -1, 6, -1, 9, -1, 1,
                                           2, 4, 5, 7, 8, 10, 11, 0, -1, 3, -1, 6, -1, 9, -1);
    const __m256i redMask = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i greenMask = _mm256_set1_epi16(0x00FC);
    int i = 0;
    for (; i + kStep + kSlack <= n; i += kStep) {
        const uint8_t* in = src + 3 * i;
        const auto load = [](const uint8_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        // Pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i first =
            _mm256_shuffle_epi8(_mm256_setr_m128i(load(in), load(in + 24)), split);
        const __m256i second =
            _mm256_shuffle_epi8(_mm256_setr_m128i(load(in + 12), load(in + 36)), split);
        const __m256i greenRed = _mm256_unpacklo_epi64(first, second);
        const __m256i blue = _mm256_unpackhi_epi64(first, second);
        const __m256i word = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(greenRed, redMask),
                            _mm256_slli_epi16(_mm256_and_si256(greenRed, greenMask), 3)),
            _mm256_srli_epi16(blue, 3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), word);
    }
    Plain888To565(src + 3 * i, dst + 2 * i, n - i);
}

#define VANTOR_VBMI __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))

// Widening tables: five bits to eight, six bits to eight.
constexpr std::array<uint8_t, 32> Widen5() {
    std::array<uint8_t, 32> table{};
    for (int i = 0; i < 32; ++i)
        table[i] = static_cast<uint8_t>((i << 3) | (i >> 2));
    return table;
}

constexpr std::array<uint8_t, 64> Widen6() {
    std::array<uint8_t, 64> table{};
    for (int i = 0; i < 64; ++i)
        table[i] = static_cast<uint8_t>((i << 2) | (i >> 4));
    return table;
}

// Byte first + k of 16 widened pixels, drawn from a vector with each pixel's
// blue in its even byte and red in its odd one (indices 0-31) and one with
// its green in the even byte (32-63).
constexpr std::array<uint8_t, 32> PlaceIndex(int first) {
    std::array<uint8_t, 32> index{};
    for (int k = 0; k < 32; ++k) {
        const int pixel = (first + k) / 3, channel = (first + k) % 3;
        index[k] = static_cast<uint8_t>(channel == 0   ? 2 * pixel
                                        : channel == 1 ? 32 + 2 * pixel
                                                       : 2 * pixel + 1);
    }
    return index;
}

// Byte k of 16 words drawn from 48 bytes of 24-bit pixels: the green and red
// of each pixel (g | r << 8), or its blue in the low byte.
constexpr std::array<uint8_t, 32> SplitIndex(bool blue) {
    std::array<uint8_t, 32> index{};
    for (int k = 0; k < 32; ++k)
        index[k] = static_cast<uint8_t>(3 * (k / 2) + (blue ? 0 : 1 + k % 2));
    return index;
}

alignas(32) constexpr std::array<uint8_t, 32> kWiden5 = Widen5();
alignas(32) constexpr std::array<uint8_t, 64> kWiden6 = Widen6();
alignas(32) constexpr std::array<uint8_t, 32> kPlaceFirst = PlaceIndex(0);
alignas(32) constexpr std::array<uint8_t, 32> kPlaceSecond = PlaceIndex(32);
alignas(32) constexpr std::array<uint8_t, 32> kSplitGreenRed = SplitIndex(false);
alignas(32) constexpr std::array<uint8_t, 32> kSplitBlue = SplitIndex(true);

VANTOR_VBMI __m256i Load32(const uint8_t* table) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table));
}

// Every field widened by table look-ups: blue from the low byte's five low
// bits, red from the high byte of the word shifted right by 3, green from
// the low byte of the word shifted right by 5 (the permutes read only the
// low 5 or 6 bits of each index); then two permutes put the bytes in place.
VANTOR_VBMI void Vbmi565To888(const uint8_t* __restrict src, uint8_t* __restrict dst, int n) {
    const __m256i widen5 = Load32(kWiden5.data());
    const __m256i widen6Low = Load32(kWiden6.data()), widen6High = Load32(kWiden6.data() + 32);
    const __m256i first = Load32(kPlaceFirst.data()), second = Load32(kPlaceSecond.data());
    const __mmask32 oddBytes = 0xAAAAAAAAu, allBytes = 0xFFFFFFFFu;
    int i = 0;
    for (; i + kStep <= n; i += kStep) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
        // (The zero-masked form with every lane kept: the plain one trips
        // an uninitialised-value warning in the compiler's own header.)
        const __m256i blueRed = _mm256_maskz_permutexvar_epi8(
            allBytes, _mm256_mask_mov_epi8(v, oddBytes, _mm256_srli_epi16(v, 3)), widen5);
        const __m256i green =
            _mm256_permutex2var_epi8(widen6Low, _mm256_srli_epi16(v, 5), widen6High);
        uint8_t* out = dst + 3 * i;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permutex2var_epi8(blueRed, first, green));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                         _mm256_castsi256_si128(_mm256_permutex2var_epi8(blueRed, second, green)));
    }
    Plain565To888(src + 2 * i, dst + 3 * i, n - i);
}

// The 565 word is the red bits of g | r << 8, the green bits of that word
// shifted left by 3 and the blue bits of b shifted right by 3: two bit
// selects.
VANTOR_VBMI void Vbmi888To565(const uint8_t* __restrict src, uint8_t* __restrict dst, int n) {
    const __m256i greenRedIndex = Load32(kSplitGreenRed.data());
    const __m256i blueIndex = Load32(kSplitBlue.data());
    const __m256i redBits = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i redGreenBits = _mm256_set1_epi16(static_cast<short>(0xFFE0));
    constexpr int kSelect = 0xE4; // c ? a : b
    int i = 0;
    for (; i + kStep <= n; i += kStep) {
        const uint8_t* in = src + 3 * i;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i high =
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32)));
        const __m256i greenRed = _mm256_permutex2var_epi8(low, greenRedIndex, high);
        const __m256i blue = _mm256_permutex2var_epi8(low, blueIndex, high);
        const __m256i redGreen =
            _mm256_ternarylogic_epi32(greenRed, _mm256_slli_epi16(greenRed, 3), redBits, kSelect);
        const __m256i word =
            _mm256_ternarylogic_epi32(redGreen, _mm256_srli_epi16(blue, 3), redGreenBits, kSelect);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), word);
    }
    Plain888To565(src + 3 * i, dst + 2 * i, n - i);
}
#endif

std::atomic<RowKernels> g_rowKernelLimit{RowKernels::Vbmi};

RowKernels Best() {
    static const RowKernels best = MachineRuns(RowKernels::Vbmi)   ? RowKernels::Vbmi
                                   : MachineRuns(RowKernels::Avx2) ? RowKernels::Avx2
                                                                   : RowKernels::Plain;
    return best;
}

Conversions Chosen() {
    switch (std::min(Best(), g_rowKernelLimit.load(std::memory_order_relaxed))) {
    case RowKernels::Plain:
        break;
#ifdef VANTOR_ROWS24_AVX2
    case RowKernels::Avx2:
        return {Avx2565To888, Avx2888To565};
    case RowKernels::Vbmi:
        return {Vbmi565To888, Vbmi888To565};
#else
    case RowKernels::Avx2:
    case RowKernels::Vbmi:
        break;
#endif
    }
    return {Plain565To888, Plain888To565};
}

} // namespace

bool MachineRuns(RowKernels kernels) {
#ifdef VANTOR_ROWS24_AVX2
    switch (kernels) {
    case RowKernels::Plain:
        return true;
    case RowKernels::Avx2:
        return HasAvx2();
    case RowKernels::Vbmi:
        return HasAvx2() && HasVbmi();
    }
    return false;
#else
    return kernels == RowKernels::Plain;
#endif
}

void LimitRowKernels(RowKernels best) {
    g_rowKernelLimit.store(best, std::memory_order_relaxed);
}

void Row565To888(const uint8_t* __restrict src, uint8_t* __restrict dst, int n) {
    Chosen().widen(src, dst, n);
}

void Row888To565(const uint8_t* __restrict src, uint8_t* __restrict dst, int n) {
    Chosen().narrow(src, dst, n);
}

void Rows565To888(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int n,
                  int rows) {
    const RowFn widen = Chosen().widen;
    for (int row = 0; row < rows; ++row)
        widen(src + row * srcStep, dst + row * dstStep, n);
}

void Rows888To565(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int n,
                  int rows) {
    const RowFn narrow = Chosen().narrow;
    for (int row = 0; row < rows; ++row)
        narrow(src + row * srcStep, dst + row * dstStep, n);
}

} // namespace platform::gdi
