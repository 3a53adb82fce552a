// The kernel's record of one thread: its identifier, its stop request and
// its wake-up descriptor. Every thread gets one, CreateThread's threads when
// they are created, every other thread (the main thread included) when it
// first asks for it.
#pragma once

#include <atomic>
#include <memory>

#include "kernel/internal.h"

namespace platform {

class ThreadControl {
public:
    explicit ThreadControl(DWORD id);
    ~ThreadControl();
    ThreadControl(const ThreadControl&) = delete;
    ThreadControl& operator=(const ThreadControl&) = delete;

    DWORD Id() const { return id_; }

    // The eventfd that every wait of this thread polls; Signal makes it
    // readable, Drain empties it again.
    int WakeFd() const { return wakeFd_; }
    void Signal();
    void Drain();

    // Asks the thread to stop with `exitCode`; the first request wins.
    void RequestStop(DWORD exitCode);
    bool StopRequested() const { return stopRequested_.load(std::memory_order_acquire); }
    DWORD StopCode() const { return stopCode_.load(std::memory_order_acquire); }

    // A WakeThread that no wait has taken yet.
    void PostWake();
    bool TakeWake();

private:
    const DWORD id_;
    const int wakeFd_;
    std::atomic<bool> stopClaimed_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<DWORD> stopCode_{0};
    std::atomic<bool> wakePending_{false};
};

// A record for a thread that CreateThread is about to start; it can be woken
// and asked to stop before it runs.
std::shared_ptr<ThreadControl> NewThreadControl();
// Makes `control` the calling thread's record (the entry of a CreateThread thread).
void BindCurrentThread(std::shared_ptr<ThreadControl> control);
// Forgets the record of a thread that has ended, so WakeThread no longer finds it.
void ReleaseThreadControl(DWORD id);
// The calling thread's record, made on first use.
ThreadControl& CurrentThread();
// The calling thread's record, or null while it has none (and so cannot
// have been asked to stop). For the calls that must not block or allocate.
extern constinit thread_local ThreadControl* t_currentThread
    __attribute__((tls_model("initial-exec"), visibility("hidden")));
inline ThreadControl* CurrentThreadIfAny() {
    return t_currentThread;
}
// Signals every thread's wake-up descriptor, so that waits recompute their
// real time-out after the clock changed speed.
void SignalAllThreads();

} // namespace platform
