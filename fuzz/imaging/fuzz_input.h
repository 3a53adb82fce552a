// The fuzzer's bytes handed to a decoder through its read callback, at most
// `chunk` bytes a call.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/types.h"

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    unsigned long chunk = ULONG_MAX;
};

// The read callback; `param` is the FuzzInput.
inline unsigned long ReadFuzzInput(LPSTR buffer, unsigned long size, LPARAM param) {
    auto& in = *reinterpret_cast<FuzzInput*>(param);
    size_t count = std::min<size_t>({size, in.chunk, in.size - in.position});
    std::memcpy(buffer, in.data + in.position, count);
    in.position += count;
    return count;
}
