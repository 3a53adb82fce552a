// Per-thread records, the table that finds them by identifier, stop
// requests and wake-ups.
#include "kernel/thread_control.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct ThreadTable {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<ThreadControl>> threads;
    DWORD nextId = 1;
};

ThreadTable& Table() {
    static ThreadTable* table = new ThreadTable; // lives until the process ends
    return *table;
}

int NewWakeFd() {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        // Without it no wait could ever be woken: nothing sensible is left to do.
        perror("vantor: eventfd");
        std::abort();
    }
    return fd;
}

// Keeps the calling thread's record and forgets it when the thread exits.
struct CurrentRecord {
    std::shared_ptr<ThreadControl> control;
    ~CurrentRecord();
};

thread_local CurrentRecord t_current;

CurrentRecord::~CurrentRecord() {
    t_currentThread = nullptr;
    if (control)
        ReleaseThreadControl(control->Id());
}

void Bind(std::shared_ptr<ThreadControl> control) {
    t_currentThread = control.get();
    t_current.control = std::move(control);
}

} // namespace

// The same record as t_current's, for the interruption points of calls that
// do not block: a plain pointer needs no guard for its construction.
constinit thread_local ThreadControl* t_currentThread = nullptr;

ThreadControl::ThreadControl(DWORD id) : id_(id), wakeFd_(NewWakeFd()) {
}

ThreadControl::~ThreadControl() {
    close(wakeFd_);
}

void ThreadControl::Signal() {
    uint64_t one = 1;
    // Only EAGAIN (counter at its maximum, so already readable) can fail here.
    while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void ThreadControl::Drain() {
    uint64_t count;
    while (read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void ThreadControl::RequestStop(DWORD exitCode) {
    if (stopClaimed_.exchange(true, std::memory_order_acq_rel))
        return;
    stopCode_.store(exitCode, std::memory_order_release);
    stopRequested_.store(true, std::memory_order_release);
    Signal();
}

void ThreadControl::PostWake() {
    wakePending_.store(true, std::memory_order_release);
    Signal();
}

bool ThreadControl::TakeWake() {
    return wakePending_.exchange(false, std::memory_order_acq_rel);
}

std::shared_ptr<ThreadControl> NewThreadControl() {
    ThreadTable& table = Table();
    std::lock_guard guard(table.lock);
    auto control = std::make_shared<ThreadControl>(table.nextId++);
    table.threads.emplace(control->Id(), control);
    return control;
}

void BindCurrentThread(std::shared_ptr<ThreadControl> control) {
    Bind(std::move(control));
}

void ReleaseThreadControl(DWORD id) {
    std::shared_ptr<ThreadControl> released;
    ThreadTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.threads.find(id);
    if (found == table.threads.end())
        return;
    released = std::move(found->second); // destroyed after the lock is released
    table.threads.erase(found);
}

ThreadControl& CurrentThread() {
    if (!t_currentThread)
        Bind(NewThreadControl());
    return *t_currentThread;
}

void SignalAllThreads() {
    ThreadTable& table = Table();
    std::lock_guard guard(table.lock);
    for (auto& [id, control] : table.threads)
        control->Signal();
}

void InterruptionPoint() {
    if (StopRequested() && std::uncaught_exceptions() == 0)
        throw ThreadStop{};
}

// A thread without a record yet cannot have been asked to stop: a stop
// request needs a CreateThread handle, and those threads bind theirs first.
bool StopRequested() {
    ThreadControl* self = t_currentThread;
    return self && self->StopRequested();
}

void WakeThread(DWORD threadId) {
    std::shared_ptr<ThreadControl> target;
    {
        ThreadTable& table = Table();
        std::lock_guard guard(table.lock);
        auto found = table.threads.find(threadId);
        if (found == table.threads.end())
            return;
        target = found->second;
    }
    target->PostWake();
}

} // namespace platform

DWORD GetCurrentThreadId() {
    return platform::CurrentThread().Id();
}
