// The call the driver placed (ATD<number>;): its state as the phone tells
// it, from the list of calls (AT+CLCC, asked every few seconds by a watch
// of its own while the call lasts) and from the results that end it
// ("BUSY", "NO ANSWER", "NO CARRIER", "NO DIALTONE", "ERROR", and "OK" to a
// hang-up). Every change is raised as MOX_EVENT_OUTGOING_CALL with its word
// and said as one debug line.
// The incoming call's watch is a different one: a call placed is never
// taken for a call that rings.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <platform/types.h>

class NokiaDial {
public:
    using Raise = std::function<void(long code, const char* text)>;
    using Say = std::function<void(const char* what, const char* detail)>;
    using AskList = std::function<bool()>;

    // `raise` raises an event with a text; `say` writes a debug line;
    // `askList` sends AT+CLCC and waits for its reply, false when the phone
    // cannot list its calls or the command could not be sent.
    NokiaDial(Raise raise, Say say, AskList askList);
    ~NokiaDial();
    NokiaDial(const NokiaDial&) = delete;
    NokiaDial& operator=(const NokiaDial&) = delete;

    // How often the watch asks for the list of calls.
    static constexpr DWORD ListPause = 2000;

    // Before the dial command goes out: "dial <number>" is said,
    // MOX_EVENT_DIALLED raised with the number, then "DIALLING", and the
    // watch starts.
    void Begin(const char* number);
    // The dial command could not be written: always said as "ERROR", even
    // when a lost link has ended the call already, so that a bubble that
    // came up after that ending is closed too.
    void NotSent();
    // A dial the driver would not send: MOX_EVENT_DIALLED with the number,
    // then "ERROR".
    void Refused(const char* number);
    // A final result line, and the command it ends.
    void FinalResult(long command, const char* line, long length);
    // A "+CLCC: " line; true when it is the call placed (direction 0), which
    // the incoming call's watch must then leave alone.
    bool Listed(const char* line, long length);
    // A whole list has come (its "OK"): a call it no longer holds is over.
    void ListDone();
    // The link went: nothing will say how the call ends.
    void LinkEnded();
    bool Placing() const { return m_lState != Idle; }
    // A call placed whose dial command has no final result yet.
    bool AwaitingReply() const { return Placing() && !m_bReplied; }

    DWORD WatchProc();
    // Before what the watch uses goes.
    void StopWatch();

private:
    enum State : long { Idle, Dialling, Alerting, Active };

    // `why`, when given, follows the word in the debug line.
    bool End(const char* word, const char* why = nullptr);
    void Refused(const std::string& line);
    void Move(long to);
    void StartWatch();

    Raise m_raise;
    Say m_say;
    AskList m_askList;
    std::atomic<long> m_lState{Idle};
    // The phone took the dial command: from then on, a list without the
    // call means the call is gone.
    std::atomic<bool> m_bAccepted{false};
    // The dial command has its final result: only then may the list be
    // asked for, since a phone that is still dialling drops the call at the
    // first character it receives.
    std::atomic<bool> m_bReplied{false};
    // What the list being read shows of the call: -1 nothing yet.
    std::atomic<long> m_lListed{-1};
    // Set to end the watch at its next pause.
    HANDLE m_hStop;
    std::atomic<HANDLE> m_hWatch{nullptr};
    std::atomic<DWORD> m_dwWatchId{0};
};
