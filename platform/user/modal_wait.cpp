/*
 * Alternates between serving sent messages, testing the caller's condition and sleeping, until the
 * condition holds or the deadline passes.
 */
#include "user/modal_wait.h"

#include "kernel/internal.h"

namespace platform::user {

bool WaitServingSent(const std::function<bool()>& done, DWORD timeoutMs) {
    const uint64_t end = timeoutMs == INFINITE ? UINT64_MAX : NowMs() + timeoutMs;
    for (;;) {
        ServeSentMessages();
        // Tested before the clock, so a condition met right at the deadline still counts.
        if (done())
            return true;
        uint64_t now = NowMs();
        if (now >= end)
            return false;
        DWORD left = end == UINT64_MAX ? INFINITE : static_cast<DWORD>(end - now);
        WaitAny(nullptr, 0, nullptr, 0, left, true);
    }
}

} // namespace platform::user
