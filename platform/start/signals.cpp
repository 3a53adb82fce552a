// The signal handler only writes the signal's number into a pipe (one
// async-signal-safe call); a thread of its own reads it and posts the
// close, where everything the program does to end may run.
#include "start/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/user.h"
#include "user/state.h"

namespace platform::start {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_ending = 0;

void OnEndSignal(int number) {
    if (g_ending) { // asked again while ending: end now
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    g_ending = 1;
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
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

void EndByDefault(int number) {
    signal(number, SIG_DFL);
    raise(number);
}

void Watch(DWORD mainThread) {
    for (;;) {
        unsigned char number = 0;
        ssize_t got = read(g_pipe[0], &number, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return;
        HWND window = OldestTopLevel(mainThread);
        if (!window || !PostMessageW(window, WM_CLOSE, 0, 0))
            EndByDefault(number);
    }
}

} // namespace

void WatchEndSignals(DWORD mainThread) {
    if (pipe2(g_pipe, O_CLOEXEC) != 0)
        return; // the signals keep their default action
    std::thread(Watch, mainThread).detach();
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kEndSignals)
        sigaction(number, &action, nullptr);
}

} // namespace platform::start
