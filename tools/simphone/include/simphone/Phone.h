// A simulated Nokia GSM phone that can be driven from any thread: it serves
// its AT dialogue on a descriptor (one end of a socket pair, a TCP
// connection, a pseudo-terminal) from a thread of its own, and the control
// calls below change what it reports, make it ring, or break the link.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simphone/Clock.h"
#include "simphone/Responder.h"

namespace simphone {

class Phone {
public:
    explicit Phone(Clock clock = Clock::Steady());
    ~Phone();
    Phone(const Phone&) = delete;
    Phone& operator=(const Phone&) = delete;

    // Serves the dialogue on `fd` until the link drops, taking over the
    // descriptor (closed when the link ends). A link served already is
    // dropped first: the phone has one cable.
    void Attach(int fd);
    // True while a link is served.
    bool Linked() const;
    // How many links were attached so far.
    int Links() const;

    // Control. Each takes effect at once, also while no link is served.
    // Rings every `periodMs` of the phone's clock; see Responder::Ring.
    void Ring(const std::string& number, int rings = 0,
              uint64_t periodMs = Responder::kRingPeriodMs, bool plusDropped = false);
    void Hangup();
    void HangupRemote();
    void Pickup();
    void SetCallListShown(bool shown);
    void SetCallListSilent(bool silent);
    void SetOperatorNamedLate(bool late);
    void SetAnswerNoCarrier(bool on);
    void SetAnswerDelay(uint64_t ms);
    void SetSignal(int rssi);
    void SetBattery(int status, int level);
    void SetOperator(const std::string& name);
    void MoveToCell(const std::string& lac, const std::string& cell);
    void SetSilent(bool silent);
    void SetReplyDelay(uint64_t ms);
    void SendGarbage();
    void SendLongLine(size_t bytes = Responder::kLongLineBytes);
    void SetRingCounterShown(bool shown);
    void SetCallStateReports(bool on);
    void SetDialOutcome(DialOutcome outcome, uint64_t afterMs = Responder::kDialOutcomeMs);
    void SetDialReplyLate(bool late);
    std::string Dialled() const;
    void SetModel(const std::string& model);
    void SetImei(const std::string& imei);
    // A text message reaches the phone (see Responder::ReceiveSms); its index.
    int ReceiveSms(const SmsDeliver& message);
    // Non-zero: AT+CMGS is refused with +CMS ERROR: `code`.
    void SetSmsSendFailure(int code);
    // The PDUs AT+CMGS took, and the indexes of the messages kept.
    std::vector<std::string> SubmittedSms() const;
    std::vector<int> SmsIndexes() const;
    // Breaks the link as a pulled cable would; the phone keeps its state.
    void Drop();

    // What the phone received and where it stands.
    std::vector<std::string> Log() const;
    void ClearLog();
    CallState Call() const;
    int RingCounter() const;
    bool Echo() const;

    // Waits at most `timeoutMs` (on the phone's clock) until `done` holds.
    bool WaitUntil(const std::function<bool(const Responder&)>& done, uint64_t timeoutMs) const;
    // Waits until the log holds `command` at index `from` or later.
    bool WaitForCommand(const std::string& command, uint64_t timeoutMs, size_t from = 0) const;

    const Clock& GetClock() const { return clock_; }

private:
    struct Link;

    template <typename F> void Change(F change);
    void Serve(std::shared_ptr<Link> link);
    bool Send(Link& link, const std::string& bytes);
    void StopLink();

    Clock clock_;
    std::mutex attach_; // serialises Attach and the destructor
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable Responder responder_;
    std::shared_ptr<Link> link_;    // the link served, while it lasts
    std::shared_ptr<Link> serving_; // the link whose thread may still run
    int links_ = 0;
};

} // namespace simphone
