// The phone link as the launcher builds it: a real registry with a recording
// object first, and the transport, the Nokia driver and the engine loaded
// from the application folder. One system serves a whole test program, as
// one serves a whole run of the launcher: nothing is unloaded.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <platform/test/user.h>

#include "Mox_Land.h"
#include "Mox_Loader.h"
#include "event_recorder.h"

class LinkSystem {
public:
    static LinkSystem& Get();

    // "Start" in the tray menu: the engine gets transport and phone, the
    // transport its socket, and the registry starts the engine.
    void Start();
    // "Stop": the registry stops the engine.
    void Stop();

    Mox_Land land;
    EventRecorder recorder{&land};
    Mox_Loader loader{&land};
    Mox_Base* transport = nullptr;
    Mox_Base* phone = nullptr;
    Mox_Base* engine = nullptr;

private:
    LinkSystem();
    Mox_Base* Load(const char* library);
};

// Plays the user who taps OK on every message box, and remembers them.
class BoxDismisser {
public:
    BoxDismisser();
    ~BoxDismisser();
    std::vector<platform::test::MessageBoxInfo> Seen() const;

private:
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_lock;
    std::vector<platform::test::MessageBoxInfo> m_seen;
    std::thread m_thread;
};

// The events that tell the cycle: every code but the unsolicited
// registration reports, which a phone may send at any time.
std::vector<std::string> CycleTrace(const std::vector<RecordedEvent>& events);
