// Test interface of sound playback: the sounds the headless host (or an sdl
// host without an audio device) would have played, in the order asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::test {

struct PlayedSound {
    std::string path;  // Linux path of the file
    unsigned rate = 0; // frames a second
    unsigned channels = 0;
    unsigned bitsPerSample = 0;
    uint64_t frames = 0;
    uint64_t startMs = 0; // platform clock
    uint64_t endMs = 0;   // when it has played to its end (or was cut off)
};

std::vector<PlayedSound> PlayedSounds();
void ClearPlayedSounds();

// True while a sound plays, on whichever host runs.
bool SoundPlaying();

} // namespace platform::test
