// The simulated phone's dialogue: bytes from the computer in, bytes for the
// computer out, on a clock that the caller passes in. No threads and no
// descriptors, so every reply can be checked without a port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simphone/SmsMemory.h"

namespace simphone {

// Dialling: a call placed with ATD that the other side has not answered yet.
enum class CallState { Idle, Ringing, Active, Dialling };

// How the other side takes a call placed with ATD.
enum class DialOutcome { Answer, Busy, NoAnswer, NoDialtone, Error };

class Responder {
public:
    Responder();

    // Bytes received from the computer at `now` (milliseconds).
    void Receive(std::string_view bytes, uint64_t now);
    // Runs what is due at `now` (a ring, a caller giving up) and hands over
    // every byte due for sending by then.
    std::string TakeOutput(uint64_t now);
    // Runs what is due at `now` and keeps the output for TakeOutput.
    void Advance(uint64_t now) { RunTimers(now); }
    // Forgets output not sent yet: what a phone says while no cable is plugged in.
    void DiscardOutput() { output_.clear(); }
    // The time at which something is next due; none while the phone waits
    // for input only.
    std::optional<uint64_t> NextDeadline() const;

    // An incoming call from `number` that rings at once and then every
    // `periodMs`; the caller gives up one period after the last of `rings`
    // rings (0: never).
    // With `plusDropped`, an international number goes out as many phones
    // send it: without its "+", as type 145.
    void Ring(const std::string& number, int rings, uint64_t now, uint64_t periodMs = kRingPeriodMs,
              bool plusDropped = false);
    // The other party ends the call, ringing or answered; only an answered
    // call is reported ("NO CARRIER"), as phones that say nothing do.
    void Hangup(uint64_t now);
    // The other party ends the call and the phone says so: "NO CARRIER",
    // ringing or answered.
    void HangupRemote(uint64_t now);
    // The user picks the ringing call up on the handset itself.
    void Pickup(uint64_t now);
    void SetSignal(int rssi) { rssi_ = rssi; }
    void SetBattery(int status, int level);
    void SetOperator(const std::string& name) { operator_ = name; }
    // Moves to another cell; reported at once when the computer asked for
    // registration reports with location.
    void MoveToCell(const std::string& lac, const std::string& cell, uint64_t now);
    // A silent phone takes commands (and logs them) but neither echoes nor answers.
    void SetSilent(bool silent) { silent_ = silent; }
    // A delay before each reply (the echo stays immediate).
    void SetReplyDelay(uint64_t ms) { replyDelay_ = ms; }
    void SendGarbage(uint64_t now);
    // A line of `bytes` digits, longer than any reply.
    void SendLongLine(uint64_t now, size_t bytes = kLongLineBytes);
    // Off: S1 has no value, and "ATS1?" is answered with a bare "OK", as
    // some phones do.
    void SetRingCounterShown(bool shown) { ringCounterShown_ = shown; }
    // On: each change of the call is reported unsolicited, in the form
    // `*ECAV: <id>,<state>,<type>,,,"<number>",<number type>`.
    void SetCallStateReports(bool on) { callStateReports_ = on; }
    // Off: "AT+CLCC" is answered "ERROR", as phones that cannot list calls do.
    void SetCallListShown(bool shown) { callListShown_ = shown; }
    // On: AT+CLCC gets no reply at all, as on phones that do not know it
    // and say nothing.
    void SetCallListSilent(bool silent) { callListSilent_ = silent; }
    // On: "AT+COPS?" names no operator until the computer asks for the long
    // name ("AT+COPS=3,0"), which ATZ forgets.
    void SetOperatorNamedLate(bool late) { operatorNamedLate_ = late; }
    // On: "ATA" and "AT+CHUP" are answered "NO CARRIER", and the call ends.
    void SetAnswerNoCarrier(bool on) { answerNoCarrier_ = on; }
    // A delay before the reply to "ATA" (on top of the reply delay).
    void SetAnswerDelay(uint64_t ms) { answerDelay_ = ms; }
    // How the next calls placed turn out, `afterMs` after they were dialled
    // (busy, no answer, answered); no dial tone and an error are said at once.
    void SetDialOutcome(DialOutcome outcome, uint64_t afterMs = kDialOutcomeMs);
    // Late: ATD is answered only once the other side has taken the call
    // ("OK" when answered, "BUSY", "NO ANSWER"), as some phones do.
    void SetDialReplyLate(bool late) { dialReplyLate_ = late; }
    // The number of the last call placed ("ATD<number>;").
    const std::string& Dialled() const { return dialled_; }
    // A text message reaches the phone: kept in its memory and announced
    // with +CMTI when the computer asked for that (AT+CNMI=,1). Its index,
    // or 0 when the memory is full.
    int ReceiveSms(const SmsDeliver& message, uint64_t now);
    SmsMemory& Sms() { return sms_; }
    const SmsMemory& Sms() const { return sms_; }
    void SetModel(const std::string& model) { model_ = model; }
    void SetImei(const std::string& imei) { imei_ = imei; }

    // Every command line received, from "AT" on, without its CR.
    const std::vector<std::string>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    CallState Call() const { return call_; }
    int RingCounter() const { return ringCounter_; }
    bool Echo() const { return echo_; }
    const std::string& Model() const { return model_; }
    const std::string& Imei() const { return imei_; }

