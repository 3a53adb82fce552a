#include "NokiaMessages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <platform/intl.h>
#include <platform/kernel.h>

#include "Mox_Codes.h"
#include "Mox_Phone.h"
#include "Mox_SmsDecoder.h"
#include "Mox_SmsEncoder.h"
#include "Mox_SmsRecipient.h"
#include "NokiaSmsErrors.h"

namespace {

constexpr DWORD kRetryPause = 10000;
constexpr char kCtrlZ = 0x1A;
constexpr char kEscape = 0x1B;

DWORD WINAPI ReaderEntry(LPVOID messages) {
    return static_cast<NokiaMessages*>(messages)->ThreadProc();
}

bool StartsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool ToNumber(std::string_view text, long& value) {
    text = Trimmed(text);
    if (text.empty() || text.size() > 6)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The fields of a report after its colon, split at commas outside quotes.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return fields;
    line.remove_prefix(colon + 1);
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"')
            quoted = !quoted;
        if (i == line.size() || (line[i] == ',' && !quoted)) {
            fields.push_back(Trimmed(line.substr(start, i - start)));
            start = i + 1;
        }
    }
    return fields;
}

bool IsHexLine(std::string_view line) {
    return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The platform's wall clock, which runs at the platform clock's speed: a
// part's time waited carries over from one run of the program to the next.
long long UtcNowMs() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    long long seconds = DaysFromCivil(now.wYear, now.wMonth, now.wDay) * 86400 + now.wHour * 3600 +
                        now.wMinute * 60 + now.wSecond;
    return seconds * 1000 + now.wMilliseconds;
}

long long UtcNow() {
    return UtcNowMs() / 1000;
}

} // namespace

