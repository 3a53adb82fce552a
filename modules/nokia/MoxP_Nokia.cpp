#include "MoxP_Nokia.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/user.h>

#include "Mox_DialNumber.h"
#include "Mox_Module.h"
#include "NokiaResults.h"
#include "NokiaRxGuard.h"

std::atomic<long> g_lLastRings{-1};

namespace {

MoxP_Nokia* g_pNokia = nullptr;

constexpr long kInitialisationSteps = 7;
constexpr long kModelTimeout = 1000;
constexpr DWORD kRingCheckPause = 3000;
constexpr DWORD kFirstRingCheckDelay = 2000;
constexpr DWORD kRingWatchIdle = 500;

struct CommandText {
    long number;
    const char* text;
};

const CommandText kCommands[] = {
    {0, "ATZ\r"},
    {1, "ATZ\r"},
    {2, "ATE0\r"},
    {3, "AT+CNMI=2,1,2,0,0\r"},
    {4, "AT+CNMI=2,1,2,1,0\r"},
    {5, "AT+CRC=1\r"},
    {6, "AT+CREG=2\r"},
    {7, "AT+CLIP=1\r"},
    {8, "AT+CR=1\r"},
    {MoxP_Nokia::CommandOperatorName, "AT+COPS=3,0\r"},
    {MOX_PHONE_SIGNAL, "AT+CSQ\r"},
    {MOX_PHONE_BATTERY, "AT+CBC\r"},
    {MOX_PHONE_OPERATOR, "AT+COPS?\r"},
    {MOX_PHONE_MODEL, "AT+GMM\r"},
    {MOX_PHONE_IMEI, "AT+GSN\r"},
    {MOX_PHONE_RINGS, "ATS1?\r"},
    {MoxP_Nokia::CommandCallList, "AT+CLCC\r"},
    {MOX_PHONE_HANGUP, "AT+CHUP\r"},
    {MOX_PHONE_ANSWER, "ATA\r"},
    {23, "ATA\r"},
    {NokiaMessages::CommandPduMode, NokiaMessages::FixedText(NokiaMessages::CommandPduMode)},
    {NokiaMessages::CommandListUnread, NokiaMessages::FixedText(NokiaMessages::CommandListUnread)},
};

DWORD WINAPI RingWatchEntry(LPVOID parameter) {
    return g_pNokia ? g_pNokia->ThreadProc(parameter) : 0;
}

DWORD WINAPI OverflowBoxEntry(LPVOID parameter) {
    return static_cast<MoxP_Nokia*>(parameter)->OverflowBoxProc();
}

struct HandleCloser {
    void operator()(void* handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

void CloseIfOpen(std::atomic<HANDLE>& handle) {
    if (HANDLE old = handle.exchange(nullptr))
        CloseHandle(old);
}

} // namespace

MoxP_Nokia::MoxP_Nokia(Mox_Base* parent)
    : Mox_Phone(parent), m_szCommandText{}, m_pCommandList{}, m_szRxBuffer{}, m_lRxLength(0),
      m_lExpected(0), m_lRings(0), m_dwThreadId(0), m_hThread(nullptr), m_hRxLock(nullptr),
      m_hWake(nullptr), m_bBoxShowing(false), m_lRingCounts(0), m_lScanned(0), m_bDiscarding(false),
      m_dwLastRingSign(0), m_hBoxThread(nullptr), m_lCallList(ListUnknown), m_lListed(ListedNone),
      m_bListingDone(false), m_szPhoneName{},
      m_dial([this](long code, const char* text) { Raise(code, const_cast<char*>(text)); },
             [this](const char* what, const char* detail) { Say(what, detail); },
             [this] { return AskCallList() && m_lCallList != ListRefused; }),
      m_messages(MessagesDriver()) {
    SetIdentity("DriverNokia", "4.0.6.4-0", MOX_KIND_PHONE);
    FillCommandTable();
    // The receive thread may still deliver a chunk while the link closes, so
    // the lock lives as long as the object.
    m_hRxLock = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    // The module's one object: the ring watch's entry function finds it here.
    g_pNokia = this;
}

MoxP_Nokia::~MoxP_Nokia() {
    // Their threads use the driver: they end first.
    m_dial.StopWatch();
    m_messages.Stop();
    StopThread();
    StopOverflowBox();
    CloseIfOpen(m_hWake);
    CloseIfOpen(m_hRxLock);
    if (g_pNokia == this)
        g_pNokia = nullptr;
}

void MoxP_Nokia::FillCommandTable() {
    for (const CommandText& command : kCommands)
        std::strncpy(m_szCommandText[command.number], command.text, CommandSlotSize - 1);
    for (long i = 0; i < CommandSlots; ++i)
        m_pCommandList[i] = m_szCommandText[i];
    m_pCommands = m_pCommandList;
}

// ------------------------------------------------------------ commands

long MoxP_Nokia::cmd(long code, void* data) {
    switch (code) {
    case MOX_DEVICE_OPEN:
        return Connect();
    case MOX_DEVICE_CLOSE:
        return Disconnect();
    case MOX_CMD_SEND_SMS: // without a message: whether one can be sent now
        if (!data)
            return m_messages.IsConnected() ? 1 : 0;
        return m_messages.Send(*static_cast<const Mox_Sms::Outgoing*>(data)) ? 1 : 0;
    case MOX_CMD_DELETE_SMS:
        return data && m_messages.Delete(static_cast<const char*>(data)) ? 1 : 0;
    default:
        Mox_Device::cmd(code, data);
        return 0;
    }
}

long MoxP_Nokia::Setup(long code, void* data) {
    if (code != MOX_PHONE_SETUP_NAME)
        return Mox_Phone::Setup(code, data);
    std::lock_guard guard(m_nameLock);
    std::memset(m_szPhoneName, 0, sizeof m_szPhoneName);
    if (data)
        std::strncpy(m_szPhoneName, static_cast<const char*>(data), sizeof m_szPhoneName - 1);
    return 1;
}

long MoxP_Nokia::Connect() {
    m_lState = StateInitialising;
    Mox_Driver* peer = m_pPeer.load();
    if (!peer)
        return 0;
    if (Mox_Device::cmd(MOX_DEVICE_OPEN, nullptr) == 0)
        return 0;
    if (!OpenEvents())
        return 0;
    ClearReceiveBuffer();
    ResetRingCounts();
    m_lCallList = ListUnknown;
    if (peer->Open() == 0)
        return 0;
    StartThread();
    long result = NokiaRoutines(m_lState);
    if (result)
        m_messages.Connected();
    return result;
}

bool MoxP_Nokia::OpenEvents() {
    if (!m_hRxLock.load()) {
        HANDLE lock = CreateEventW(nullptr, FALSE, TRUE, nullptr);
        HANDLE expected = nullptr;
        if (lock && !m_hRxLock.compare_exchange_strong(expected, lock))
            CloseHandle(lock);
    }
    HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (HANDLE old = m_hWake.exchange(wake))
        CloseHandle(old);
    return m_hRxLock.load() && wake;
}

// A new link starts with an empty buffer: what an earlier link left of a
// line that it never finished would otherwise spoil the first reply.
void MoxP_Nokia::ClearReceiveBuffer() {
    NokiaRxGuard guard(m_hRxLock.load(), ReplyTimeout);
    if (!guard.Held())
        return;
    std::memset(m_szRxBuffer, 0, sizeof m_szRxBuffer);
    m_lRxLength = 0;
    m_lScanned = 0;
    m_bDiscarding = false;
}

// A new link knows nothing of a call an earlier link saw ringing.
void MoxP_Nokia::ResetRingCounts() {
    m_lRings = 0;
    g_lLastRings = -1;
}

// A link that goes while a call rings or is answered ends the call with it,
// so that no listener keeps a call that nobody will report again.
long MoxP_Nokia::Disconnect() {
    long was = m_lState.exchange(StateDisconnected);
    m_messages.Disconnected();
    m_lExpected = 0;
    StopThread();
    CloseIfOpen(m_hWake);
    m_dial.LinkEnded();
    if (was == StateRinging || was == StateInCall) {
        Say("call over", "link lost");
        Raise(MOX_EVENT_CALL_STATE, const_cast<char*>("X"));
    }
    Mox_Device::cmd(MOX_DEVICE_CLOSE, nullptr);
    Mox_Driver* peer = m_pPeer.load();
    return peer ? peer->Close() : 1;
}

long MoxP_Nokia::Answer() {
    Say("answer");
    return Mox_Phone::Answer();
}

long MoxP_Nokia::Hangup() {
    Say(m_lState == StateInCall || m_dial.Placing() ? "hang up" : "reject");
    return Mox_Phone::Hangup();
}

// One call placed at a time: a second number (a "Chiama" tapped twice)
// waits for nothing and is not sent, and the first call keeps its bubble.
// Nor is a number dialled without a link, or while a call rings in or is
// answered: the hang-up of the call placed would end that one too.
long MoxP_Nokia::Dial(const char* number) {
    if (!number || !Mox_DialNumber::IsDiallable(number))
        return 0;
    if (m_dial.Placing()) {
        Say("not dialled, a call placed is under way:", number);
        return 0;
    }
    if (m_lState != StateConnected) {
        Say(m_lState == StateRinging || m_lState == StateInCall
                ? "not dialled, a call that rang in is under way:"
                : "not dialled, no phone connected:",
            number);
        m_dial.Refused(number);
        return 0;
    }
    m_dial.Begin(number);
    long written = Mox_Phone::Dial(number);
    if (written == 0)
        m_dial.NotSent();
    return written;
}

long MoxP_Nokia::DeviceTX(long command, long timeout) {
    constexpr DWORD kStep = 20;
    if (command != MOX_PHONE_HANGUP)
        for (DWORD waited = 0; m_dial.AwaitingReply() && waited < DWORD(DialReplyTimeout);
             waited += kStep)
            Sleep(kStep);
    return Mox_Phone::DeviceTX(command, timeout);
}

long MoxP_Nokia::GetModel() {
    long written = DeviceTX(MOX_PHONE_MODEL, kModelTimeout);
    if (written >= 1)
        m_lExpected = MOX_PHONE_MODEL;
    return written;
}

// ------------------------------------------------------------ dialogue

long MoxP_Nokia::NokiaRoutines(long step) {
    switch (step) {
    case 0:
        m_lExpected = 0;
        return 0;
    case 1:
        return Initialise();
    case StateRinging:
    case StateInCall: // answered before the watch's first check
        return WatchCall();
    default:
        return 1;
    }
}

// The replies are not examined: a command the phone rejects still counts.
// Some phones name no operator until asked for its long name, which is
// asked last, once.
long MoxP_Nokia::Initialise() {
    for (long number = 1; number <= kInitialisationSteps; ++number) {
        AdvanceInitialisation(number);
        if (DeviceTX(number, ReplyTimeout) == 0)
            return 0;
    }
    return DeviceTX(CommandOperatorName, ReplyTimeout) == 0 ? 0 : 1;
}

// A call may ring in while the phone is being initialised: the state then
// stays "ringing", so that its later rings raise no second call and its
// watch goes on.
void MoxP_Nokia::AdvanceInitialisation(long step) {
    long previous = step - 1;
    if (step > StateInitialising)
        m_lState.compare_exchange_strong(previous, step);
}

// A call lasts while the phone shows it. A phone that lists its calls
// (AT+CLCC, asked at each check) says so itself: the call is over when it
// leaves the list, and a call the list shows active was answered, here or
// on the handset. A phone that cannot list them shows a ringing call by its
// ring lines and by a ring counter that grows; the counter alone cannot
// tell, since a phone ringing more slowly than the checks shows it unchanged
// between two rings, and some phones keep S1 at no value at all. "NO
// CARRIER" and the link's end stop the call wherever they are noticed.
long MoxP_Nokia::WatchCall() {
    long countsSeen = m_lRingCounts;
    for (;;) {
        Sleep(kRingCheckPause);
        switch (m_lState.load()) {
        case StateDisconnected:
            m_lExpected = 0;
            return 0;
        case StateInitialising:
            return Initialise();
        case StateRinging:
        case StateInCall:
            break;
        default:
            return 1;
        }
        if (!CheckCall(countsSeen))
            return 0;
        if (CallEnded())
            return 1;
    }
}

// Asks what the phone knows of the call; false when a query cannot be
// written. Another thread's command may overlap the count query and its
// final result clear the expectation before the count arrives, so only a
// fresh count is compared.
bool MoxP_Nokia::CheckCall(long& countsSeen) {
    if (m_lState == StateRinging) {
        // Expecting the count before the query goes out lets its own reply,
        // which normally arrives within DeviceTX's wait, be read as the count.
        m_lExpected = MOX_PHONE_RINGS;
        if (DeviceTX(MOX_PHONE_RINGS, ReplyTimeout) == 0)
            return false;
        m_lExpected = MOX_PHONE_RINGS;
        bool fresh = m_lRingCounts != countsSeen;
        countsSeen = m_lRingCounts;
        if (fresh && CounterGrew())
            NoteRingSign();
    }
    return AskCallList();
}

// A phone that says nothing to its first list is asked no more: each
// unanswered query would hold every other command up for its time-out.
bool MoxP_Nokia::AskCallList() {
    if (m_lCallList == ListRefused)
        return true;
    m_lListed = ListedNone;
    m_bListingDone = false;
    if (DeviceTX(CommandCallList, ReplyTimeout) == 0)
        return false;
    long unknown = ListUnknown;
    if (m_lCommand == CommandCallList)
        m_lCallList.compare_exchange_strong(unknown, ListRefused);
    return true;
}

// True when this check ended the call. Without this round's list, a phone
// that lists its calls keeps the call as it was; only a phone that cannot
// list them ends it when the ringing has been silent too long.
bool MoxP_Nokia::CallEnded() {
    if (m_bListingDone.exchange(false)) {
        switch (m_lListed.load()) {
        case ListedNone:
            return EndCall("left the list of calls");
        case ListedActive:
            TakeCallUp("on the phone");
            return false;
        default:
            NoteRingSign();
            return false;
        }
    }
    if (m_lCallList == ListShown || !RingSilenceOver())
        return false;
    return EndCall("no more rings");
}

bool MoxP_Nokia::CounterGrew() {
    long rings = m_lRings;
    bool grew = rings > g_lLastRings.load();
    g_lLastRings = rings;
    return grew;
}

// No sign of ringing for longer than the slowest cadence.
bool MoxP_Nokia::RingSilenceOver() const {
    return GetTickCount() - m_dwLastRingSign.load() > RingSilence;
}

// Only one of the watch, the parser and a disconnect moves the state off a
// call, and only that one says so.
bool MoxP_Nokia::EndCall(const char* reason) {
    long state = m_lState;
    do {
        if (state != StateRinging && state != StateInCall)
            return false;
    } while (!m_lState.compare_exchange_weak(state, StateConnected));
    ResetRingCounts();
    Say("call over", reason);
    Raise(MOX_EVENT_CALL_STATE, const_cast<char*>("X"));
    return true;
}

void MoxP_Nokia::TakeCallUp(const char* how) {
    long ringing = StateRinging;
    if (!m_lState.compare_exchange_strong(ringing, StateInCall))
        return;
    Say("call answered", how);
    Raise(MOX_EVENT_CALL_ANSWERED, nullptr);
}

void MoxP_Nokia::NoteRingSign() {
    m_dwLastRingSign = GetTickCount();
}

void MoxP_Nokia::StartThread() {
    StopThread();
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RingWatchEntry, nullptr, 0, &id);
    m_dwThreadId = thread ? id : 0;
    m_hThread = thread;
}

void MoxP_Nokia::StopThread() {
    DWORD id = m_dwThreadId.exchange(0);
    OwnedHandle thread(m_hThread.exchange(nullptr));
    // A handler of the watch's own event may end up here; a thread cannot
    // wait for its own end.
    if (thread && id != GetCurrentThreadId())
        TerminateThread(thread.get(), 0);
}

DWORD MoxP_Nokia::ThreadProc(void*) {
    for (;;) {
        Sleep(kRingWatchIdle);
        HANDLE wake = m_hWake.load();
        if (!wake)
            continue;
        WaitForSingleObject(wake, INFINITE);
        ResetEvent(wake);
        // The call may have been answered already, right after its first ring.
        if (m_lState == StateRinging || m_lState == StateInCall) {
            Sleep(kFirstRingCheckDelay);
            NokiaRoutines(m_lState);
        }
    }
}

// ------------------------------------------------------------ receiving

long MoxP_Nokia::Write(const char* data, long length) {
    if (!data || length <= 0)
        return length > 0 ? length : 0;
    {
        NokiaRxGuard guard(m_hRxLock.load(), INFINITE);
        if (!guard.Held())
            return length;
        for (long from = 0; from < length;) {
            if (m_bDiscarding)
                from = SkipOverlongLine(data, length, from);
            else if (m_lRxLength >= nokia::kRxCapacity)
                ReportOverflow();
            else
                from = TakeChunk(data, length, from);
        }
    }
    // Outside the lock: a transport may hand the phone's answer back at once.
    m_messages.WritePrompted();
    return length;
}

// Appends what fits of the chunk, then splits the lines it completes; bytes
// that end no line only extend the one waiting. A NUL from the phone would
// hide every byte behind it from the splitter, so it is not kept.
long MoxP_Nokia::TakeChunk(const char* data, long length, long from) {
    long taken = std::min(length - from, nokia::kRxCapacity - m_lRxLength);
    const long before = m_lRxLength;
    long held = before;
    bool endsLine = false;
    for (const char *at = data + from, *end = at + taken; at < end; ++at) {
        if (*at == '\0')
            continue;
        endsLine |= nokia::IsLineEnd(*at);
        m_szRxBuffer[held++] = *at;
    }
    m_szRxBuffer[held] = '\0';
    m_lRxLength = held;
    if (endsLine || m_lScanned != before)
        Predictor();
    else
        m_lScanned = held;
    TakePrompt();
    return from + taken;
}

// The prompt of AT+CMGS ends no line: it is what the buffer holds after
// the last line end.
void MoxP_Nokia::TakePrompt() {
    if (m_lRxLength > 0 && m_lRxLength <= 2 && m_messages.TakePrompt(m_szRxBuffer, m_lRxLength)) {
        PostParse(m_lRxLength);
        m_lRxLength = 0;
        m_lScanned = 0;
    }
}

long MoxP_Nokia::SkipOverlongLine(const char* data, long length, long from) {
    for (; from < length; ++from)
        if (nokia::IsLineEnd(data[from])) {
            m_bDiscarding = false;
            break;
        }
    return from;
}

// A line longer than the buffer: said once, then the held bytes and the rest
// of that line are dropped so that the lines after it are read at once.
void MoxP_Nokia::ReportOverflow() {
    ShowOverflowBox();
    PostParse(m_lRxLength);
    m_lRxLength = 0;
    m_lScanned = 0;
    m_bDiscarding = true;
}

// The warning waits for the user on a thread of its own: the receive thread
// holds the buffer's lock and must go on reading. While one warning is up, a
// further overlong line adds no second one.
void MoxP_Nokia::ShowOverflowBox() {
    if (m_bBoxShowing.exchange(true))
        return;
    if (HANDLE finished = m_hBoxThread.exchange(nullptr))
        CloseHandle(finished);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, OverflowBoxEntry, this, 0, &id);
    if (!thread)
        m_bBoxShowing = false;
    m_hBoxThread = thread;
}

