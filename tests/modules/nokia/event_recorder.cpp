#include "event_recorder.h"

#include <algorithm>

#include <platform/kernel.h>

#include "Mox_Codes.h"

bool CarriesNumber(long code) {
    return code == 7 || code == 8 || code == 9;
}

bool CarriesText(long code) {
    switch (code) {
    case 6:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case MOX_EVENT_OUTGOING_CALL:
    case MOX_EVENT_DIALLED:
    case 12345:
        return true;
    default:
        return false;
    }
}

EventRecorder::EventRecorder(Mox_Base* parent) : Mox_Base(parent) {
    SetIdentity("Recorder", "1.0", MOX_KIND_FRAMEWORK);
}

void EventRecorder::Event(long code, void* data, Mox_Base* sender) {
    RecordedEvent event{code, {}, sender, GetTickCount(), GetCurrentThreadId()};
    if (CarriesNumber(code))
        event.value = std::to_string(reinterpret_cast<long>(data));
    else if (CarriesText(code) && data)
        event.value = static_cast<const char*>(data);
    {
        std::lock_guard guard(m_lock);
        m_events.push_back(event);
    }
    m_changed.notify_all();
}

std::vector<RecordedEvent> EventRecorder::Events() const {
    std::lock_guard guard(m_lock);
    return m_events;
}

std::vector<long> EventRecorder::Codes() const {
    std::vector<long> codes;
    for (const RecordedEvent& event : Events())
        codes.push_back(event.code);
    return codes;
}

std::vector<std::string> EventRecorder::Trace() const {
    std::vector<std::string> trace;
    for (const RecordedEvent& event : Events())
        trace.push_back(CarriesNumber(event.code) || CarriesText(event.code)
                            ? std::to_string(event.code) + ":" + event.value
                            : std::to_string(event.code));
    return trace;
}

void EventRecorder::Clear() {
    std::lock_guard guard(m_lock);
    m_events.clear();
}

bool EventRecorder::WaitUntil(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                              std::chrono::milliseconds timeout) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return done(m_events); });
}

bool EventRecorder::WaitFor(long code, size_t count, std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&](const std::vector<RecordedEvent>& events) {
            return size_t(std::count_if(events.begin(), events.end(), [&](const RecordedEvent& e) {
                       return e.code == code;
                   })) >= count;
        },
        timeout);
}
