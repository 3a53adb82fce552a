#include "Mox_Device.h"

#include <cstring>

#include <platform/kernel.h>

Mox_Device::Mox_Device(Mox_Base* parent)
    : Mox_Driver(parent), m_pCommands(nullptr), m_hReplyEvent(nullptr), m_lCommand(0), m_lSignal(0),
      m_lBatteryStatus(0), m_lBatteryLevel(0), m_lReserved1(0), m_lReserved2(0),
      m_hSendTurn(CreateEventW(nullptr, FALSE, TRUE, nullptr)), m_bLongExchange(false),
      m_lSkipped(0) {
    SetIdentity("Device", "4.0.3.2-0", MOX_KIND_DEVICE);
}

Mox_Device::~Mox_Device() {
    CloseReplyEvent();
    if (m_hSendTurn)
        CloseHandle(m_hSendTurn);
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

namespace {

// Gives the turn back however the sender leaves, a stopped thread unwinding
// too; a long exchange ends with it.
struct TurnHolder {
    HANDLE turn;
    std::atomic<bool>* longExchange;
    ~TurnHolder() {
        if (longExchange)
            *longExchange = false;
        if (turn)
            SetEvent(turn);
    }
};

} // namespace

// Another thread may close the event (cmd 2) while this one waits on it; the
// stale handle then makes the wait and the reset fail at once, which is
// harmless here since neither outcome is examined.
long Mox_Device::DeviceTX(long command, long timeout) {
    const char* text = m_pCommands && command >= 0 ? m_pCommands[command] : nullptr;
    return DeviceTXText(command, text, timeout);
}

long Mox_Device::DeviceTXText(long command, const char* text, long timeout, long replyTimeout) {
    TurnHolder holder{nullptr, nullptr};
    if (timeout != 0 && TakeTurn(timeout)) {
        holder.turn = m_hSendTurn;
        if (IsLongExchange(command)) {
            m_bLongExchange = true;
            holder.longExchange = &m_bLongExchange;
        }
    } else if (timeout != 0 && m_bLongExchange) {
        ++m_lSkipped;
        return 0;
    }
    long written = SendText(command, text);
    // A command that could not be sent gets no reply: waiting for one would
    // only report a lost link a full time-out later.
    if (timeout != 0 && written > 0)
        WaitForReply(replyTimeout ? replyTimeout : timeout);
    return written;
}

void Mox_Device::WaitForReply(long timeout) {
    if (HANDLE event = m_hReplyEvent.load())
        WaitForSingleObject(event, static_cast<DWORD>(timeout));
}

// Several threads send commands (the engine's polls, the ring watch, an
// answer): when a reply ends the wait of more than one, only one of them may
// send before the reply event is reset, or their replies would be read as
// each other's. The reply and the turn are taken together, in one wait; a
// time-out sends without the turn, unless a long exchange holds it.
bool Mox_Device::TakeTurn(long timeout) {
    HANDLE event = m_hReplyEvent.load();
    if (!event)
        return false;
    HANDLE both[2] = {event, m_hSendTurn};
    DWORD result = m_hSendTurn ? WaitForMultipleObjects(2, both, TRUE, DWORD(timeout))
                               : WaitForSingleObject(event, DWORD(timeout));
    ResetEvent(event);
    return m_hSendTurn && result == WAIT_OBJECT_0;
}

bool Mox_Device::IsLongExchange(long) const {
    return false;
}

long Mox_Device::SendText(long command, const char* text) {
    Mox_Driver* peer = m_pPeer.load();
    if (!peer || !text || command < 0)
        return 0;
    m_lCommand = command;
    return peer->Write(text, static_cast<long>(std::strlen(text)));
}
