// The session bus, spoken on a thread of its own: every other thread only
// queues work for it, so that nothing the system runs ever waits for the
// bus, a notification server or a panel; the bus thread itself waits for
// no peer either (every call is answered asynchronously). Without a session bus the work is
// dropped, and said once with --debug.
#pragma once

#include <systemd/sd-bus.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop_id.h"

namespace platform::desktop {

class Bus {
public:
    using Task = std::function<void(sd_bus* bus)>;

    static Bus& Instance();

    // Runs `task` on the bus thread, after the tasks queued before it; the
    // thread connects at the first call. Dropped when there is no bus.
    void Post(Task task);
    // Runs `setup` on the bus thread once the connection stands, before any
    // task: the mirrors install their objects and signal matches there.
    void OnConnect(Task setup);
    // Runs `gone` on the bus thread when there is no bus, or once it is lost.
    void OnGone(std::function<void()> gone);
    // From the bus thread only: runs `task` there again `ms` milliseconds
    // from now, for a peer that is not ready yet.
    void RunLater(int ms, Task task);

private:
    Bus() = default;
    void Start();
    void Run();
    bool Connect();
    bool RunTasks();
    bool Process();
    bool Wait();

    std::mutex lock_;
    std::deque<Task> tasks_;
    std::multimap<uint64_t, Task> later_; // by the time due; the bus thread's alone
    std::vector<Task> setups_;
    std::vector<std::function<void()>> gones_;
    bool started_ = false;
    bool gone_ = false; // no bus, or the connection was lost
    int wake_ = -1;
    sd_bus* bus_ = nullptr; // the bus thread's alone
};

// A peer may own its name a moment before its object answers (a mock made
// in a script, a daemon still starting): asked too early, it does not know
// the call. Such a peer is asked again every kPeerReadyPauseMs, up to
// kPeerReadyTries times.
bool PeerNotReady(sd_bus_message* reply);
constexpr int kPeerReadyPauseMs = 100;
constexpr int kPeerReadyTries = 50;

// One line on standard error with --debug.
void Debug(const std::string& line);

} // namespace platform::desktop
