// A driver with a table of numbered command texts, a reply event and a few
// status words; DeviceTX sends one command to the peer and waits for its reply.
#pragma once

#include <atomic>

#include "Mox_Driver.h"

// Commands every link endpoint answers: open and close (a phone connects and
// disconnects, a transport makes a fresh socket), and a transport's search
// for the phone in range.
enum Mox_DeviceCommand : long {
    MOX_DEVICE_OPEN = 1,
    MOX_DEVICE_CLOSE = 2,
    MOX_DEVICE_DISCOVER = 18,
};

class Mox_Device : public Mox_Driver {
public:
    explicit Mox_Device(Mox_Base* parent);
    ~Mox_Device() override;

    long cmd(long code, void* data) override;

    // Sends given up so far because a long exchange held the turn.
    long SkippedSends() const { return m_lSkipped; }

protected:
    virtual long DeviceTX(long command, long timeout);
    // DeviceTX of a text made for this one command (a number dialled), sent
    // and answered as command `command`.
    // `replyTimeout`, when given, is how long its own reply may take.
    long DeviceTXText(long command, const char* text, long timeout, long replyTimeout = 0);
    // A command whose exchange may hold the turn far longer than a reply
    // takes (a message handed to the network): while it does, a sender whose
    // wait for the turn runs out sends nothing, since its command would land
    // inside that exchange.
    virtual bool IsLongExchange(long command) const;

    // Command texts indexed by command number, set by the derived class.
    const char* const* m_pCommands;
    // Manual-reset; signalled while no reply is pending.
    std::atomic<HANDLE> m_hReplyEvent;
    // The status block that cmd 1 and cmd 2 clear together.
    std::atomic<long> m_lCommand;
    std::atomic<long> m_lSignal;
    std::atomic<long> m_lBatteryStatus;
    std::atomic<long> m_lBatteryLevel;
    std::atomic<long> m_lReserved1;
    std::atomic<long> m_lReserved2;

private:
    void ClearStatus();
    long OpenReplyEvent();
    void CloseReplyEvent();
    void WaitForReply(long timeout);
    bool TakeTurn(long timeout);
    long SendText(long command, const char* text);

    // Auto-reset; signalled while no sender is between its wait for the
    // previous reply and its own command going out.
    HANDLE m_hSendTurn;
    std::atomic<bool> m_bLongExchange;
    std::atomic<long> m_lSkipped;
};