NokiaMessages::NokiaMessages(Driver driver) : m_driver(std::move(driver)) {
    m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

NokiaMessages::~NokiaMessages() {
    StopThread();
    if (HANDLE wake = m_hWake.exchange(nullptr))
        CloseHandle(wake);
}

const char* NokiaMessages::FixedText(long command) {
    switch (command) {
    case CommandPduMode:
        return "AT+CMGF=0\r";
    case CommandListUnread:
        return "AT+CMGL=0\r";
    default:
        return "";
    }
}

// ------------------------------------------------------------ the link

// On the thread that connects, as the last steps of the initialisation: the
// listing's messages are saved by the reading thread. The phone (maybe
// another one) keeps whatever memory it had, so the SIM is chosen for the
// listing; what was announced so far is in the listing too.
void NokiaMessages::Connected() {
    {
        std::lock_guard guard(m_lock);
        m_await = Await::Nothing;
        m_toRead.clear();
        m_bConnected = true;
    }
    StartThread();
    {
        std::lock_guard command(m_commandLock);
        m_driver.command(CommandPduMode, Mox_Phone::ReplyTimeout);
        m_memoryInUse.clear();
        UseMemory("SM");
        {
            std::lock_guard guard(m_lock);
            m_lastMemory = "SM";
            m_toRead.clear();
        }
        m_driver.command(CommandListUnread, Mox_Phone::ReplyTimeout);
    }
    Wake();
}

// What was announced and not read yet is listed again at the next
// connection: it is still unread on the phone.
void NokiaMessages::Disconnected() {
    m_bConnected = false;
    {
        std::lock_guard guard(m_lock);
        m_toRead.clear();
        m_await = Await::Nothing;
        m_prompted.clear();
    }
    Wake();
}

// A thread that decided to end has said so under the lock; its handle is
// closed here, when the next one is made.
void NokiaMessages::StartThread() {
    HANDLE finished;
    {
        std::lock_guard guard(m_lock);
        if (m_bThreadRunning)
            return;
        finished = m_hThread.exchange(nullptr);
        HANDLE thread = CreateThread(nullptr, 0, ReaderEntry, this, 0, nullptr);
        m_bThreadRunning = thread != nullptr;
        m_hThread = thread;
    }
    if (finished)
        CloseHandle(finished);
}

void NokiaMessages::StopThread() {
    if (HANDLE thread = m_hThread.exchange(nullptr)) {
        TerminateThread(thread, 0);
        CloseHandle(thread);
    }
}

void NokiaMessages::Wake() {
    if (HANDLE wake = m_hWake.load())
        SetEvent(wake);
}

// ------------------------------------------------------------ receive thread

bool NokiaMessages::TakeLine(const char* text, long length) {
    std::string_view line(text, size_t(length));
    if (StartsWith(line, "+CMTI:")) {
        ParseNotice(text, length);
        return true;
    }
    if (StartsWith(line, "+CMGR:"))
        return ParseListing(text, length, false);
    if (StartsWith(line, "+CMGL:"))
        return ParseListing(text, length, true);
    std::lock_guard guard(m_lock);
    if (StartsWith(line, "+CMGS:")) {
        m_outcome.reference = true;
        return true;
    }
    if (m_await != Await::Pdu)
        return false;
    m_await = Await::Nothing;
    if (!IsHexLine(line))
        return false; // not the PDU that the header promised: a line of its own
    m_pending.hex = std::string(line);
    if (m_bChecking)
        m_checked = std::move(m_pending);
    else
        m_arrived.push_back(std::move(m_pending));
    m_pending = Arrived();
    return true;
}

// +CMTI: "<memory>",<index>
void NokiaMessages::ParseNotice(const char* line, long length) {
    std::vector<std::string_view> fields = Fields(std::string_view(line, size_t(length)));
    long index = 0;
    if (fields.size() < 2 || !ToNumber(fields[1], index))
        return;
    std::string memory(fields[0]);
    memory.erase(std::remove(memory.begin(), memory.end(), '"'), memory.end());
    {
        std::lock_guard guard(m_lock);
        m_toRead.emplace_back(int(index), memory.empty() ? "SM" : memory);
    }
    m_driver.say("message announced", memory.c_str());
    Wake();
}

// +CMGR: <stat>,[<alpha>],<length>   +CMGL: <index>,<stat>,[<alpha>],<length>
bool NokiaMessages::ParseListing(const char* line, long length, bool listed) {
    std::vector<std::string_view> fields = Fields(std::string_view(line, size_t(length)));
    long tpduLength = 0;
    long index = -1;
    if (fields.size() < 2 || !ToNumber(fields.back(), tpduLength) ||
        (listed && !ToNumber(fields[0], index)))
        return false;
    std::lock_guard guard(m_lock);
    m_pending = Arrived();
    m_pending.tpduLength = tpduLength;
    m_pending.index = listed ? int(index) : m_readIndex;
    m_pending.memory = m_lastMemory;
    m_await = Await::Pdu;
    return true;
}

void NokiaMessages::TakeFinal(long command, const char* line, long length) {
    std::string_view text(line, size_t(length));
    std::lock_guard guard(m_lock);
    if (m_await == Await::Pdu)
        m_await = Await::Nothing;
    if (m_awaitedFinal == 0 || command != m_awaitedFinal)
        return;
    m_awaitedFinal = 0;
    long code = 0;
    if (StartsWith(text, "OK"))
        m_outcome.ok = true;
    else if (StartsWith(text, "+CMS ERROR:") && ToNumber(text.substr(11), code))
        m_outcome.cmsError = int(code);
    else
        m_outcome.error = true;
}

// "> " with nothing behind it, once AT+CMGS has gone out: the PDU follows
// at once, since the phone waits for it before it says anything.
bool NokiaMessages::TakePrompt(const char* held, long length) {
    std::string_view bytes(held, size_t(length));
    std::lock_guard guard(m_lock);
    if (m_await != Await::Prompt || (bytes != ">" && bytes != "> "))
        return false;
    m_await = Await::Nothing;
    m_outcome.prompted = true;
    m_promptAnswer = std::move(m_prompted);
    m_prompted.clear();
    return true;
}

void NokiaMessages::WritePrompted() {
    std::string pdu;
    {
        std::lock_guard guard(m_lock);
        pdu.swap(m_promptAnswer);
    }
    for (size_t sent = 0; sent < pdu.size();) {
        long written = m_driver.write(pdu.data() + sent, long(pdu.size() - sent));
        if (written <= 0)
            break;
        sent += size_t(written);
    }
}

// ------------------------------------------------------------ reading thread

// The thread lives while the phone is connected and, after that, while
// parts still wait for the rest or a message for its file.
DWORD NokiaMessages::ThreadProc() {
    RestoreWaiting();
    for (;;) {
        if (HANDLE wake = m_hWake.load())
            WaitForSingleObject(wake, WaitTime());
        RunReads();
        ExpireParts();
        RetryUnsaved();
        std::lock_guard guard(m_lock);
        if (!m_bConnected && m_toRead.empty() && m_arrived.empty() && m_assembler.Waiting() == 0 &&
            m_unsaved.empty()) {
            m_bThreadRunning = false;
            return 0;
        }
    }
}

DWORD NokiaMessages::WaitTime() {
    DWORD wait = m_unsaved.empty() ? INFINITE : kRetryPause;
    auto next = m_assembler.NextExpiry();
    if (next != Mox_SmsAssembler::Clock::time_point::max()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Now()).count();
        wait = std::min<DWORD>(wait, DWORD(std::clamp<long long>(left, 0, 0x7FFFFFFF)));
    }
    return wait;
}