DWORD MoxP_Nokia::OverflowBoxProc() {
    MessageBoxW(
        nullptr,
        TranslateTextW(
            u"Avvertire il fornitore del prodotto software: la periferica ha superato il buffer"),
        TranslateTextW(u"Errore GRAVISSIMO"), MB_OK);
    m_bBoxShowing = false;
    return 0;
}

void MoxP_Nokia::StopOverflowBox() {
    OwnedHandle thread(m_hBoxThread.exchange(nullptr));
    if (thread)
        TerminateThread(thread.get(), 0);
}

// Every complete line is parsed where it lies; the bytes of all of them are
// removed from the front at the end, in one move.
void MoxP_Nokia::Predictor() {
    long consumed = 0;
    for (;;) {
        const char* front = m_szRxBuffer + consumed;
        long held = m_lRxLength - consumed;
        nokia::RowSplit split = nokia::SplitRow(front, held, consumed ? 0 : m_lScanned);
        if (split.kind == nokia::RowSplit::Incomplete || split.kind == nokia::RowSplit::Stuck) {
            m_lScanned = held;
            break;
        }
        if (split.kind == nokia::RowSplit::Line)
            Parse(front, split.lineLength);
        consumed += split.consumed;
    }
    m_lRxLength -= PostParse(consumed);
}

