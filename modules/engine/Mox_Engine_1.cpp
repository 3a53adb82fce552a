#include "Mox_Engine_1.h"

#include <string>

#include <platform/kernel.h>

#include "Mox_DialNumber.h"
#include "Mox_Module.h"

namespace {

Mox_Engine_1* g_pEngine = nullptr;

DWORD WINAPI EngineThreadEntry(LPVOID parameter) {
    return g_pEngine ? DWORD(g_pEngine->ThreadProc(parameter)) : 0;
}

bool IsRunning(HANDLE thread) {
    DWORD code = 0;
    return thread && GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
}

} // namespace

// The module's one object: the thread's entry function finds it here.
Mox_Engine_1::Mox_Engine_1(Mox_Base* parent)
    : Mox_Engine(parent), m_worker([this](long code) { RunOnWorker(code); }),
      m_messageWorker([](long) {}) {
    g_pEngine = this;
}

long Mox_Engine_1::cmd(long code, void* data) {
    if (code == MOX_CMD_DIAL)
        return Dial(static_cast<const WCHAR*>(data));
    if (Mox_MessageJobs::Handles(code))
        return TakeMessageJob(code, data);
    if (code != MOX_CMD_ANSWER && code != MOX_CMD_HANGUP)
        return Mox_Engine::cmd(code, data);
    if (ePhone.load())
        m_worker.Hand(code);
    return 0;
}

// Only the number as Mox_DialNumber gives it travels on: what the caller
// wrote is never sent.
long Mox_Engine_1::Dial(const WCHAR* text) {
    std::string number;
    if (!text || !Mox_DialNumber::Parse(text, number))
        return 0;
    if (!ePhone.load() || !PhoneConnected())
        return -1;
    bool queued = m_worker.HandJob([number] {
        if (Mox_Phone* phone = ePhone.load())
            phone->Dial(number.c_str());
    });
    return queued ? 1 : -1;
}

void Mox_Engine_1::RunOnWorker(long code) {
    Mox_Engine::cmd(code, nullptr);
}

long Mox_Engine_1::TakeMessageJob(long code, void* data) {
    return Mox_MessageJobs::Take(
        code, data, ePhone.load(), [] { return ePhone.load(); },
        [this](Mox_MessageJobs::Job job) { return m_messageWorker.HandJob(std::move(job)); });
}

// The system never starts a second thread while one runs; should it ask,
// the running one goes on alone.
void Mox_Engine_1::StartThread() {
    if (IsRunning(m_hThread.load()))
        return;
    if (HANDLE finished = m_hThread.exchange(nullptr))
        CloseHandle(finished);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, EngineThreadEntry, nullptr, 0, &id);
    m_dwThreadId = thread ? id : 0;
    m_hThread = thread;
}

MOX_PLUGIN(Mox_Engine_1, g_pEngine)