// Milliseconds of the platform clock since the thread began, as the
// assembler's time: the clock that tests speed up.
Mox_SmsAssembler::Clock::time_point NokiaMessages::Now() {
    DWORD tick = GetTickCount();
    if (m_dwLastTick != 0)
        m_llElapsed += DWORD(tick - m_dwLastTick);
    m_dwLastTick = tick ? tick : 1;
    return Mox_SmsAssembler::Clock::time_point(std::chrono::milliseconds(m_llElapsed));
}

void NokiaMessages::RunReads() {
    // What was announced before the link was up is in its listing.
    std::vector<std::pair<int, std::string>> toRead;
    bool connected;
    {
        std::lock_guard guard(m_lock);
        toRead.swap(m_toRead);
        connected = m_bConnected;
    }
    TakeArrived();
    if (!connected)
        return;
    for (const auto& [index, memory] : toRead) {
        ReadOne(index, memory);
        TakeArrived();
    }
}

void NokiaMessages::ReadOne(int index, const std::string& memory) {
    std::lock_guard command(m_commandLock);
    UseMemory(memory);
    {
        std::lock_guard guard(m_lock);
        m_readIndex = index;
        m_lastMemory = m_memoryInUse.empty() ? "SM" : m_memoryInUse;
    }
    CommandWithText(CommandRead, "AT+CMGR=" + std::to_string(index) + "\r",
                    Mox_Phone::ReplyTimeout);
}

