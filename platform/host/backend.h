// The table every host backend fills, in the manner of a video driver
// table: the host core checks arguments once and null-checks the optional
// hooks, so that a backend carries only what it really does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/sound_clip.h"
#include "platform/test/sound.h"
#include "platform/types.h"

namespace platform::host {

struct Backend {
    const char* name;
    // Brings the backend up; false when it cannot run here.
    bool (*start)();
    void (*stop)();
    // Optional: shows the screen area `changed` (already clipped).
    void (*present)(const RECT& changed);
    // Optional: returns once every present asked for before is done.
    void (*flush)();
    // Optional: writes what the backend shows, at its own size, as PNG.
    bool (*saveShown)(const std::string& path);
    // Optional, all three or none: plays `clip` and returns at once. A clip
    // still playing is cut off when `interrupt`; otherwise the new one is
    // skipped (false). Without them the host records sounds as the headless
    // backend does.
    bool (*playSound)(const SoundClip& clip, bool interrupt);
    bool (*soundPlaying)();
    void (*stopSound)();
    // Optional: shows and raises, or hides, the backend's window.
    void (*showWindow)(bool shown);
    // Optional: gives the backend's window the program's icon.
    void (*setIcon)(int width, int height, const std::vector<uint32_t>& argb);
};

extern const Backend kHeadlessBackend;

// The sdl backend's library, beside the platform's, and the function in it
// that returns its table (extern "C").
constexpr char kSdlLibrary[] = "libVantorHostSdl.so";
constexpr char kSdlEntry[] = "VantorSdlBackend";

// The backend in use, started at the first call.
const Backend& CurrentBackend();

// The headless backend's sound "device": it plays nothing and keeps a
// record of each clip with the platform-clock time it would have taken.
// The sdl backend falls back to it when no audio device opens.
bool RecordSound(const SoundClip& clip, bool interrupt);
bool RecordedSoundPlaying();
void StopRecordedSound();
std::vector<test::PlayedSound> RecordedSounds();
void ClearRecordedSounds();

// Converts RGB565 pixels (`srcPitch` pixels a row) to 32-bit pixels of the
// given channel layout, each source pixel repeated `scale` x `scale` times;
// `pitch` is the target's row length in bytes. ScaleScreen does it for the
// area `changed` of the screen, under the screen lock; `target` points at
// the pixel that shows screen (0, 0).
struct PixelLayout {
    int redShift;
    int greenShift;
    int blueShift;
    uint32_t opaque; // the alpha bits to set, 0 when none
};
void ScaleRgb565(const uint16_t* src, int srcPitch, int width, int height, int scale,
                 const PixelLayout& layout, void* target, int pitch);
void ScaleScreen(const RECT& changed, int scale, const PixelLayout& layout, void* target,
                 int pitch);
// Shows the area `changed` of the screen in a picture of `width` x `height`
// pixels at any scale, each picture pixel blending the screen pixels it
// covers by how much of it each covers (at a whole scale: a copy of one).
// `target` points at the picture's top-left pixel; returns the part of the
// picture drawn, in picture pixels.
RECT StretchScreen(const RECT& changed, int width, int height, const PixelLayout& layout,
                   void* target, int pitch);

} // namespace platform::host
