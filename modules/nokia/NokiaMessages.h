// The driver's text messages, in PDU mode: what arrived while Vantor was away
// is listed at each connection (AT+CMGL=0), a message the phone announces
// (+CMTI) is read at once (AT+CMGR), parts of a concatenated message are
// joined, and each message is saved in the user's message folder before it
// is reported. Sending (AT+CMGS with its "> " prompt) and deleting from the
// phone (AT+CMGD) run on the caller's thread, the engine worker's.
//
// Threads: the receive thread hands over lines and the prompt; a thread of
// this class's own, from each connection until the link and the last
// waiting part are gone, sends the reading commands, saves what they bring
// and stores what stays incomplete; one lock keeps the commands of the
// reading thread and of the worker apart.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <platform/types.h>

#include "Mox_SmsAssembler.h"
#include "Mox_SmsEncoder.h"
#include "Mox_SmsStore.h"

class NokiaMessages {
public:
    // Places in the driver's command table.
    static constexpr long CommandPduMode = 24;    // AT+CMGF=0
    static constexpr long CommandListUnread = 25; // AT+CMGL=0
    static constexpr long CommandRead = 26;       // AT+CMGR=<index>
    static constexpr long CommandSend = 27;       // AT+CMGS=<length>
    static constexpr long CommandDelete = 28;     // AT+CMGD=<index>
    static constexpr long CommandMemory = 29;     // AT+CPMS="<memory>"
    // How long a part of a concatenated message waits for the others.
    static constexpr DWORD PartsTimeout = 60000;
    // How long the phone may take to hand a message to the network.
    static constexpr long SendTimeout = 60000;

    // What the driver lends: sending one command of its table and waiting
    // for the reply, writing bytes to the phone as they are, writing the
    // text of a table place, raising an event, a debug line.
    struct Driver {
        std::function<long(long command, long timeout)> command;
        std::function<long(const char* bytes, long length)> write;
        std::function<void(long command, const char* text)> setText;
        std::function<void(long code, void* data)> raise;
        std::function<void(const char* what, const char* detail)> say;
    };

    explicit NokiaMessages(Driver driver);
    ~NokiaMessages();
    NokiaMessages(const NokiaMessages&) = delete;
    NokiaMessages& operator=(const NokiaMessages&) = delete;

    // The fixed texts of the table places above.
    static const char* FixedText(long command);

    // The phone is initialised: PDU mode, then the messages waiting (two
    // commands on the caller's thread).
    void Connected();
    void Disconnected();
    bool IsConnected() const { return m_bConnected; }
    // Ends the message thread; the driver is going.
    void Stop() { StopThread(); }

    // Receive thread. A line that belongs to the messages: true when taken.
    bool TakeLine(const char* line, long length);
    // A final result ("OK", "ERROR", "+CMS ERROR: n") that ended the
    // command `command` of the driver's table, the one last written.
    void TakeFinal(long command, const char* line, long length);
    // The bytes held after the last line end: true when they were the
    // prompt of AT+CMGS, whose PDU WritePrompted then sends.
    bool TakePrompt(const char* held, long length);
    // Receive thread, once it holds no lock of the driver.
    void WritePrompted();

    // Engine worker: sends the message and stores it as sent or failed
    // (event 31). False when no phone is connected.
    bool Send(const Mox_Sms::Outgoing& message);
    // Engine worker: deletes the stored record's message from the phone,
    // then saves the record without its place there (event 32).
    bool Delete(const std::string& id);

    // Body of the reading thread.
    DWORD ThreadProc();

private:
    enum class Await { Nothing, Pdu, Prompt };
    struct Arrived {
        std::string hex;
        long tpduLength = 0;
        int index = -1;
        std::string memory;
    };
    struct SendOutcome {
        bool prompted = false;
        bool reference = false; // "+CMGS: <mr>" came
        bool ok = false;
        int cmsError = -1; // -1: none
        bool error = false;
    };
    // Where a message or a part of one waits on the phone, and the file
    // that keeps a part on this computer until its message is stored.
    struct Place {
        int index = -1;
        std::string memory;
        std::string waiting;
    };
    // A message whose file could not be written yet, and the files of its
    // parts, removed once it is.
    struct Unsaved {
        Mox_Sms::Record record;
        std::vector<std::string> waiting;
    };
    using PartKey = std::tuple<std::u16string, std::uint16_t, std::uint8_t, std::uint8_t>;
    // A part of a message delivered already: sender, reference, sequence and
    // time stamp.
    using DeliveredPart = std::tuple<std::u16string, std::uint16_t, std::uint8_t, long long>;
    static constexpr size_t kDeliveredPartsKept = 256;
    // What a place on the phone holds now, against a stored record.
    enum class PlaceHolds { Record, Other, NoAnswer };