long MoxP_Nokia::PostParse(long count) {
    return nokia::DropFront(m_szRxBuffer, m_lRxLength, count);
}

long MoxP_Nokia::Parse(const char* line, long length) {
    if (nokia::IsEcho(line, length) || length < 2)
        return 0;
    if (nokia::IsFinalResult(line, length)) {
        m_lExpected = 0;
        m_messages.TakeFinal(NoteFinalResult(line, length), line, length);
        Signal(m_hReplyEvent);
        return 1;
    }
    if (nokia::IsShortRing(line, length)) {
        NoteRingSign();
        Say("ring");
        return 1;
    }
    if (m_messages.TakeLine(line, length) || ParseIrq(line, length) > 0)
        return 1;
    long expected = m_lExpected;
    if (IsUnsolicited(line, length, expected))
        return 0;
    if (expected <= 0)
        return 0;
    if (expected == MOX_PHONE_MODEL || expected == MOX_PHONE_RINGS)
        ParseReply(line, length);
    m_lExpected = 0;
    return 1;
}

// The final result ends the command last sent: an answer that succeeded
// makes the call an answered one, a list of calls is complete, or refused
// for good. "NO CARRIER", whatever it answers or on its own, ends the call.
// Answers the command it ended.
long MoxP_Nokia::NoteFinalResult(const char* line, long length) {
    long command = m_lCommand.exchange(0);
    bool success = nokia::IsSuccess(line, length);
    if (command == MOX_PHONE_ANSWER && success)
        TakeCallUp("by ATA");
    // The phone ended the call it was told to: nothing is left to watch.
    if (command == MOX_PHONE_HANGUP && success)
        EndCall("hung up");
    m_dial.FinalResult(command, line, length);
    if (command == CommandCallList && success) {
        m_lCallList = ListShown;
        m_bListingDone = true;
        m_dial.ListDone();
    } else if (command == CommandCallList && !nokia::IsNoCarrier(line, length)) {
        m_lCallList = ListRefused;
    }
    if (nokia::IsNoCarrier(line, length))
        EndCall("NO CARRIER");
    return command;
}

