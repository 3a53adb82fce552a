// The end signals are blocked in every thread and read from a signalfd by a
// thread of their own, which posts the close, where everything the program
// does to end may run. No handler runs asynchronously, so no thread can hold
// a signal back: a handler may be deferred until its thread makes its next
// call, which for an idle thread is never (the thread sanitizer defers them).
#include "start/signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/user.h"
#include "user/state.h"

namespace platform::start {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : kEndSignals)
        sigaddset(&set, number);
    return set;
}

// Handles grow with every window made, so the smallest is the oldest.
HWND OldestTopLevel(DWORD thread) {
    user::State& state = user::Shared();
    std::lock_guard guard(state.lock);
    for (const auto& [handle, window] : state.windows) {
        if (window->TopLevel() && !window->destroying && window->thread == thread)
            return window->handle;
    }
    return nullptr;
}

// The signal's own default action, now: it is unblocked, and still pending
// when it is raised again, so it ends the program before raise returns.
void EndByDefault(int number) {
    signal(number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    raise(number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}

void Watch(int fd, DWORD mainThread) {
    bool ending = false;
    for (;;) {
        signalfd_siginfo info{};
        ssize_t got = read(fd, &info, sizeof info);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != ssize_t(sizeof info))
            return;
        int number = int(info.ssi_signo);
        if (ending) { // asked again while ending: end now
            EndByDefault(number);
            continue;
        }
        ending = true;
        HWND window = OldestTopLevel(mainThread);
        if (!window || !PostMessageW(window, WM_CLOSE, 0, 0))
            EndByDefault(number);
    }
}

} // namespace

void WatchEndSignals(DWORD mainThread) {
    sigset_t set = EndSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return; // the signals keep their default action
    int fd = signalfd(-1, &set, SFD_CLOEXEC);
    if (fd < 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    std::thread(Watch, fd, mainThread).detach();
}

} // namespace platform::start
