// The user's input as the host hands it over: stylus, keys, typed characters.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform::user {

// The latest stylus press, for the tap-and-hold gesture.
struct StylusPress {
    uint64_t sequence = 0; // 0: no press yet
    uint64_t downMs = 0;
    uint64_t upMs = 0;  // 0 while the stylus is down
    bool moved = false; // left the few pixels around where it went down
    POINT down{};
};
StylusPress LatestPress();

} // namespace platform::user
