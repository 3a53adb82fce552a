// PlaySoundW: reads the wave file on the calling thread and hands the clip
// to the host, which plays it while the caller goes on.
#include "platform/sound.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "host/backend.h"
#include "kernel/internal.h"
#include "sound/wav.h"

namespace platform::sound {
namespace {

constexpr DWORD kUnsupported = SND_MEMORY | SND_LOOP | SND_ALIAS | SND_RESOURCE;
// How often a synchronous play looks whether its sound has ended.
constexpr DWORD kSyncPollMs = 10;

bool Start(const host::SoundClip& clip, bool interrupt) {
    const host::Backend& backend = host::CurrentBackend();
    return backend.playSound ? backend.playSound(clip, interrupt)
                             : host::RecordSound(clip, interrupt);
}

bool Playing() {
    const host::Backend& backend = host::CurrentBackend();
    return backend.soundPlaying ? backend.soundPlaying() : host::RecordedSoundPlaying();
}

void Stop() {
    const host::Backend& backend = host::CurrentBackend();
    if (backend.stopSound)
        backend.stopSound();
    else
        host::StopRecordedSound();
}

// A file that cannot be played is the theme maker's to mend: say why, once
// for each file however often it is asked for.
void SayRefused(const std::string& path, const std::string& why) {
    const char* debug = std::getenv("VANTOR_DEBUG");
    if (!debug || !*debug)
        return;
    static std::mutex lock;
    static auto* said = new std::set<std::string>;
    std::lock_guard guard(lock);
    if (said->insert(path).second)
        std::fprintf(stderr, "vantor: sound %s not played: %s\n", path.c_str(), why.c_str());
}

void WaitUntilQuiet() {
    while (Playing())
        Sleep(kSyncPollMs);
}

} // namespace
} // namespace platform::sound

namespace platform::test {

bool SoundPlaying() {
    return sound::Playing();
}

} // namespace platform::test

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
    if (!sound) {
        platform::sound::Stop();
        return TRUE;
    }
    if (flags & platform::sound::kUnsupported) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    platform::host::SoundClip clip;
    clip.path = platform::ToLinuxPath(sound);
    std::string why;
    switch (platform::sound::ReadWavFile(clip.path, clip, &why)) {
    case platform::sound::WavResult::Missing:
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    case platform::sound::WavResult::Bad:
        platform::sound::SayRefused(clip.path, why);
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    case platform::sound::WavResult::Ok:
        break;
    }
    bool interrupt = !(flags & (SND_NOWAIT | SND_NOSTOP));
    if (!platform::sound::Start(clip, interrupt))
        return FALSE; // another sound plays
    if (!(flags & SND_ASYNC))
        platform::sound::WaitUntilQuiet();
    return TRUE;
}
