// A decoded wave file as the hosts play it: PCM frames as the file holds
// them (8-bit unsigned or 16-bit signed little-endian samples, channels
// interleaved).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::host {

struct SoundClip {
    std::string path; // Linux path it was read from
    unsigned rate = 0;
    unsigned channels = 0;
    unsigned bitsPerSample = 0;
    std::vector<uint8_t> samples;

    unsigned BytesPerFrame() const { return channels * bitsPerSample / 8; }
    uint64_t Frames() const { return BytesPerFrame() ? samples.size() / BytesPerFrame() : 0; }
    // Playing time in milliseconds, rounded up.
    uint64_t DurationMs() const { return rate ? (Frames() * 1000 + rate - 1) / rate : 0; }
};

} // namespace platform::host
