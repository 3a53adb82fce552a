#include "MessageClock.h"

#include <platform/kernel.h>
#include <platform/wstr.h>

namespace {

constexpr long long kDay = 86400;

// Days since 1970-01-01 of a date of the Gregorian calendar.
long long DaysOf(long long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + (long long)dayOfEra - 719468;
}

long long SecondsOf(const SYSTEMTIME& time) {
    return DaysOf(time.wYear, time.wMonth, time.wDay) * kDay + time.wHour * 3600LL +
           time.wMinute * 60LL + time.wSecond;
}

long long FloorDiv(long long a, long long b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

} // namespace

MessageClock MessageClock::Now() {
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    const long long now = SecondsOf(utc);
    // Rounded to whole minutes: the two readings may straddle a second.
    const long long offset = FloorDiv(SecondsOf(local) - now + 30, 60) * 60;
    return MessageClock(now, offset);
}

MessageClock::Civil MessageClock::LocalOf(long long utcSeconds) const {
    const long long local = utcSeconds + m_offset;
    long long days = FloorDiv(local, kDay);
    const long long second = local - days * kDay;
    // The inverse of DaysOf.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2));
    return Civil{year, month, day, int(second / 3600), int(second / 60 % 60)};
}

std::u16string MessageClock::Short(long long utcSeconds) const {
    const Civil then = LocalOf(utcSeconds), now = LocalOf(m_utcNow);
    WCHAR text[24] = {};
    if (then.year == now.year && then.month == now.month && then.day == now.day)
        swprintf(text, 24, u"%02d:%02d", then.hour, then.minute);
    else if (then.year == now.year)
        swprintf(text, 24, u"%02d/%02d", then.day, then.month);
    else
        swprintf(text, 24, u"%02d/%02d/%02d", then.day, then.month, then.year % 100);
    return text;
}

std::u16string MessageClock::Long(long long utcSeconds) const {
    const Civil then = LocalOf(utcSeconds), now = LocalOf(m_utcNow);
    WCHAR text[32] = {};
    if (then.year == now.year && then.month == now.month && then.day == now.day)
        swprintf(text, 32, u"%02d:%02d", then.hour, then.minute);
    else if (then.year == now.year)
        swprintf(text, 32, u"%02d/%02d %02d:%02d", then.day, then.month, then.hour, then.minute);
    else
        swprintf(text, 32, u"%02d/%02d/%02d %02d:%02d", then.day, then.month, then.year % 100,
                 then.hour, then.minute);
    return text;
}
