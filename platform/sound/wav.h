// The RIFF wave reader: PCM only, 8 or 16 bits, one or two channels. Every
// length in the file is checked against what is really there, so a bad or
// cut-off file is refused instead of read past its end.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/sound_clip.h"

namespace platform::sound {

enum class WavResult { Ok, Missing, Bad };

// Decodes a whole wave file image into `clip` (its path left alone).
WavResult DecodeWav(std::span<const uint8_t> bytes, host::SoundClip& clip);
// Reads and decodes the file at `path` (Linux form).
WavResult ReadWavFile(const std::string& path, host::SoundClip& clip);

} // namespace platform::sound
