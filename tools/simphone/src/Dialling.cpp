// The calls the computer places with ATD<number>; and how the other side
// takes them.
#include <algorithm>
#include <utility>

#include "simphone/Responder.h"

namespace simphone {
namespace {

constexpr size_t kMaxDialled = 20;

bool IsDialSymbol(char c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#';
}

// What this phone dials: a leading '+', then digits, '*' and '#'.
bool Diallable(std::string_view number) {
    std::string_view symbols = number.substr(!number.empty() && number[0] == '+' ? 1 : 0);
    return !symbols.empty() && symbols.size() <= kMaxDialled &&
           std::all_of(symbols.begin(), symbols.end(), IsDialSymbol);
}

} // namespace

void Responder::SetDialOutcome(DialOutcome outcome, uint64_t afterMs) {
    dialOutcome_ = outcome;
    dialOutcomeMs_ = std::max<uint64_t>(afterMs, 1);
}

// The dial string is the rest of the command line; only a voice call (a
// string ended by ';') is placed, one at a time. The phone answers at once,
// as most do: the call goes on in the list of calls, and its end is said on
// its own line; or, told to answer late, only once the other side took the
// call, with what became of it as the reply.
bool Responder::Dial(std::string_view body, size_t& pos, Reply& reply) {
    std::string_view rest = body.substr(pos);
    pos = body.size();
    if (rest.empty() || rest.back() != ';')
        return false;
    std::string_view number = rest.substr(0, rest.size() - 1);
    if (!Diallable(number) || call_ != CallState::Idle)
        return false;
    dialled_ = std::string(number);
    if (dialOutcome_ == DialOutcome::NoDialtone) {
        reply.final = Final::NoDialtone;
        return false;
    }
    if (dialOutcome_ == DialOutcome::Error)
        return false;
    call_ = CallState::Dialling;
    outgoing_ = true;
    alerting_ = false;
    caller_ = dialled_;
    plusDropped_ = false;
    alertAt_ = now_ + std::min(kDialAlertMs, dialOutcomeMs_);
    outcomeAt_ = now_ + dialOutcomeMs_;
    if (dialReplyLate_) {
        extraDelay_ = dialOutcomeMs_;
        lateDial_ = true;
        if (dialOutcome_ == DialOutcome::Busy)
            reply.final = Final::Busy;
        else if (dialOutcome_ == DialOutcome::NoAnswer)
            reply.final = Final::NoAnswer;
        return dialOutcome_ == DialOutcome::Answer;
    }
    return true;
}

// While its dial reply is still to come, a phone takes any character it
// receives as the user giving up: the call ends, the reply is NO CARRIER and
// the character is lost.
bool Responder::AbortLateDial(uint64_t now) {
    if (!lateDialDue_)
        return false;
    uint64_t due = *std::exchange(lateDialDue_, std::nullopt);
    if (due <= now)
        return false;
    auto reply = std::find_if(output_.rbegin(), output_.rend(),
                              [due](const Pending& p) { return p.due == due; });
    if (reply != output_.rend())
        output_.erase(std::next(reply).base());
    EndCall();
    lastReplyDue_ = now;
    Queue(now, "\r\nNO CARRIER\r\n");
    return true;
}

void Responder::RunDialTimers(uint64_t now) {
    if (call_ != CallState::Dialling)
        return;
    if (!alerting_ && alertAt_ <= now)
        alerting_ = true;
    if (outcomeAt_ > now)
        return;
    now_ = outcomeAt_;
    switch (dialOutcome_) {
    case DialOutcome::Answer:
        Answered();
        break;
    case DialOutcome::Busy:
        EndCall();
        if (!dialReplyLate_)
            Unsolicited("BUSY", outcomeAt_);
        break;
    case DialOutcome::NoAnswer:
        EndCall();
        if (!dialReplyLate_)
            Unsolicited("NO ANSWER", outcomeAt_);
        break;
    default:
        EndCall();
        break;
    }
}

void Responder::ConsiderDialDeadlines(std::optional<uint64_t>& next) const {
    if (call_ != CallState::Dialling)
        return;
    uint64_t at = alerting_ ? outcomeAt_ : alertAt_;
    next = next ? std::min(*next, at) : at;
}

} // namespace simphone
