// Joins the parts of concatenated messages. Parts are kept by sender,
// reference and part count until all have come, then given back joined in
// order; parts still waiting for the rest after the timeout are given back
// as they are, marked incomplete. The caller passes the time in, so the
// assembler itself reads no clock.
#pragma once

#include <chrono>
#include <map>
#include <tuple>
#include <vector>

#include "Mox_SmsTypes.h"

namespace Mox_Sms {

struct Assembled {
    Message first;       // the first part that came: its sender, time stamp, coding
    std::u16string text; // every part present, in order
    bool complete = true;
    std::vector<std::uint8_t> missing; // sequence numbers of the absent parts
    std::vector<Message> parts;        // the present parts, in order
};

} // namespace Mox_Sms

class Mox_SmsAssembler {
public:
    using Clock = std::chrono::steady_clock;

    explicit Mox_SmsAssembler(Clock::duration timeout = std::chrono::seconds(60));

    // A message that is not a part comes back at once, and so does the
    // message that a part completes; otherwise nothing. A part that has come
    // already is dropped.
    std::vector<Mox_Sms::Assembled> Add(const Mox_Sms::Message& message, Clock::time_point now);
    // Whether this part has come already and waits for the others.
    bool Holds(const Mox_Sms::Message& message) const;
    // The messages whose first part came a timeout or more before `now`.
    std::vector<Mox_Sms::Assembled> Expire(Clock::time_point now);
    // When the oldest waiting message expires; time_point::max() when none waits.
    Clock::time_point NextExpiry() const;
    std::size_t Waiting() const { return m_mapPending.size(); }

private:
    using Key = std::tuple<Mox_Sms::NumberType, std::u16string, std::uint16_t, std::uint8_t, bool>;
    struct Pending {
        Clock::time_point arrived;
        Mox_Sms::Message first;
        std::map<std::uint8_t, Mox_Sms::Message> parts;
    };

    static Key KeyOf(const Mox_Sms::Message& message);
    static Mox_Sms::Assembled Join(Pending& pending, std::uint8_t total);

    Clock::duration m_timeout;
    std::map<Key, Pending> m_mapPending;
};
