// The simulated phones behind "sim" endpoints, one for each name, running on
// the platform clock.
#include <simphone/Phone.h>

#include <map>

#include "irda/internal.h"
#include "kernel/internal.h"

namespace platform::test {

simphone::Clock PlatformClock() {
    simphone::Clock clock;
    clock.now = [] { return platform::NowMs(); };
    clock.realDuration = [](uint64_t ms) { return platform::RealDuration(ms); };
    return clock;
}

simphone::Phone& SimulatedPhone(const std::string& name) {
    static std::mutex lock;
    // Phones live until the process ends, with their serving threads.
    static auto* phones = new std::map<std::string, std::unique_ptr<simphone::Phone>>;
    std::lock_guard guard(lock);
    auto& phone = (*phones)[name];
    if (!phone)
        phone = std::make_unique<simphone::Phone>(PlatformClock());
    return *phone;
}

} // namespace platform::test
