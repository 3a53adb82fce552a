// The registry of the running system: a table of at most 20 objects, lookups
// by name, the connection commands forwarded to the engine, the installation
// folder, and the event bus that delivers every event to every object.
#pragma once

#include "Mox_Base.h"

// Event codes of the whole system. Codes 20 to 24 go straight to the sound
// service and never pass through the registry.
enum Mox_EventCode : long {
    MOX_EVENT_ENGINE_STARTED = 0,
    MOX_EVENT_ENGINE_STOPPED = 1,
    MOX_EVENT_SEARCHING = 2,
    MOX_EVENT_TRANSPORT_CREATING = 3,
    MOX_EVENT_DISCOVERING = 5,
    MOX_EVENT_PHONE_IN_RANGE = 6,
    MOX_EVENT_SIGNAL = 7,
    MOX_EVENT_POWER_SOURCE = 8,
    MOX_EVENT_BATTERY_LEVEL = 9,
    MOX_EVENT_THEME_CHANGED = 10,
    MOX_EVENT_REGISTRATION = 11,
    MOX_EVENT_CALL_STATE = 12,
    MOX_EVENT_CALLER = 13,
    MOX_EVENT_OPERATOR = 14,
    MOX_EVENT_CONNECTED = 15,
    MOX_EVENT_DISCONNECTED = 16,
    MOX_EVENT_STILL_CONNECTED = 17,
    MOX_EVENT_BROADCAST_TEXT = 18,
    MOX_EVENT_TAP = 20,
    MOX_EVENT_TAP_CLOSE = 21,
    MOX_EVENT_TAP_OPEN = 22,
    MOX_EVENT_TAP_LEFT = 23,
    MOX_EVENT_TAP_RIGHT = 24,
    MOX_EVENT_QUERY_REPLY = 12345,
};

class Mox_Land : public Mox_Base {
public:
    static constexpr long MaxObjects = 20;

    Mox_Land();

    void Event(long code, void* data, Mox_Base* sender) override;
    long Init(long code, void* data) override;
    long cmd(long code, void* data) override;

    Mox_Base* FindObject(const char* name);

protected:
    // VantorPath becomes the folder of `file` (a full handheld path), without
    // the trailing backslash; "\" when the file lies in the root.
    void SetVantorPathFromFile(const WCHAR* file);

    long m_lCount;
    Mox_Base* m_pObjects[MaxObjects];

private:
    long Register(Mox_Base* object);
    long ForwardToEngine(long code, void* data, long withoutEngine);
};