bool MoxP_Nokia::IsLongExchange(long command) const {
    return command == NokiaMessages::CommandSend || command == NokiaMessages::CommandDelete;
}

// One call of the list asked for; the strongest sign of a call counts.
void MoxP_Nokia::NoteListedCall(const char* line, long length) {
    if (m_lCommand != CommandCallList || m_dial.Listed(line, length))
        return;
    long state = nokia::ScanCallState(line, length);
    long listed = state >= 0 && state <= 3 ? ListedActive : state >= 4 ? ListedRinging : ListedNone;
    long seen = m_lListed;
    while (listed > seen && !m_lListed.compare_exchange_weak(seen, listed)) {
    }
}

// A report that no prefix above claims ("*ECAV: ..." of a call changing
// state, "+COPS: 0" without an operator) is the phone's own news, not the
// reply awaited; only the model query may be answered "+GMM: ...".
bool MoxP_Nokia::IsUnsolicited(const char* line, long length, long expected) const {
    std::string_view word = nokia::ReportWord(line, length);
    if (word.empty())
        return false;
    return !(expected == MOX_PHONE_MODEL && line[0] == '+' && word == "GMM");
}

long MoxP_Nokia::ParseIrq(const char* line, long length) {
    const nokia::PrefixEntry* prefix = nokia::FindResultPrefix(line, length);
    if (!prefix)
        return 0;
    switch (prefix->kind) {
    case nokia::ResultPrefix::Signal:
        ParseSignal(line, length);
        break;
    case nokia::ResultPrefix::Battery:
        ParseBattery(line, length);
        break;
    case nokia::ResultPrefix::Registration:
        ParseRegistration(line, length);
        break;
    case nokia::ResultPrefix::Ring:
        ParseRing(line, length);
        break;
    case nokia::ResultPrefix::Caller:
        ParseCaller(line, length);
        break;
    case nokia::ResultPrefix::Operator:
        if (!ParseOperator(line, length))
            return 0;
        break;
    case nokia::ResultPrefix::CallList:
        NoteListedCall(line, length);
        break;
    }
    return length + 1;
}

