// Holds the receive-buffer lock of the Nokia driver for one scope. The lock
// is an auto-reset event: a successful wait takes it, SetEvent gives it
// back, so two threads can never both hold it. Being an object, the guard
// gives the lock back when a stopped thread unwinds through it.
#pragma once

#include <platform/types.h>

class NokiaRxGuard {
public:
    NokiaRxGuard(HANDLE lock, DWORD timeout);
    ~NokiaRxGuard();
    NokiaRxGuard(const NokiaRxGuard&) = delete;
    NokiaRxGuard& operator=(const NokiaRxGuard&) = delete;

    bool Held() const { return m_bHeld; }

private:
    HANDLE m_hLock;
    bool m_bHeld;
};
