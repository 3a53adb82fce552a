// The headless host: the screen stays in memory, input comes from tests,
// and sounds are recorded instead of played.
#include <algorithm>
#include <mutex>

#include "host/backend.h"
#include "kernel/internal.h"

namespace platform::host {
namespace {

bool StartHeadless() {
    return true;
}
void StopHeadless() {
}

struct SoundRecord {
    std::mutex lock;
    std::vector<test::PlayedSound> played;
};

SoundRecord& Record() {
    static auto* record = new SoundRecord; // sounds may be asked for while the process ends
    return *record;
}

bool PlayingLocked(const SoundRecord& record, uint64_t now) {
    return !record.played.empty() && now < record.played.back().endMs;
}

} // namespace

bool RecordSound(const SoundClip& clip, bool interrupt) {
    SoundRecord& record = Record();
    std::lock_guard guard(record.lock);
    uint64_t now = NowMs();
    if (PlayingLocked(record, now)) {
        if (!interrupt)
            return false;
        record.played.back().endMs = now;
    }
    record.played.push_back(test::PlayedSound{clip.path, clip.rate, clip.channels,
                                              clip.bitsPerSample, clip.Frames(), now,
                                              now + clip.DurationMs()});
    return true;
}

bool RecordedSoundPlaying() {
    SoundRecord& record = Record();
    std::lock_guard guard(record.lock);
    return PlayingLocked(record, NowMs());
}

void StopRecordedSound() {
    SoundRecord& record = Record();
    std::lock_guard guard(record.lock);
    uint64_t now = NowMs();
    if (PlayingLocked(record, now))
        record.played.back().endMs = now;
}

std::vector<test::PlayedSound> RecordedSounds() {
    SoundRecord& record = Record();
    std::lock_guard guard(record.lock);
    return record.played;
}

void ClearRecordedSounds() {
    SoundRecord& record = Record();
    std::lock_guard guard(record.lock);
    record.played.clear();
}

const Backend kHeadlessBackend = {
    .name = "headless",
    .start = StartHeadless,
    .stop = StopHeadless,
    .present = nullptr,
    .flush = nullptr,
    .saveShown = nullptr,
    .playSound = RecordSound,
    .soundPlaying = RecordedSoundPlaying,
    .stopSound = StopRecordedSound,
    .showWindow = nullptr,
    .setIcon = nullptr,
};

} // namespace platform::host
