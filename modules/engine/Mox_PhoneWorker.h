// Runs the phone's answer and hang-up on a thread of its own, one after the
// other in the order asked, so that the thread asking (the launcher's, which
// paints every window and takes every tap) never waits for the phone. The
// thread lives while there is something to run.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include <platform/types.h>

class Mox_PhoneWorker {
public:
    // `run` carries out one command code, on the worker's thread.
    explicit Mox_PhoneWorker(std::function<void(long)> run);
    ~Mox_PhoneWorker();
    Mox_PhoneWorker(const Mox_PhoneWorker&) = delete;
    Mox_PhoneWorker& operator=(const Mox_PhoneWorker&) = delete;

    // Queues the command and returns at once. Commands beyond a few waiting
    // are dropped (false): taps faster than the phone answers mean nothing more.
    bool Hand(long code);

    DWORD ThreadProc();

    static constexpr size_t MaxWaiting = 4;

private:
    bool Next(long& code);

    std::function<void(long)> m_run;
    std::mutex m_lock;
    std::deque<long> m_waiting;
    bool m_bRunning = false;
    HANDLE m_hThread = nullptr;
};
