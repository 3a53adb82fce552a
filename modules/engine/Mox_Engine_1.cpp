#include "Mox_Engine_1.h"

#include <platform/kernel.h>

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
    : Mox_Engine(parent), m_worker([this](long code) { RunOnWorker(code); }) {
    g_pEngine = this;
}

long Mox_Engine_1::cmd(long code, void* data) {
    if (Mox_MessageJobs::Handles(code))
        return m_messageJobs.Take(code, data, ePhone.load(),
                                  [this](long job) { return m_worker.Hand(job); });
    if (code != MOX_CMD_ANSWER && code != MOX_CMD_HANGUP)
        return Mox_Engine::cmd(code, data);
    if (ePhone.load())
        m_worker.Hand(code);
    return 0;
}

void Mox_Engine_1::RunOnWorker(long code) {
    if (Mox_MessageJobs::Handles(code))
        m_messageJobs.Run(code, ePhone.load());
    else
        Mox_Engine::cmd(code, nullptr);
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
