#include "desktop/bus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform::desktop {
namespace {

uint64_t NowUsec() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

} // namespace

void Debug(const std::string& line) {
    const char* debug = std::getenv("VANTOR_DEBUG");
    if (!debug || !*debug)
        return;
    std::fprintf(stderr, "vantor: desktop: %s\n", line.c_str());
    std::fflush(stderr);
}

Bus& Bus::Instance() {
    static auto* bus = new Bus; // its thread serves until the process ends
    return *bus;
}

void Bus::Post(Task task) {
    std::lock_guard guard(lock_);
    if (gone_)
        return;
    tasks_.push_back(std::move(task));
    Start();
    if (wake_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
    }
}

// A setup that comes once the thread runs is queued as a task: tasks run
// only after the connection stands.
void Bus::OnConnect(Task setup) {
    {
        std::lock_guard guard(lock_);
        if (!started_) {
            setups_.push_back(std::move(setup));
            return;
        }
    }
    Post(std::move(setup));
}

void Bus::OnGone(std::function<void()> gone) {
    std::lock_guard guard(lock_);
    gones_.push_back(std::move(gone));
}

// Called with the lock held.
void Bus::Start() {
    if (started_)
        return;
    started_ = true;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread([this] { Run(); }).detach();
}

bool Bus::Connect() {
    int result = sd_bus_open_user(&bus_);
    if (result < 0) {
        Debug(std::string("no session bus (") + std::strerror(-result) + "): the shell alone");
        bus_ = nullptr;
        return false;
    }
    std::vector<Task> setups;
    {
        std::lock_guard guard(lock_);
        setups = setups_;
    }
    for (Task& setup : setups)
        setup(bus_);
    return true;
}

// What came from the bus before the tasks: a task then sees the peers as
// they were when it was queued (a server that left has left). False once
// the connection is lost.
bool Bus::RunTasks() {
    if (!Process())
        return false;
    std::deque<Task> tasks;
    {
        std::lock_guard guard(lock_);
        tasks.swap(tasks_);
    }
    for (Task& task : tasks)
        task(bus_);
    const uint64_t now = NowUsec();
    while (!later_.empty() && later_.begin()->first <= now) {
        Task task = std::move(later_.begin()->second);
        later_.erase(later_.begin());
        task(bus_);
    }
    return Process();
}

bool PeerNotReady(sd_bus_message* reply) {
    for (const char* name :
         {"org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.UnknownObject",
          "org.freedesktop.DBus.Error.UnknownInterface"})
        if (sd_bus_message_is_method_error(reply, name))
            return true;
    return false;
}

void Bus::RunLater(int ms, Task task) {
    later_.emplace(NowUsec() + uint64_t(ms) * 1000, std::move(task));
}

bool Bus::Process() {
    int result;
    while ((result = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (result < 0) {
        Debug(std::string("session bus lost (") + std::strerror(-result) + ")");
        return false;
    }
    return true;
}

bool Bus::Wait() {
    uint64_t until = 0;
    int timeout = -1;
    if (sd_bus_get_timeout(bus_, &until) < 0)
        until = UINT64_MAX;
    if (!later_.empty())
        until = std::min(until, later_.begin()->first);
    if (until != UINT64_MAX) {
        uint64_t now = NowUsec();
        timeout = until > now ? int((until - now + 999) / 1000) : 0;
    }
    pollfd fds[2] = {{sd_bus_get_fd(bus_), short(sd_bus_get_events(bus_)), 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR)
        return false;
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = read(wake_, &count, sizeof count);
    return true;
}

void Bus::Run() {
    bool connected = Connect();
    while (connected && RunTasks() && Wait()) {
    }
    if (bus_)
        bus_ = sd_bus_flush_close_unref(bus_);
    std::vector<std::function<void()>> gones;
    {
        std::lock_guard guard(lock_);
        gone_ = true;
        gones = gones_;
    }
    for (auto& gone : gones)
        gone();
    std::lock_guard guard(lock_);
    tasks_.clear();
}

} // namespace platform::desktop
