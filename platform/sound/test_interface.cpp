// The sound test interface: the record of the headless host.
#include "host/backend.h"
#include "platform/test/sound.h"

namespace platform::test {

std::vector<PlayedSound> PlayedSounds() {
    return host::RecordedSounds();
}

void ClearPlayedSounds() {
    host::ClearRecordedSounds();
}

} // namespace platform::test
