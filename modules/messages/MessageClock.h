// When a message was sent, as the list and the conversation show it: the
// time of day for today's messages, day and month before that, and the
// year too for another year's; all in the computer's local time.
#pragma once

#include <string>

class MessageClock {
public:
    // Now, from the platform's clock.
    static MessageClock Now();
    MessageClock(long long utcNow, long long localOffset)
        : m_utcNow(utcNow), m_offset(localOffset) {}

    // For list rows: "14:07" today, "31/12" earlier this year, "31/12/25"
    // before. For a conversation's messages the time of day is always
    // there: "14:07", "31/12 14:07", "31/12/25 14:07".
    std::u16string Short(long long utcSeconds) const;
    std::u16string Long(long long utcSeconds) const;

private:
    struct Civil {
        int year, month, day, hour, minute;
    };
    Civil LocalOf(long long utcSeconds) const;

    long long m_utcNow;
    long long m_offset; // seconds the local time is ahead of UTC
};
