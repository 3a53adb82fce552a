// The LED notifier: every positive signal report lights LED 0 for half a
// second, a heartbeat of the phone link.
#pragma once

#include <atomic>

#include <platform/types.h>

#include "Mox_Codes.h"
#include "Mox_Device.h"

class MoxE_Led : public Mox_Device {
public:
    static constexpr DWORD kFlashMs = 500;

    explicit MoxE_Led(Mox_Base* parent);

    void Event(long code, void* data, Mox_Base* sender) override;
    DWORD ThreadProc(void* parameter);

protected:
    void LedFlash(long);
    void LedSetup(long state, long led);

    std::atomic<long> m_lLastSignal;
    std::atomic<DWORD> m_dwThreadId;
    std::atomic<HANDLE> m_hThread;

private:
    bool TimerRunning();
};
