#include "NokiaDial.h"

#include <cstring>
#include <string>
#include <string_view>

#include <platform/kernel.h>

#include "Mox_CallWords.h"
#include "Mox_Codes.h"
#include "Mox_Phone.h"
#include "NokiaResults.h"

namespace {

// The ending words for the results that end a call placed, by their text.
struct Ending {
    std::string_view result;
    const char* word;
};
constexpr Ending kEndings[] = {
    {"BUSY", Mox_CallWords::Busy},
    {"NO ANSWER", Mox_CallWords::NoAnswer},
    {"NO CARRIER", Mox_CallWords::NoCarrier},
    {"NO DIALTONE", Mox_CallWords::NoDialtone},
};

// The debug lines of a call placed begin so.
constexpr const char* kSaid = "call placed";

const char* WordOf(long state) {
    switch (state) {
    case 1:
        return Mox_CallWords::Dialling;
    case 2:
        return Mox_CallWords::Alerting;
    case 3:
        return Mox_CallWords::Active;
    default:
        return Mox_CallWords::Ended;
    }
}

// The field after the `commas`-th comma of "+CLCC: <id>,<dir>,<stat>,...":
// its number, -1 when it is missing or not a number.
long ListField(const char* line, long length, int commas) {
    long at = 7; // after "+CLCC: "
    for (int seen = 0; seen < commas; ++at)
        if (at >= length)
            return -1;
        else if (line[at] == ',')
            ++seen;
    while (at < length && line[at] == ' ')
        ++at;
    if (at >= length || line[at] < '0' || line[at] > '9')
        return -1;
    long value = 0;
    while (at < length && line[at] >= '0' && line[at] <= '9' && value < 100)
        value = value * 10 + (line[at++] - '0');
    return value;
}

DWORD WINAPI WatchEntry(LPVOID dial) {
    return static_cast<NokiaDial*>(dial)->WatchProc();
}

bool StartsWith(const char* line, long length, std::string_view text) {
    return size_t(length) >= text.size() && std::memcmp(line, text.data(), text.size()) == 0;
}

} // namespace

NokiaDial::NokiaDial(Raise raise, Say say, AskList askList)
    : m_raise(std::move(raise)), m_say(std::move(say)), m_askList(std::move(askList)),
      m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
}

NokiaDial::~NokiaDial() {
    StopWatch();
    if (m_hStop)
        CloseHandle(m_hStop);
}

void NokiaDial::Begin(const char* number) {
    StopWatch();
    m_bAccepted = false;
    m_bReplied = false;
    m_lListed = -1;
    m_lState = Dialling;
    m_say("dial", number);
    m_raise(MOX_EVENT_DIALLED, number);
    m_raise(MOX_EVENT_OUTGOING_CALL, WordOf(Dialling));
    StartWatch();
}

void NokiaDial::NotSent() {
    if (!End(Mox_CallWords::Error, "not sent"))
        m_raise(MOX_EVENT_OUTGOING_CALL, Mox_CallWords::Error);
}

void NokiaDial::Refused(const char* number) {
    m_say("not dialled", number);
    m_raise(MOX_EVENT_DIALLED, number);
    m_raise(MOX_EVENT_OUTGOING_CALL, Mox_CallWords::Error);
}

void NokiaDial::FinalResult(long command, const char* line, long length) {
    if (!Placing())
        return;
    if (command == MOX_PHONE_DIAL)
        m_bReplied = true;
    for (const Ending& ending : kEndings)
        if (StartsWith(line, length, ending.result)) {
            End(ending.word);
            return;
        }
    bool success = nokia::IsSuccess(line, length);
    if (command == MOX_PHONE_DIAL && success)
        m_bAccepted = true;
    else if (command == MOX_PHONE_DIAL)
        Refused(std::string(line, size_t(length)));
    else if (command == MOX_PHONE_HANGUP && success)
        End(Mox_CallWords::Ended, "hung up");
}

// States of the list: 0 active, 1 held, 2 dialling, 3 alerting.
bool NokiaDial::Listed(const char* line, long length) {
    if (ListField(line, length, 1) != 0)
        return false;
    long state = ListField(line, length, 2);
    long listed = state == 2 ? Dialling : state == 3 ? Alerting : state >= 0 ? Active : Dialling;
    long seen = m_lListed;
    while (listed > seen && !m_lListed.compare_exchange_weak(seen, listed)) {
    }
    return true;
}

void NokiaDial::ListDone() {
    long listed = m_lListed.exchange(-1);
    if (!Placing())
        return;
    if (listed > 0) {
        m_bAccepted = true; // a phone that says OK only once the call is up lists it before
        Move(listed);
    } else if (m_bAccepted)
        End(Mox_CallWords::Ended, "left the list of calls");
}

// The phone's own line follows the word when it says more ("+CME ERROR: 30").
void NokiaDial::Refused(const std::string& line) {
    End(Mox_CallWords::Error, line == Mox_CallWords::Error ? nullptr : line.c_str());
}

void NokiaDial::LinkEnded() {
    StopWatch();
    End(Mox_CallWords::Ended, "link lost");
}

// A call only moves on (dialling, alerting, active), never back.
void NokiaDial::Move(long to) {
    long state = m_lState;
    do {
        if (state == Idle || to <= state)
            return;
    } while (!m_lState.compare_exchange_weak(state, to));
    m_say(kSaid, WordOf(to));
    m_raise(MOX_EVENT_OUTGOING_CALL, WordOf(to));
}

// Only one of the parser, the watch and a disconnect ends the call, and
// only that one says so.
bool NokiaDial::End(const char* word, const char* why) {
    long state = m_lState;
    do {
        if (state == Idle)
            return false;
    } while (!m_lState.compare_exchange_weak(state, Idle));
    m_say(kSaid, why ? (std::string(word) + ", " + why).c_str() : word);
    m_raise(MOX_EVENT_OUTGOING_CALL, word);
    return true;
}

void NokiaDial::StartWatch() {
    DWORD id = 0;
    ResetEvent(m_hStop);
    HANDLE thread = CreateThread(nullptr, 0, WatchEntry, this, 0, &id);
    m_dwWatchId = thread ? id : 0;
    if (HANDLE old = m_hWatch.exchange(thread))
        CloseHandle(old);
}

// The watch ends at its next pause, a list it is asking for answered
// first, so that it never stops while it holds the line. A handler of the
// watch's own event may end up here; a thread cannot wait for its own end,
// and it ends by itself once the call is over.
void NokiaDial::StopWatch() {
    DWORD id = m_dwWatchId.exchange(0);
    HANDLE thread = m_hWatch.exchange(nullptr);
    if (!thread)
        return;
    SetEvent(m_hStop);
    if (id != GetCurrentThreadId())
        WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// A phone that cannot list its calls is not asked again during this call:
// its results alone then tell how the call goes. The list waits for the
// dial's result, or for the time that result had.
DWORD NokiaDial::WatchProc() {
    bool listing = true;
    DWORD waited = 0;
    while (Placing()) {
        if (WaitForSingleObject(m_hStop, ListPause) == WAIT_OBJECT_0)
            break;
        waited += ListPause;
        bool replied = m_bReplied || waited >= DWORD(Mox_Phone::DialReplyTimeout);
        if (Placing() && listing && replied)
            listing = m_askList();
    }
    return 0;
}