void MoxP_Nokia::ParseSignal(const char* line, long length) {
    long signal = nokia::ScanSignal(line, length);
    m_lSignal = signal;
    RaiseNumber(MOX_EVENT_SIGNAL, signal);
}

void MoxP_Nokia::ParseBattery(const char* line, long length) {
    nokia::Battery battery = nokia::ScanBattery(line, length);
    m_lBatteryStatus = battery.status;
    RaiseNumber(MOX_EVENT_POWER_SOURCE, battery.status);
    m_lBatteryLevel = battery.level;
    RaiseNumber(MOX_EVENT_BATTERY_LEVEL, battery.level);
}

void MoxP_Nokia::ParseRegistration(const char* line, long length) {
    nokia::TextField text;
    nokia::ScanRegistration(line, length, text);
    Raise(MOX_EVENT_REGISTRATION, text);
}

// Only the first ring of a call is reported; every ring wakes the watch.
// The sign is noted before the state changes, so that a watch that sees the
// call ringing never sees the sign of an earlier call. A ring during an
// answered call belongs to that call's phone, not to a new call.
void MoxP_Nokia::ParseRing(const char* line, long length) {
    nokia::TextField type;
    nokia::ScanRingType(line, length, type);
    NoteRingSign();
    Say("ring", type);
    long state = m_lState;
    do {
        if (state == StateInCall)
            return;
    } while (!m_lState.compare_exchange_weak(state, StateRinging));
    if (state != StateRinging)
        Raise(MOX_EVENT_CALL_STATE, type);
    Signal(m_hWake);
}

