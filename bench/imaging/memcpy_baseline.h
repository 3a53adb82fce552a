// The yardstick every figure of these benchmarks is given against: copying
// the destination's bytes with memcpy, measured in the same run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

inline double MemcpyNanoseconds(size_t bytes) {
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    double best = 1e30;
    for (int round = 0; round < 50; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            std::memcpy(to.data(), from.data(), bytes);
            asm volatile("" : : "r"(to.data()) : "memory");
        }
        std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / 20);
    }
    return best;
}

// Runs `body` as the benchmark's loop and sets the counter "x_memcpy" to
// the mean time of one run over the time memcpy takes for `bytes`.
template <typename State, typename Body>
void RunAgainstMemcpy(State& state, size_t bytes, Body body) {
    const double memcpyNs = MemcpyNanoseconds(bytes);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    state.counters["x_memcpy"] = took.count() / double(state.iterations()) / memcpyNs;
    state.counters["memcpy_us"] = memcpyNs / 1000;
}
