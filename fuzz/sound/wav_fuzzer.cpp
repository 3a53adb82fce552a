// The wave reader must refuse or decode any bytes, never read outside them,
// and a decoded clip holds whole frames of the format it names (at most four
// times the file's bytes: 4-bit ADPCM made 16-bit).
#include <cstdlib>

#include "sound/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::host::SoundClip clip;
    if (platform::sound::DecodeWav({data, size}, clip) != platform::sound::WavResult::Ok)
        return 0;
    if (clip.samples.empty() || clip.samples.size() % clip.BytesPerFrame() != 0 ||
        clip.samples.size() > 4 * size)
        std::abort();
    return 0;
}
