/*
 * Both functions share one scale: `now` counts phone milliseconds from the call to Steady, and at
 * scale 10 a span of 3000 ms really takes 300 ms.
 */
#include "simphone/Clock.h"

namespace simphone {

Clock Clock::Steady(double scale) {
    // Written as a negation so that NaN falls back to 1 too.
    if (!(scale > 0))
        scale = 1.0;
    auto start = std::chrono::steady_clock::now();
    Clock clock;
    clock.now = [start, scale] {
        std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - start;
        return uint64_t(real.count() * scale);
    };
    clock.realDuration = [scale](uint64_t ms) {
        return std::chrono::nanoseconds(int64_t(double(ms) * 1e6 / scale));
    };
    return clock;
}

} // namespace simphone
