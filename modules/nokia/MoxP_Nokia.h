// The phone driver for a Nokia GSM phone speaking AT commands: the command
// table, connecting and initialising, the ring watch that notices when an
// incoming call stops ringing, and the receive entry point with the parser
// of the phone's replies and unsolicited results.
#pragma once

#include <atomic>
#include <mutex>

#include "Mox_Codes.h"
#include "Mox_Phone.h"
#include "NokiaDial.h"
#include "NokiaFields.h"
#include "NokiaMessages.h"
#include "NokiaSyntax.h"

class MoxP_Nokia : public Mox_Phone {
public:
    static constexpr long CommandSlots = 30;
    static constexpr long CommandSlotSize = 20;
    // Connection states kept in m_lState.
    static constexpr long StateDisconnected = 0;
    static constexpr long StateInitialising = 1;
    static constexpr long StateConnected = 7;
    static constexpr long StateRinging = 15;
    // An answered call, which lasts until the phone says it ended.
    static constexpr long StateInCall = 16;
    // The driver's own commands beside the phone operations.
    static constexpr long CommandOperatorName = 9; // the operator by its long name
    static constexpr long CommandCallList = 16;    // the phone's list of calls
    // A call rings on while some sign of ringing came within this time: the
    // slowest phones ring every 6 s.
    static constexpr DWORD RingSilence = 8000;

    explicit MoxP_Nokia(Mox_Base* parent);
    ~MoxP_Nokia() override;

    long cmd(long code, void* data) override;
    // MOX_PHONE_SETUP_NAME: the name of the phone, for the debug lines.
    long Setup(long code, void* data) override;
    // Takes one chunk received from the phone; always answers its length.
    long Write(const char* data, long length) override;
    long GetModel() override;
    long Answer() override;
    long Hangup() override;
    long Dial(const char* number) override;
    // Every command but a hang-up first waits for a dial's result: a phone
    // still dialling drops the call at the first character it receives.
    long DeviceTX(long command, long timeout) override;

    // Body of the ring-watch thread.
    DWORD ThreadProc(void* parameter);
    // Body of the thread that shows the overflow warning.
    DWORD OverflowBoxProc();

protected:
    long NokiaRoutines(long step);
    void StartThread();
    void StopThread();

    void Predictor();
    long PostParse(long count);
    long Parse(const char* line, long length);
    long ParseIrq(const char* line, long length);
    // Sending a text message and deleting one from the phone.
    bool IsLongExchange(long command) const override;

    char m_szCommandText[CommandSlots][CommandSlotSize];
    const char* m_pCommandList[CommandSlots];
    char m_szRxBuffer[nokia::kRxCapacity + 1];
    long m_lRxLength;
    std::atomic<long> m_lExpected;
    std::atomic<long> m_lRings;
    std::atomic<DWORD> m_dwThreadId;
    std::atomic<HANDLE> m_hThread;
    std::atomic<HANDLE> m_hRxLock;
    std::atomic<HANDLE> m_hWake;
    // Set while the overflow warning shows.
    std::atomic<bool> m_bBoxShowing;

private:
    void FillCommandTable();
    long Connect();
    long Disconnect();
    bool OpenEvents();
    void ClearReceiveBuffer();
    void ResetRingCounts();
    long Initialise();
    void AdvanceInitialisation(long step);
    long WatchCall();
    bool CheckCall(long& countsSeen);
    bool AskCallList();
    bool CallEnded();
    bool CounterGrew();
    bool RingSilenceOver() const;
    bool EndCall(const char* reason);
    void TakeCallUp(const char* how);
    void NoteRingSign();
    long NoteFinalResult(const char* line, long length);
    void NoteListedCall(const char* line, long length);
    long TakeChunk(const char* data, long length, long from);
    long SkipOverlongLine(const char* data, long length, long from);
    void ReportOverflow();
    void ShowOverflowBox();
    void StopOverflowBox();
    void ParseSignal(const char* line, long length);
    void ParseBattery(const char* line, long length);
    void ParseRegistration(const char* line, long length);
    void ParseRing(const char* line, long length);
    void ParseCaller(const char* line, long length);
    bool ParseOperator(const char* line, long length);
    bool IsUnsolicited(const char* line, long length, long expected) const;
    void ParseReply(const char* line, long length);
    void Say(const char* what, const char* detail = nullptr);
    void Raise(long code, void* data);
    void RaiseNumber(long code, long value);
    void Signal(const std::atomic<HANDLE>& event);

    // Ring counts read so far: tells the ring watch whether its query got one.
    std::atomic<long> m_lRingCounts;
    // Bytes at the front of the buffer already known to hold no line end.
    long m_lScanned;
    // After an overflow: the rest of the overlong line is being dropped.
    bool m_bDiscarding;
    // When the phone last showed that a call rings: a ring line, or a ring
    // counter that grew (platform milliseconds).
    std::atomic<DWORD> m_dwLastRingSign;
    // The thread that shows the overflow warning, or showed the last one.
    std::atomic<HANDLE> m_hBoxThread;
    // Whether the phone lists its calls (AT+CLCC): not known yet, it does,
    // or it answers ERROR. Learnt anew on each link.
    enum CallList : long { ListUnknown, ListShown, ListRefused };
    std::atomic<long> m_lCallList;
    // What the last list of calls held, once its final "OK" came.
    enum Listed : long { ListedNone, ListedRinging, ListedActive };
    std::atomic<long> m_lListed;
    std::atomic<bool> m_bListingDone;
    // The phone's name, as discovery found it.
    mutable std::mutex m_nameLock;
    char m_szPhoneName[52];
    // The call placed through Dial.
    NokiaDial m_dial;
    // Text messages; last, so that its thread ends before the rest goes.
    NokiaMessages::Driver MessagesDriver();
    void TakePrompt();
    NokiaMessages m_messages;
};

// The ring count seen at the previous ring check; -1 when there is none.
extern std::atomic<long> g_lLastRings;
