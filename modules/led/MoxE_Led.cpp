#include "MoxE_Led.h"

#include <platform/kernel.h>
#include <platform/led.h>

#include "Mox_Module.h"

namespace {

constexpr LONG kTotalCycle = 500000;
constexpr LONG kOnTime = 100000;
constexpr LONG kOffTime = 400000;
constexpr INT kMetaCycles = 10;

MoxE_Led* g_pLed = nullptr;

DWORD WINAPI OffTimerEntry(LPVOID parameter) {
    return g_pLed ? g_pLed->ThreadProc(parameter) : 0;
}

} // namespace

MoxE_Led::MoxE_Led(Mox_Base* parent)
    : Mox_Device(parent), m_lLastSignal(0), m_dwThreadId(0), m_hThread(nullptr) {
    SetIdentity("eLed", "4.0.1.1-0", MOX_KIND_DEVICE);
}

void MoxE_Led::Event(long code, void* data, Mox_Base*) {
    if (code != MOX_EVENT_SIGNAL)
        return;
    m_lLastSignal = reinterpret_cast<long>(data);
    if (m_lLastSignal > 0)
        LedFlash(0);
}

bool MoxE_Led::TimerRunning() {
    DWORD code = 0;
    return GetExitCodeThread(m_hThread, &code) && code == STILL_ACTIVE;
}

// One timer at a time: a flash while one runs keeps the LED on and lets the
// running timer switch it off.
void MoxE_Led::LedFlash(long) {
    for (;;) {
        LedSetup(LED_ON, 0);
        if (!m_hThread) {
            DWORD id = 0;
            HANDLE thread = CreateThread(nullptr, 0, OffTimerEntry,
                                         reinterpret_cast<LPVOID>(uintptr_t(kFlashMs)), 0, &id);
            m_dwThreadId = thread ? id : 0;
            m_hThread = thread;
            return;
        }
        if (TimerRunning())
            return;
        CloseHandle(m_hThread.exchange(nullptr));
    }
}

DWORD MoxE_Led::ThreadProc(void* parameter) {
    Sleep(DWORD(reinterpret_cast<uintptr_t>(parameter)));
    LedSetup(LED_OFF, 0);
    return 0;
}

void MoxE_Led::LedSetup(long state, long led) {
    NLED_SETTINGS_INFO settings{};
    settings.LedNum = UINT(led);
    settings.OffOnBlink = INT(state);
    settings.TotalCycleTime = kTotalCycle;
    settings.OnTime = kOnTime;
    settings.OffTime = kOffTime;
    settings.MetaCycleOn = kMetaCycles;
    settings.MetaCycleOff = kMetaCycles;
    NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings);
}

MOX_PLUGIN(MoxE_Led, g_pLed)
