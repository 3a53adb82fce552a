#include "NokiaRxGuard.h"

#include <platform/kernel.h>

NokiaRxGuard::NokiaRxGuard(HANDLE lock, DWORD timeout)
    : m_hLock(lock), m_bHeld(lock && WaitForSingleObject(lock, timeout) == WAIT_OBJECT_0) {
}

NokiaRxGuard::~NokiaRxGuard() {
    if (m_bHeld)
        SetEvent(m_hLock);
}
