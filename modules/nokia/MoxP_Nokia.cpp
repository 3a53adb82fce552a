#include "MoxP_Nokia.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/user.h>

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

constexpr CommandText kCommands[] = {
    {0, "ATZ\r"},
    {1, "ATZ\r"},
    {2, "ATE0\r"},
    {3, "AT+CNMI=2,1,2,0,0\r"},
    {4, "AT+CNMI=2,1,2,1,0\r"},
    {5, "AT+CRC=1\r"},
    {6, "AT+CREG=2\r"},
    {7, "AT+CLIP=1\r"},
    {8, "AT+CR=1\r"},
    {MOX_PHONE_SIGNAL, "AT+CSQ\r"},
    {MOX_PHONE_BATTERY, "AT+CBC\r"},
    {MOX_PHONE_OPERATOR, "AT+COPS?\r"},
    {MOX_PHONE_MODEL, "AT+GMM\r"},
    {MOX_PHONE_IMEI, "AT+GSN\r"},
    {MOX_PHONE_RINGS, "ATS1?\r"},
    {MOX_PHONE_HANGUP, "AT+CHUP\r"},
    {MOX_PHONE_ANSWER, "ATA\r"},
    {23, "ATA\r"},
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
      m_dwLastRingSign(0), m_hBoxThread(nullptr) {
    SetIdentity("DriverNokia", "4.0.6.4-0", MOX_KIND_PHONE);
    FillCommandTable();
    // The receive thread may still deliver a chunk while the link closes, so
    // the lock lives as long as the object.
    m_hRxLock = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    // The module's one object: the ring watch's entry function finds it here.
    g_pNokia = this;
}

MoxP_Nokia::~MoxP_Nokia() {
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
    default:
        Mox_Device::cmd(code, data);
        return 0;
    }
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
    if (peer->Open() == 0)
        return 0;
    StartThread();
    return NokiaRoutines(m_lState);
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

// A link that goes while a call rings ends the ringing with it, so that no
// listener keeps a call ringing that nobody will report again.
long MoxP_Nokia::Disconnect() {
    bool wasRinging = m_lState.exchange(StateDisconnected) == StateRinging;
    m_lExpected = 0;
    StopThread();
    CloseIfOpen(m_hWake);
    if (wasRinging)
        Raise(MOX_EVENT_CALL_STATE, const_cast<char*>("X"));
    Mox_Device::cmd(MOX_DEVICE_CLOSE, nullptr);
    Mox_Driver* peer = m_pPeer.load();
    return peer ? peer->Close() : 1;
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
        return WatchRings();
    default:
        return 1;
    }
}

// The replies are not examined: a command the phone rejects still counts.
long MoxP_Nokia::Initialise() {
    for (long number = 1; number <= kInitialisationSteps; ++number) {
        AdvanceInitialisation(number);
        if (DeviceTX(number, ReplyTimeout) == 0)
            return 0;
    }
    return 1;
}

// A call may ring in while the phone is being initialised: the state then
// stays "ringing", so that its later rings raise no second call and its
// watch goes on.
void MoxP_Nokia::AdvanceInitialisation(long step) {
    long previous = step - 1;
    if (step > StateInitialising)
        m_lState.compare_exchange_strong(previous, step);
}

// A call rings on while the phone shows it: every ring line (noted by the
// parser) and every check that finds the ring counter grown. The counter
// alone cannot tell: a phone ringing more slowly than the checks shows it
// unchanged between two rings, and some phones keep S1 at no value at all.
// Another thread's command may overlap the count query and its final result
// clear the expectation before the count arrives, so only a fresh count is
// compared.
long MoxP_Nokia::WatchRings() {
    long countsSeen = m_lRingCounts;
    for (;;) {
        Sleep(kRingCheckPause);
        // Expecting the count before the query goes out lets its own reply,
        // which normally arrives within DeviceTX's wait, be read as the count.
        m_lExpected = MOX_PHONE_RINGS;
        if (DeviceTX(MOX_PHONE_RINGS, ReplyTimeout) == 0)
            return 0;
        m_lExpected = MOX_PHONE_RINGS;
        bool fresh = m_lRingCounts != countsSeen;
        countsSeen = m_lRingCounts;
        if (fresh && CounterGrew())
            NoteRingSign();
        if (RingingEnded()) {
            Raise(MOX_EVENT_CALL_STATE, const_cast<char*>("X"));
            return 1;
        }
        switch (m_lState.load()) {
        case StateDisconnected:
            m_lExpected = 0;
            return 0;
        case StateInitialising:
            return Initialise();
        case StateRinging:
            continue;
        default:
            return 1;
        }
    }
}

bool MoxP_Nokia::CounterGrew() {
    long rings = m_lRings;
    bool grew = rings > g_lLastRings.load();
    g_lLastRings = rings;
    return grew;
}

// No sign of ringing for longer than the slowest cadence: the call is over.
// Only one of the watch and a disconnect moves the state off "ringing", and
// only that one says so.
bool MoxP_Nokia::RingingEnded() {
    if (GetTickCount() - m_dwLastRingSign.load() <= RingSilence)
        return false;
    long ringing = StateRinging;
    if (!m_lState.compare_exchange_strong(ringing, StateConnected))
        return false;
    ResetRingCounts();
    return true;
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
        if (m_lState == StateRinging) {
            Sleep(kFirstRingCheckDelay);
            NokiaRoutines(m_lState);
        }
    }
}

// ------------------------------------------------------------ receiving

long MoxP_Nokia::Write(const char* data, long length) {
    if (!data || length <= 0)
        return length > 0 ? length : 0;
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
    return from + taken;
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
        m_lCommand = 0;
        Signal(m_hReplyEvent);
        return 1;
    }
    if (nokia::IsShortRing(line, length)) {
        NoteRingSign();
        return 1;
    }
    if (ParseIrq(line, length) > 0)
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
// call ringing never sees the sign of an earlier call.
void MoxP_Nokia::ParseRing(const char* line, long length) {
    nokia::TextField type;
    nokia::ScanRingType(line, length, type);
    NoteRingSign();
    if (m_lState.exchange(StateRinging) != StateRinging)
        Raise(MOX_EVENT_CALL_STATE, type);
    Signal(m_hWake);
}

void MoxP_Nokia::ParseCaller(const char* line, long length) {
    nokia::TextField number;
    nokia::ScanCaller(line, length, number);
    NoteRingSign();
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
