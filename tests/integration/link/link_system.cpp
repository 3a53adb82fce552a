/*
 * Builds one phone link for the process, drives it through the registry and turns what it reports
 * into text that tests can compare. Get constructs the system on first use and loads the
 * libraries; Start and Stop can then run many times on the same objects. Message boxes are closed
 * from a thread of their own, so the test thread can go on waiting for events.
 */
#include "link_system.h"

#include <chrono>
#include <stdexcept>

#include "Mox_Engine.h"

LinkSystem& LinkSystem::Get() {
    static LinkSystem* system = new LinkSystem; // lives until the process ends
    return *system;
}

LinkSystem::LinkSystem() {
    recorder.cmd(3, nullptr);
    transport = Load("libMoxE_Irda");
    phone = Load("libMoxP_Nokia");
    engine = Load("libMoxEngine");
}

// The application folder in handheld form, as the launcher's module list
// names the libraries beside it.
Mox_Base* LinkSystem::Load(const char* library) {
    std::string path;
    for (char c : std::string(VANTOR_APP_DIR) + "/" + library)
        path += c == '/' ? '\\' : c;
    Mox_Base* object = loader.LoadModule(path.c_str(), nullptr, Mox_Loader::ModeCreateAndRegister);
    // Throwing here leaves the static in Get uninitialised, so a later Get tries the whole
    // construction again.
    if (!object)
        throw std::runtime_error(std::string("cannot load ") + library);
    return object;
}

void LinkSystem::Start() {
    engine->Setup(MOX_SETUP_TRANSPORT, transport);
    engine->Setup(MOX_SETUP_PHONE, phone);
    transport->cmd(1, nullptr);
    land.cmd(MOX_CMD_START, nullptr);
}

void LinkSystem::Stop() {
    land.cmd(MOX_CMD_STOP, nullptr);
}

BoxDismisser::BoxDismisser() {
    m_thread = std::thread([this] {
        while (!m_bStop) {
            // The 100 ms limit brings the loop back to the stop flag, which lets the destructor's
            // join return.
            if (!platform::test::WaitForMessageBox(100))
                continue;
            for (const platform::test::MessageBoxInfo& box : platform::test::MessageBoxes()) {
                {
                    // Recorded before it is dismissed, so a box that has gone is already in Seen.
                    std::lock_guard guard(m_lock);
                    m_seen.push_back(box);
                }
                platform::test::DismissMessageBox(box.id);
            }
        }
    });
}

BoxDismisser::~BoxDismisser() {
    m_bStop = true;
    m_thread.join();
}

std::vector<platform::test::MessageBoxInfo> BoxDismisser::Seen() const {
    std::lock_guard guard(m_lock);
    return m_seen;
}

std::vector<std::string> CycleTrace(const std::vector<RecordedEvent>& events) {
    std::vector<std::string> trace;
    for (const RecordedEvent& event : events) {
        if (event.code == MOX_EVENT_REGISTRATION)
            continue;
        // A code with a value becomes "7:100", one without becomes just "3".
        trace.push_back(CarriesNumber(event.code) || CarriesText(event.code)
                            ? std::to_string(event.code) + ":" + event.value
                            : std::to_string(event.code));
    }
    return trace;
}
