#include "Mox_PhoneWorker.h"

#include <utility>

#include <platform/kernel.h>

namespace {

DWORD WINAPI WorkerEntry(LPVOID worker) {
    return static_cast<Mox_PhoneWorker*>(worker)->ThreadProc();
}

} // namespace

Mox_PhoneWorker::Mox_PhoneWorker(std::function<void(long)> run) : m_run(std::move(run)) {
}

Mox_PhoneWorker::~Mox_PhoneWorker() {
    HANDLE thread;
    {
        std::lock_guard guard(m_lock);
        m_waiting.clear();
        thread = std::exchange(m_hThread, nullptr);
    }
    if (thread) {
        TerminateThread(thread, 0);
        CloseHandle(thread);
    }
}

// A thread that has run out of work has said so under the lock; its handle
// is only closed here, when the next one is made.
bool Mox_PhoneWorker::Hand(long code) {
    HANDLE finished = nullptr;
    bool queued;
    {
        std::lock_guard guard(m_lock);
        if (m_waiting.size() >= MaxWaiting)
            return false;
        m_waiting.push_back(code);
        if (m_bRunning)
            return true;
        finished = std::exchange(m_hThread, nullptr);
        m_hThread = CreateThread(nullptr, 0, WorkerEntry, this, 0, nullptr);
        m_bRunning = m_hThread != nullptr;
        if (!m_bRunning)
            m_waiting.clear();
        queued = m_bRunning;
    }
    if (finished)
        CloseHandle(finished);
    return queued;
}

DWORD Mox_PhoneWorker::ThreadProc() {
    for (long code = 0; Next(code);)
        m_run(code);
    return 0;
}

bool Mox_PhoneWorker::Next(long& code) {
    std::lock_guard guard(m_lock);
    if (m_waiting.empty()) {
        m_bRunning = false;
        return false;
    }
    code = m_waiting.front();
    m_waiting.pop_front();
    return true;
}