    static constexpr uint64_t kRingPeriodMs = 3000;
    // A call placed rings at the other side this long after it was dialled.
    static constexpr uint64_t kDialAlertMs = 1000;
    static constexpr uint64_t kDialOutcomeMs = 4000;
    // Call states of the call-state reports.
    static constexpr int kCallIdle = 0;
    static constexpr int kCallAlerting = 2;
    static constexpr int kCallActive = 3;
    // The ring counter clears when no ring came for this long.
    static constexpr uint64_t kRingCounterResetMs = 8000;
    static constexpr size_t kLongLineBytes = 2000;
    static constexpr size_t kMaxCommandLine = 512;

private:
    enum class Final { Ok, Error, CmeError, CmsError, NoCarrier, NoDialtone, Busy, NoAnswer };
    struct Reply {
        std::vector<std::string> lines;
        Final final = Final::Ok;
        int cmeError = 0;
        int cmsError = 0;
        bool prompt = false; // "> ": the text of AT+CMGS comes next
    };
    struct Pending {
        uint64_t due;
        std::string bytes;
    };

    void ResetSettings();
    void HandleLine(uint64_t now);
    Reply Execute(std::string_view body);
    bool ExecuteBasic(std::string_view body, size_t& pos, Reply& reply);
    bool ExecuteRegister(std::string_view body, size_t& pos, Reply& reply);
    bool ExecuteExtended(std::string_view name, std::string_view args, Reply& reply);
    bool ExecuteSms(std::string_view name, std::string_view args, Reply& reply);
    void TakePduByte(char c, uint64_t now);
    static bool Fail(Reply& reply, int cmeError);
    bool SetFlag(std::string_view args, int max, int& flag, Reply& reply);
    std::string FinalText(const Reply& reply) const;
    void Queue(uint64_t due, std::string bytes);
    void QueueReply(const Reply& reply, uint64_t now);
    void Unsolicited(const std::string& line, uint64_t now);
    void RunTimers(uint64_t now);
    void RingOnce(uint64_t now);
    // Calls placed (Dialling.cpp).
    bool Dial(std::string_view body, size_t& pos, Reply& reply);
    void RunDialTimers(uint64_t now);
    void ConsiderDialDeadlines(std::optional<uint64_t>& next) const;
    bool AbortLateDial(uint64_t now);
    void Answered();
    void EndCall();
    void ReportCallState(int state);
    std::string NumberType() const;
    std::string CallerAsSent() const;
    std::string CallListLine() const;

    // Settings that ATZ restores.
    bool echo_ = true;
    int crc_ = 0;
    int clip_ = 0;
    int creg_ = 0;
    int cmee_ = 0;
    int cr_ = 0;
    std::vector<int> cnmi_;
    int autoAnswer_ = 0;
    bool operatorLongName_ = false;

    // The phone and its network.
    int rssi_ = 18;
    int batteryStatus_ = 0;
    int batteryLevel_ = 80;
    std::string operator_ = "I TIM";
    std::string lac_ = "00C3";
    std::string cell_ = "1A2B";
    std::string model_ = "Nokia 6310i";
    std::string imei_ = "351234567890125";

    // The call.
    CallState call_ = CallState::Idle;
    std::string caller_;
    int ringsLeft_ = 0; // 0: rings until answered or hung up
    uint64_t nextRing_ = 0;
    uint64_t ringPeriod_ = kRingPeriodMs;
    bool ringCounterShown_ = true;
    bool callStateReports_ = false;
    bool plusDropped_ = false;
    bool callListShown_ = true;
    bool callListSilent_ = false;
    bool operatorNamedLate_ = false;
    bool answerNoCarrier_ = false;
    uint64_t answerDelay_ = 0;
    // Set by the command being run when its reply waits longer.
    uint64_t extraDelay_ = 0;
    // The time of the input or timer being handled, for the reports it causes.
    uint64_t now_ = 0;
    int ringCounter_ = 0;
    // The call placed: its direction, how it turns out and when.
    bool outgoing_ = false;
    bool alerting_ = false;
    bool dialReplyLate_ = false;
    // Set by ATD when its reply comes late; then when that reply is due.
    bool lateDial_ = false;
    std::optional<uint64_t> lateDialDue_;
    DialOutcome dialOutcome_ = DialOutcome::Answer;
    uint64_t dialOutcomeMs_ = kDialOutcomeMs;
    uint64_t alertAt_ = 0;
    uint64_t outcomeAt_ = 0;
    std::string dialled_;
    std::optional<uint64_t> counterReset_;

    // Text messages, and the PDU being typed after the AT+CMGS prompt.
    SmsMemory sms_;
    bool awaitingPdu_ = false;
    std::string pdu_;

    // The line being typed, the replies waiting to go out, the log.
    std::string line_;
    bool lineTooLong_ = false;
    bool silent_ = false;
    uint64_t replyDelay_ = 0;
    uint64_t lastReplyDue_ = 0;
    std::vector<Pending> output_;
    std::vector<std::string> log_;
};

} // namespace simphone
