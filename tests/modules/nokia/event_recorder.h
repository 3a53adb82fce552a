// An object that records every event it receives, with the platform time and
// the thread it came on, and lets a test wait for the one it expects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Mox_Base.h"

struct RecordedEvent {
    long code;
    // The data as the contract carries it: the integer of events 7, 8 and 9,
    // the text of the others that have one, empty for none.
    std::string value;
    Mox_Base* sender;
    DWORD tick;
    DWORD thread;
};

class EventRecorder : public Mox_Base {
public:
    explicit EventRecorder(Mox_Base* parent = nullptr);

    void Event(long code, void* data, Mox_Base* sender) override;

    std::vector<RecordedEvent> Events() const;
    std::vector<long> Codes() const;
    // "code" or "code:value" for each event, in order.
    std::vector<std::string> Trace() const;
    void Clear();

    // Waits until `done` holds for the events recorded so far; false after
    // `timeout` of real time (a safety net only; tests assert on ticks).
    // `done` runs under the recorder's lock: it must not call the recorder.
    bool WaitUntil(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Waits for the `count`-th event with this code (1 = the first).
    bool WaitFor(long code, size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<RecordedEvent> m_events;
};

bool CarriesNumber(long code);
bool CarriesText(long code);
