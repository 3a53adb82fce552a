// The wave reader: PCM of 8 and 16 bits is read here; SDL decodes every
// other file (PCM of 24 and 32 bits, float, µ-law, A-law, IMA and MS ADPCM),
// and what it gives that the hosts do not take as it is becomes 16-bit PCM
// through SDL's conversion. Every length in
// the file is checked against what is really there, so a bad file is
// refused with SDL's reason instead of read past its end.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/sound_clip.h"

namespace platform::sound {

enum class WavResult { Ok, Missing, Bad };

// Decodes a whole wave file image into `clip` (its path left alone). On Bad,
// `why` (when given) says what is wrong with the file.
WavResult DecodeWav(std::span<const uint8_t> bytes, host::SoundClip& clip,
                    std::string* why = nullptr);
// Reads and decodes the file at `path` (Linux form).
WavResult ReadWavFile(const std::string& path, host::SoundClip& clip, std::string* why = nullptr);

} // namespace platform::sound
