// The clock the simulated phone rings by: milliseconds that may run faster
// than real time, and how long a span of them really takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace simphone {

struct Clock {
    std::function<uint64_t()> now;
    std::function<std::chrono::nanoseconds(uint64_t ms)> realDuration;

    // The steady clock of the machine, sped up `scale` times.
    static Clock Steady(double scale = 1.0);
};

} // namespace simphone
