#include "Mox_Device.h"

#include <cstring>

#include <platform/kernel.h>

Mox_Device::Mox_Device(Mox_Base* parent)
    : Mox_Driver(parent), m_pCommands(nullptr), m_hReplyEvent(nullptr), m_lCommand(0), m_lSignal(0),
      m_lBatteryStatus(0), m_lBatteryLevel(0), m_lReserved1(0), m_lReserved2(0) {
    SetIdentity("Device", "4.0.3.2-0", MOX_KIND_DEVICE);
}

long Mox_Device::cmd(long code, void* data) {
    switch (code) {
    case MOX_DEVICE_OPEN:
        return OpenReplyEvent();
    case MOX_DEVICE_CLOSE:
        CloseReplyEvent();
        return 1;
    default:
        Mox_Driver::cmd(code, data);
        return 0;
    }
}

void Mox_Device::ClearStatus() {
    m_lCommand = 0;
    m_lSignal = 0;
    m_lBatteryStatus = 0;
    m_lBatteryLevel = 0;
    m_lReserved1 = 0;
    m_lReserved2 = 0;
}

// Signalled from the start: no reply is pending yet. An event left over from
// an earlier cycle that was never closed is closed rather than leaked.
long Mox_Device::OpenReplyEvent() {
    ClearStatus();
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE previous = m_hReplyEvent.exchange(event);
    if (previous)
        CloseHandle(previous);
    return event ? 1 : 0;
}

void Mox_Device::CloseReplyEvent() {
    ClearStatus();
    HANDLE event = m_hReplyEvent.exchange(nullptr);
    if (event)
        CloseHandle(event);
}

// Another thread may close the event (cmd 2) while this one waits on it; the
// stale handle then makes the wait and the reset fail at once, which is
// harmless here since neither outcome is examined.
long Mox_Device::DeviceTX(long command, long timeout) {
    if (timeout != 0)
        WaitForReply(timeout, true);
    long written = SendCommand(command);
    // A command that could not be sent gets no reply: waiting for one would
    // only report a lost link a full time-out later.
    if (timeout != 0 && written > 0)
        WaitForReply(timeout, false);
    return written;
}

void Mox_Device::WaitForReply(long timeout, bool thenReset) {
    HANDLE event = m_hReplyEvent.load();
    if (!event)
        return;
    WaitForSingleObject(event, static_cast<DWORD>(timeout));
    if (thenReset)
        ResetEvent(event);
}

long Mox_Device::SendCommand(long command) {
    Mox_Driver* peer = m_pPeer.load();
    if (!peer || !m_pCommands || command < 0)
        return 0;
    const char* text = m_pCommands[command];
    if (!text)
        return 0;
    m_lCommand = command;
    return peer->Write(text, static_cast<long>(std::strlen(text)));
}