void MoxP_Nokia::ParseCaller(const char* line, long length) {
    nokia::TextField number;
    nokia::ScanCaller(line, length, number);
    NoteRingSign();
    Say("caller", number);
    Raise(MOX_EVENT_CALLER, number);
}

bool MoxP_Nokia::ParseOperator(const char* line, long length) {
    nokia::TextField name;
    if (!nokia::ScanOperator(line, length, name))
        return false;
    Raise(MOX_EVENT_OPERATOR, name);
    return true;
}

// A ring count is digits; any other text that arrives while one is awaited
// (the late reply of an overlapping query) is reported but not counted. A
// reply in the report form gives the text after its colon.
void MoxP_Nokia::ParseReply(const char* line, long length) {
    long from = nokia::ReportWord(line, length).empty() ? 0 : nokia::ReportValueStart(line, length);
    nokia::ReplyText text;
    nokia::ScanReplyText(line + from, length - from, text);
    if (m_lExpected == MOX_PHONE_RINGS && nokia::StartsWithDigit(text)) {
        m_lRings = nokia::ScanNumber(text);
        ++m_lRingCounts;
    }
    Raise(MOX_EVENT_QUERY_REPLY, text);
}

// One line of debug output, "<phone>: <what>[ <detail>]".
void MoxP_Nokia::Say(const char* what, const char* detail) {
    std::string text;
    {
        std::lock_guard guard(m_nameLock);
        text = m_szPhoneName[0] ? m_szPhoneName : GetName();
    }
    text += std::string(": ") + what;
    if (detail)
        text += std::string(" ") + detail;
    text += "\n";
    std::u16string wide;
    for (char c : text)
        wide += char16_t(static_cast<unsigned char>(c));
    OutputDebugStringW(wide.c_str());
}

NokiaMessages::Driver MoxP_Nokia::MessagesDriver() {
    NokiaMessages::Driver driver;
    driver.command = [this](long command, long timeout) { return DeviceTX(command, timeout); };
    driver.write = [this](const char* bytes, long length) {
        Mox_Driver* peer = m_pPeer.load();
        return peer ? peer->Write(bytes, length) : 0;
    };
    driver.setText = [this](long command, const char* text) {
        std::memset(m_szCommandText[command], 0, CommandSlotSize);
        std::strncpy(m_szCommandText[command], text, CommandSlotSize - 1);
    };
    driver.raise = [this](long code, void* data) { Raise(code, data); };
    driver.say = [this](const char* what, const char* detail) { Say(what, detail); };
    return driver;
}

void MoxP_Nokia::Raise(long code, void* data) {
    if (m_pParent)
        m_pParent->Event(code, data, this);
}

void MoxP_Nokia::RaiseNumber(long code, long value) {
    Raise(code, reinterpret_cast<void*>(value));
}

void MoxP_Nokia::Signal(const std::atomic<HANDLE>& event) {
    if (HANDLE handle = event.load())
        SetEvent(handle);
}

MOX_PLUGIN(MoxP_Nokia, g_pNokia)