// AT+CMGR and AT+CMGD act on the phone's first preferred memory: a message
// is reached by choosing its memory first. A name that is not two capitals
// is not sent. Under the command lock.
void NokiaMessages::UseMemory(const std::string& memory) {
    bool known = memory.size() == 2 && std::all_of(memory.begin(), memory.end(),
                                                   [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!known || memory == m_memoryInUse)
        return;
    CommandWithText(CommandMemory, "AT+CPMS=\"" + memory + "\"\r", Mox_Phone::ReplyTimeout);
    m_memoryInUse = memory;
}

long NokiaMessages::CommandWithText(long command, const std::string& text, long timeout) {
    m_driver.setText(command, text.c_str());
    return m_driver.command(command, timeout);
}

void NokiaMessages::TakeArrived() {
    std::vector<Arrived> arrived;
    {
        std::lock_guard guard(m_lock);
        arrived.swap(m_arrived);
    }
    for (const Arrived& message : arrived)
        Receive(message);
}

void NokiaMessages::Receive(const Arrived& arrived) {
    Mox_Sms::Decoded decoded = Mox_Sms::DecodeHex(arrived.hex, size_t(arrived.tpduLength));
    if (decoded.error != Mox_Sms::Error::None || decoded.message.kind != Mox_Sms::Kind::Deliver) {
        m_driver.say("message not read", Mox_Sms::ErrorText(decoded.error));
        return;
    }
    const Mox_Sms::Message& message = decoded.message;
    if (message.part && m_deliveredParts.count(DeliveredKey(message))) {
        m_driver.say("part of a message held already", nullptr);
        return;
    }
    if (m_assembler.Holds(message)) {
        m_driver.say("message part held already", nullptr);
        return; // listed again: its place and its file are the first time's
    }
    Place place{arrived.index, arrived.memory, message.part ? KeepWaiting(arrived) : ""};
    Assemble(message, place, Now());
}

void NokiaMessages::Assemble(const Mox_Sms::Message& message, const Place& place,
                             Mox_SmsAssembler::Clock::time_point arrived) {
    if (message.part)
        m_partPlaces[PartKey{message.address.text, message.part->reference, message.part->total,
                             message.part->sequence}] = place;
    for (const Mox_Sms::Assembled& assembled : m_assembler.Add(message, arrived))
        Deliver(assembled, message.part ? PlacesOf(assembled) : std::vector<Place>{place});
}

// The phone has marked the part read: from now on only this file has it.
// A part that cannot be kept still waits in memory.
std::string NokiaMessages::KeepWaiting(const Arrived& arrived) {
    Mox_Sms::WaitingPart part;
    part.pdu = arrived.hex;
    part.tpduLength = arrived.tpduLength;
    part.memory = arrived.memory;
    part.index = arrived.index;
    part.arrivedMs = UtcNowMs();
    if (!TheStore().SaveWaiting(part)) {
        m_driver.say("message part not saved", "kept in memory");
        return {};
    }
    return part.id;
}

// Once, when the first reading thread starts: the parts an earlier run kept
// wait again for the time they have left, counted from when the first part
// of their message came; those whose time is up are stored at once.
void NokiaMessages::RestoreWaiting() {
    if (m_bRestored)
        return;
    m_bRestored = true;
    Mox_Sms::Store& store = TheStore();
    for (const Mox_Sms::WaitingPart& part : store.LoadWaiting()) {
        Mox_Sms::Decoded decoded = Mox_Sms::DecodeHex(part.pdu, size_t(part.tpduLength));
        const Mox_Sms::Message& message = decoded.message;
        if (decoded.error != Mox_Sms::Error::None || !message.part)
            continue; // not a file this class wrote: left as it is
        if (m_assembler.Holds(message)) {
            store.RemoveWaiting(part.id); // the same part twice
            continue;
        }
        long long waited = std::max(0LL, UtcNowMs() - part.arrivedMs);
        Assemble(message, Place{part.index, part.memory, part.id},
                 Now() - std::chrono::milliseconds(waited));
    }
    ExpireParts();
}

std::vector<NokiaMessages::Place> NokiaMessages::PlacesOf(const Mox_Sms::Assembled& assembled) {
    std::vector<Place> places;
    for (const Mox_Sms::Message& part : assembled.parts) {
        if (!part.part)
            continue;
        auto found = m_partPlaces.find(PartKey{part.address.text, part.part->reference,
                                               part.part->total, part.part->sequence});
        if (found == m_partPlaces.end())
            continue;
        places.push_back(found->second);
        m_partPlaces.erase(found);
    }
    return places;
}

void NokiaMessages::ExpireParts() {
    for (const Mox_Sms::Assembled& assembled : m_assembler.Expire(Now()))
        Deliver(assembled, PlacesOf(assembled));
}

NokiaMessages::DeliveredPart NokiaMessages::DeliveredKey(const Mox_Sms::Message& part) {
    return {part.address.text, part.part->reference, part.part->sequence, part.sent.UtcSeconds()};
}

// The parts of the last messages delivered, the oldest forgotten first.
void NokiaMessages::RememberParts(const Mox_Sms::Assembled& assembled) {
    for (const Mox_Sms::Message& part : assembled.parts) {
        if (!part.part || !m_deliveredParts.insert(DeliveredKey(part)).second)
            continue;
        m_deliveredOrder.push_back(DeliveredKey(part));
        if (m_deliveredOrder.size() > kDeliveredPartsKept) {
            m_deliveredParts.erase(m_deliveredOrder.front());
            m_deliveredOrder.pop_front();
        }
    }
}

// A message held already (read on an earlier link, or listed again) is
// neither saved nor reported again.
void NokiaMessages::Deliver(const Mox_Sms::Assembled& assembled, const std::vector<Place>& places) {
    RememberParts(assembled);
    Mox_Sms::Record record;
    record.direction = Mox_Sms::Direction::Received;
    record.status = assembled.complete ? Mox_Sms::Status::Received : Mox_Sms::Status::Incomplete;
    record.number = assembled.first.address.text;
    record.utcSeconds = assembled.first.sent.UtcSeconds();
    record.zoneQuarters = assembled.first.sent.zoneQuarters;
    record.text = assembled.text;
    for (const Place& place : places) {
        if (place.index < 0)
            continue;
        if (record.index < 0) {
            record.index = place.index;
            record.memory = place.memory;
        } else {
            record.otherIndexes.push_back(place.index);
        }
    }
    Unsaved message{record, {}};
    for (const Place& place : places)
        if (!place.waiting.empty())
            message.waiting.push_back(place.waiting);
    if (TheStore().Holds(record)) {
        m_driver.say("message held already", nullptr);
        RemoveWaiting(message.waiting);
        return;
    }
    SaveAndRaise(message);
}

// Only a message whose file is written counts as received; one that cannot
// be written waits here and is tried again, its parts' files kept till then.
void NokiaMessages::SaveAndRaise(Unsaved& message) {
    if (!TheStore().Save(message.record)) {
        m_driver.say("message not saved", "trying again");
        m_unsaved.push_back(message);
        return;
    }
    RemoveWaiting(message.waiting);
    m_driver.raise(MOX_EVENT_SMS_RECEIVED, &message.record);
}

void NokiaMessages::RemoveWaiting(const std::vector<std::string>& waiting) {
    for (const std::string& id : waiting)
        if (!TheStore().RemoveWaiting(id))
            m_driver.say("message part not removed", id.c_str());
}

void NokiaMessages::RetryUnsaved() {
    std::vector<Unsaved> waiting;
    waiting.swap(m_unsaved);
    for (Unsaved& message : waiting)
        SaveAndRaise(message);
}

Mox_Sms::Store& NokiaMessages::TheStore() {
    std::lock_guard guard(m_storeLock);
    if (!m_store)
        m_store = std::make_unique<Mox_Sms::Store>(Mox_Sms::Store::DefaultFolder());
    return *m_store;
}

// ------------------------------------------------------------ engine worker

bool NokiaMessages::Send(const Mox_Sms::Outgoing& message) {
    Mox_Sms::Record record;
    record.direction = Mox_Sms::Direction::Sent;
    record.number = Mox_Sms::Recipient(message.number);
    record.text = message.text;
    record.utcSeconds = UtcNow();
    std::u16string failure;
    bool connected = m_bConnected;
    if (!connected) {
        failure = TranslateTextW(u"Il telefono non è connesso");
    } else {
        Mox_Sms::SubmitRequest request;
        request.destination = record.number;
        request.text = message.text;
        request.reference = std::uint8_t(++m_nextReference);
        Mox_Sms::Encoded encoded = Mox_Sms::EncodeSubmit(request);
        if (encoded.error != Mox_Sms::Error::None)
            failure = TranslateTextW(u"Numero non valido");
        for (const Mox_Sms::SubmitPart& part : encoded.parts)
            if (!SendPart(part, failure))
                break;
    }
    record.status = failure.empty() ? Mox_Sms::Status::Sent : Mox_Sms::Status::Failed;
    record.failure = failure;
    m_driver.say(failure.empty() ? "message sent" : "message not sent", nullptr);
    if (!TheStore().Save(record))
        m_driver.say("sent message not saved", nullptr);
    m_driver.raise(MOX_EVENT_SMS_SENT, &record);
    return connected;
}

// One AT+CMGS: the PDU goes out from the receive thread at the prompt; the
// final result ends the wait. A phone that never prompted may still wait
// for a PDU: an escape makes it give up.
bool NokiaMessages::SendPart(const Mox_Sms::SubmitPart& part, std::u16string& failure) {
    std::lock_guard command(m_commandLock);
    {
        std::lock_guard guard(m_lock);
        m_prompted = part.hex + kCtrlZ;
        m_await = Await::Prompt;
        m_outcome = SendOutcome();
        m_awaitedFinal = CommandSend;
    }
    CommandWithText(CommandSend, "AT+CMGS=" + std::to_string(part.tpdu.size()) + "\r", SendTimeout);
    SendOutcome outcome;
    bool answered;
    {
        std::lock_guard guard(m_lock);
        outcome = m_outcome;
        answered = m_awaitedFinal == 0;
        m_awaitedFinal = 0;
        m_await = Await::Nothing;
        m_prompted.clear();
    }
    if (!answered) {
        failure = TranslateTextW(u"Il telefono non ha risposto");
        m_driver.write(&kEscape, 1);
        return false;
    }
    if (outcome.ok && outcome.prompted)
        return true;
    failure = outcome.cmsError >= 0
                  ? nokia::SmsFailureText(outcome.cmsError)
                  : std::u16string(TranslateTextW(u"Il telefono ha rifiutato il messaggio"));
    return false;
}

// Phones give a freed place to the next message, so each place is read
// first and deleted only while it holds the record's own message; one that
// holds another, or nothing, is no longer the record's.
bool NokiaMessages::Delete(const std::string& id) {
    Mox_Sms::Record record;
    if (!m_bConnected || !TheStore().Load(id, record))
        return false;
    std::vector<int> indexes = record.otherIndexes;
    if (record.index >= 0)
        indexes.insert(indexes.begin(), record.index);
    bool gone = false;
    for (size_t done = 0; done < indexes.size(); ++done) {
        std::lock_guard command(m_commandLock);
        UseMemory(record.memory);
        PlaceHolds holds = CheckPlace(record, indexes[done]);
        if (holds == PlaceHolds::Other) {
            gone = true;
            continue;
        }
        if (holds == PlaceHolds::Record && DeleteAt(indexes[done]))
            continue;
        // The parts deleted so far are no longer the record's.
        m_driver.say("message not deleted", nullptr);
        if (done > 0) {
            record.index = indexes[done];
            record.otherIndexes.assign(indexes.begin() + long(done) + 1, indexes.end());
            TheStore().Save(record);
        }
        return false;
    }
    if (gone)
        m_driver.say("message no longer on the phone", nullptr);
    record.memory.clear();
    record.index = -1;
    record.otherIndexes.clear();
    TheStore().Save(record);
    m_driver.raise(MOX_EVENT_SMS_DELETED, &record);
    return true;
}

// Under the command lock. An empty place answers an error, which is as
// good as another message there.
NokiaMessages::PlaceHolds NokiaMessages::CheckPlace(const Mox_Sms::Record& record, int index) {
    {
        std::lock_guard guard(m_lock);
        m_readIndex = index;
        m_lastMemory = m_memoryInUse.empty() ? "SM" : m_memoryInUse;
        m_bChecking = true;
        m_checked = Arrived();
        m_outcome = SendOutcome();
        m_awaitedFinal = CommandRead;
    }
    CommandWithText(CommandRead, "AT+CMGR=" + std::to_string(index) + "\r",
                    Mox_Phone::ReplyTimeout);
    std::lock_guard guard(m_lock);
    m_bChecking = false;
    bool answered = m_awaitedFinal == 0;
    m_awaitedFinal = 0;
    if (!answered)
        return PlaceHolds::NoAnswer;
    return IsRecordsMessage(record, m_checked) ? PlaceHolds::Record : PlaceHolds::Other;
}

// The same sender, time stamp and text; a part of a joined message carries
// a piece of the text and may reach the service centre a little later than
// the first.
bool NokiaMessages::IsRecordsMessage(const Mox_Sms::Record& record, const Arrived& read) {
    constexpr long long kPartsSpread = 3600;
    if (read.hex.empty())
        return false;
    Mox_Sms::Decoded decoded = Mox_Sms::DecodeHex(read.hex, size_t(read.tpduLength));
    const Mox_Sms::Message& message = decoded.message;
    if (decoded.error != Mox_Sms::Error::None || message.kind != Mox_Sms::Kind::Deliver ||
        message.address.text != record.number)
        return false;
    long long stamp = message.sent.UtcSeconds();
    if (!message.part)
        return stamp == record.utcSeconds && message.text == record.text;
    return std::llabs(stamp - record.utcSeconds) <= kPartsSpread && !message.text.empty() &&
           record.text.find(message.text) != std::u16string::npos;
}

// Under the command lock. A place emptied on the handset already is gone too.
bool NokiaMessages::DeleteAt(int index) {
    {
        std::lock_guard guard(m_lock);
        m_outcome = SendOutcome();
        m_awaitedFinal = CommandDelete;
    }
    CommandWithText(CommandDelete, "AT+CMGD=" + std::to_string(index) + "\r",
                    Mox_Phone::ReplyTimeout);
    std::lock_guard guard(m_lock);
    m_awaitedFinal = 0;
    return m_outcome.ok || m_outcome.cmsError == 321;
}
