// The Nokia driver with its inner words opened up for tests.
#pragma once

#include "MoxP_Nokia.h"

// The setters write the words directly, so a test can start from a chosen state without sending
// the driver any bytes. The handle getters lend the driver's own handles: tests wait on them or
// reset them but must not close them.
class NokiaProbe : public MoxP_Nokia {
public:
    using MoxP_Nokia::MoxP_Nokia;

    long State() const { return m_lState; }
    void SetState(long state) { m_lState = state; }
    long Expected() const { return m_lExpected; }
    void SetExpected(long expected) { m_lExpected = expected; }
    long Rings() const { return m_lRings; }
    void SetRings(long rings) { m_lRings = rings; }
    long SignalWord() const { return m_lSignal; }
    long BatteryStatusWord() const { return m_lBatteryStatus; }
    long BatteryLevelWord() const { return m_lBatteryLevel; }
    long CommandWord() const { return m_lCommand; }
    void SetCommandWord(long command) { m_lCommand = command; }
    long RxLength() const { return m_lRxLength; }
    const char* RxBuffer() const { return m_szRxBuffer; }
    // The number indexes the table with no range check, so it must name an entry that exists.
    const char* CommandText(long number) const { return m_pCommands[number]; }

    // The qualified call skips virtual dispatch, so the base class handles code 1 directly and an
    // override further down does not run.
    long OpenReplyEvent() { return Mox_Device::cmd(1, nullptr); }
    HANDLE ReplyEvent() const { return m_hReplyEvent; }
    HANDLE WakeEvent() const { return m_hWake; }
    HANDLE RingWatch() const { return m_hThread; }
    DWORD RingWatchId() const { return m_dwThreadId; }

    bool BoxShowing() const { return m_bBoxShowing; }

    long Routines(long step) { return NokiaRoutines(step); }
};
