// The headless host: the screen stays in memory, input comes from tests.
#include "host/backend.h"

namespace platform::host {
namespace {

bool StartHeadless() {
    return true;
}
void StopHeadless() {
}

} // namespace

const Backend kHeadlessBackend = {
    .name = "headless",
    .start = StartHeadless,
    .stop = StopHeadless,
    .present = nullptr,
    .flush = nullptr,
    .saveShown = nullptr,
    .playSound = nullptr,
};

} // namespace platform::host
