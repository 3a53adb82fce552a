// Collects what the host hands to its input sink, for tests to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "host/host.h"

class HostEvents {
public:
    HostEvents() { platform::host::SetInputSink(&HostEvents::Sink, this); }
    ~HostEvents() { platform::host::SetInputSink(nullptr, nullptr); }

    // Waits (real time; the host thread is not on the platform clock) until
    // `count` events arrived; returns what arrived.
    std::vector<platform::host::InputEvent> WaitFor(size_t count) {
        std::unique_lock lock(m_mutex);
        m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return m_events.size() >= count; });
        return m_events;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    static void Sink(const platform::host::InputEvent& event, void* context) {
        auto* self = static_cast<HostEvents*>(context);
        std::lock_guard lock(self->m_mutex);
        self->m_events.push_back(event);
        self->m_arrived.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<platform::host::InputEvent> m_events;
};