    void StartThread();
    void StopThread();
    void Wake();
    void RunReads();
    void ReadOne(int index, const std::string& memory);
    void TakeArrived();
    void Receive(const Arrived& arrived);
    void RestoreWaiting();
    void Assemble(const Mox_Sms::Message& message, const Place& place,
                  Mox_SmsAssembler::Clock::time_point arrived);
    std::string KeepWaiting(const Arrived& arrived);
    void Deliver(const Mox_Sms::Assembled& assembled, const std::vector<Place>& places);
    std::vector<Place> PlacesOf(const Mox_Sms::Assembled& assembled);
    static DeliveredPart DeliveredKey(const Mox_Sms::Message& part);
    void RememberParts(const Mox_Sms::Assembled& assembled);
    void SaveAndRaise(Unsaved& message);
    void RemoveWaiting(const std::vector<std::string>& waiting);
    void RetryUnsaved();
    void ExpireParts();
    DWORD WaitTime();
    Mox_SmsAssembler::Clock::time_point Now();
    void UseMemory(const std::string& memory);
    long CommandWithText(long command, const std::string& text, long timeout);
    bool SendPart(const Mox_Sms::SubmitPart& part, std::u16string& failure);
    void ParseNotice(const char* line, long length);
    bool ParseListing(const char* line, long length, bool listed);
    PlaceHolds CheckPlace(const Mox_Sms::Record& record, int index);
    static bool IsRecordsMessage(const Mox_Sms::Record& record, const Arrived& read);
    bool DeleteAt(int index);
    Mox_Sms::Store& TheStore();

    Driver m_driver;
    std::atomic<bool> m_bConnected{false};
    std::atomic<HANDLE> m_hThread{nullptr};
    std::atomic<HANDLE> m_hWake{nullptr};
    // Held for each command of this class, so that a read and a send never
    // share the phone's dialogue.
    std::mutex m_commandLock;
    // The memory chosen with AT+CPMS on this link; empty until one is.
    // Under the command lock.
    std::string m_memoryInUse;

    // Under m_lock: what the receive thread and the reading thread share.
    std::mutex m_lock;
    bool m_bThreadRunning = false;
    std::vector<std::pair<int, std::string>> m_toRead;
    std::vector<Arrived> m_arrived;
    Await m_await = Await::Nothing;
    Arrived m_pending;    // the header of the answer whose PDU line comes next
    int m_readIndex = -1; // the place AT+CMGR reads
    std::string m_lastMemory = "SM";
    // The command (a send or delete) whose outcome is wanted; 0: none. Only
    // the final result that ends that command, once written, is its outcome.
    long m_awaitedFinal = 0;
    std::string m_prompted;     // the PDU and Ctrl-Z for the awaited prompt
    std::string m_promptAnswer; // the same once the prompt came, to be written
    SendOutcome m_outcome;
    // While a place is read to be checked before it is deleted, its PDU
    // comes here rather than to the arrived messages.
    bool m_bChecking = false;
    Arrived m_checked;

    // The reading thread's own.
    Mox_SmsAssembler m_assembler{std::chrono::milliseconds(PartsTimeout)};
    std::map<PartKey, Place> m_partPlaces;
    std::vector<Unsaved> m_unsaved;
    bool m_bRestored = false; // the parts kept by an earlier run are back in the assembler
    // So that a part read again once its message is out starts no new one.
    std::set<DeliveredPart> m_deliveredParts;
    std::deque<DeliveredPart> m_deliveredOrder;
    DWORD m_dwLastTick = 0;
    long long m_llElapsed = 0;
    std::unique_ptr<Mox_Sms::Store> m_store;
    std::mutex m_storeLock;
    std::atomic<unsigned> m_nextReference{0};
};
