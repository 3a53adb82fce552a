// Pixel formats as compile-time traits, and the row kernels built on them:
// plain copies with conversion, scaled copies through a column map, and
// colour-keyed copies. Every kernel exists for each pair of depths; the
// same-depth ones are the loops the compiler vectorises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gdi/internal.h"

namespace platform::gdi {

// The common intermediate is 0x00RRGGBB with 8 bits a channel.
template <int Bits> struct Format;

template <> struct Format<16> {
    using Raw = uint16_t;
    static constexpr int kBytes = 2;
    static Raw Load(const uint8_t* p) {
        Raw v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void Store(uint8_t* p, Raw v) { std::memcpy(p, &v, sizeof v); }
    static uint32_t ToRgb(Raw v) {
        const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    static Raw FromRgb(uint32_t rgb) {
        return static_cast<Raw>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) |
                                ((rgb >> 3) & 0x1F));
    }
    static bool Same(Raw a, Raw b) { return a == b; }
};

template <> struct Format<24> {
    struct Raw {
        uint8_t b, g, r;
    };
    static constexpr int kBytes = 3;
    static Raw Load(const uint8_t* p) { return {p[0], p[1], p[2]}; }
    static void Store(uint8_t* p, Raw v) {
        p[0] = v.b;
        p[1] = v.g;
        p[2] = v.r;
    }
    static uint32_t ToRgb(Raw v) { return (uint32_t{v.r} << 16) | (uint32_t{v.g} << 8) | v.b; }
    static Raw FromRgb(uint32_t rgb) {
        return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                static_cast<uint8_t>(rgb >> 16)};
    }
    static bool Same(Raw a, Raw b) { return a.b == b.b && a.g == b.g && a.r == b.r; }
};

template <> struct Format<32> {
    using Raw = uint32_t;
    static constexpr int kBytes = 4;
    static Raw Load(const uint8_t* p) {
        Raw v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void Store(uint8_t* p, Raw v) { std::memcpy(p, &v, sizeof v); }
    static uint32_t ToRgb(Raw v) { return v & 0xFFFFFF; }
    static Raw FromRgb(uint32_t rgb) { return rgb & 0xFFFFFF; }
    static bool Same(Raw a, Raw b) { return ((a ^ b) & 0xFFFFFF) == 0; }
};

template <int S, int D> typename Format<D>::Raw Convert(typename Format<S>::Raw v) {
    if constexpr (S == D)
        return v;
    else
        return Format<D>::FromRgb(Format<S>::ToRgb(v));
}

// The row kernels stay out of line: inlined into their callers they lose
// the no-alias promise and the compiler no longer vectorises them.
#define VANTOR_ROW_KERNEL [[gnu::noinline]]

// Hot kernels get a copy for AVX2 beside the baseline one, chosen when the
// library loads (an ifunc). Sanitizer builds go without: an instrumented
// resolver may run before the sanitizer is up.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VANTOR_VECTOR_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VANTOR_VECTOR_CLONES
#endif
#endif
#ifndef VANTOR_VECTOR_CLONES
#define VANTOR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// The colour-keyed copy between 16-bit rows, the hot loop of every theme
// picture drawn with a key; built for the best vector unit the machine has.
void KeyRow565(const uint8_t* __restrict src, uint8_t* __restrict dst, int n, uint16_t key);

// The conversions between the screen's depth and 24-bit DIB sections,
// which every translucent drawing makes three times.
void Row565To888(const uint8_t* __restrict src, uint8_t* __restrict dst, int n);
void Row888To565(const uint8_t* __restrict src, uint8_t* __restrict dst, int n);

// The same for blocks of `rows` rows of n pixels, each row `srcStep` and
// `dstStep` bytes after the one before (negative in bottom-up DIB sections):
// a whole copy with one choice of build.
void Rows565To888(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int n,
                  int rows);
void Rows888To565(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int n,
                  int rows);

// The builds of those conversions, plainest first: each later one runs
// on fewer machines. The best the machine can run is used; tests limit it
// to hold every build against the plain one.
enum class RowKernels { Plain, Avx2, Vbmi };
bool MachineRuns(RowKernels kernels);
void LimitRowKernels(RowKernels best);

void Row8888To888(const uint8_t* __restrict src, uint8_t* __restrict dst, int n);
void Row888To8888(const uint8_t* __restrict src, uint8_t* __restrict dst, int n);

// dst[i] = src[i] converted, n pixels.
template <int S, int D>
VANTOR_ROW_KERNEL void CopyRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int n) {
    int i = 0;
    if constexpr (S == D) {
        CopyBytes(dst, src, static_cast<size_t>(n) * Format<S>::kBytes);
        return;
    } else if constexpr (S == 16 && D == 24) {
        Row565To888(src, dst, n);
        return;
    } else if constexpr (S == 24 && D == 16) {
        Row888To565(src, dst, n);
        return;
    } else if constexpr (S == 32 && D == 24) {
        Row8888To888(src, dst, n);
        return;
    } else if constexpr (S == 24 && D == 32) {
        Row888To8888(src, dst, n);
        return;
    }
    if constexpr (S != D) {
        for (; i < n; ++i)
            Format<D>::Store(dst + i * Format<D>::kBytes,
                             Convert<S, D>(Format<S>::Load(src + i * Format<S>::kBytes)));
    }
}

// dst[i] = src[columns[i]] converted.
template <int S, int D>
VANTOR_ROW_KERNEL void ScaleRow(const uint8_t* __restrict src, const int* columns,
                                uint8_t* __restrict dst, int n) {
    for (int i = 0; i < n; ++i)
        Format<D>::Store(dst + i * Format<D>::kBytes,
                         Convert<S, D>(Format<S>::Load(src + columns[i] * Format<S>::kBytes)));
}

// Like CopyRow, leaving out source pixels equal to `key` (a source pixel).
template <int S, int D>
VANTOR_ROW_KERNEL void KeyRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int n,
                              typename Format<S>::Raw key) {
    if constexpr (S == 16 && D == 16) {
        KeyRow565(src, dst, n, key);
    } else {
        for (int i = 0; i < n; ++i) {
            const auto s = Format<S>::Load(src + i * Format<S>::kBytes);
            if (!Format<S>::Same(s, key))
                Format<D>::Store(dst + i * Format<D>::kBytes, Convert<S, D>(s));
        }
    }
}

template <int S, int D>
VANTOR_ROW_KERNEL void KeyScaleRow(const uint8_t* __restrict src, const int* columns,
                                   uint8_t* __restrict dst, int n, typename Format<S>::Raw key) {
    for (int i = 0; i < n; ++i) {
        const auto s = Format<S>::Load(src + columns[i] * Format<S>::kBytes);
        if (!Format<S>::Same(s, key))
            Format<D>::Store(dst + i * Format<D>::kBytes, Convert<S, D>(s));
    }
}

} // namespace platform::gdi
