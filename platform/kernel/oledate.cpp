// OLE automation dates and texts. A DATE counts days from 30 December 1899
// with the time of day as the fraction; before that day the whole part is
// negative while the fraction still counts forward from midnight, so -1.25
// is 29 December 1899, 06:00. Texts follow the user's LC_TIME locale.
#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/internal.h"

namespace {

// Converts DATE values to and from texts and SYSTEMTIME, and manages the length-prefixed strings
// that carry the texts. The conversions meet in Moment, a day and a second that both count
// forward, so the odd sign rule of negative dates stays inside FromDate and ToDate. VarDateFromStr
// tries ReadAs with the ISO form and then with the locale's, and Check decides whether the fields
// make a real date. VarBstrFromDate goes the other way through FieldsOf and strftime_l. Locales
// come from one cache guarded by a mutex, shared by all threads.
constexpr int64_t kSecondsPerDay = 86400;
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

// ------------------------------------------------------------ calendar

// Days from 1970-01-01 in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the very end.
    year -= month <= 2;
    // Division truncates toward zero; the 399 makes it round down for negative years, so that
    // yearOfEra stays within 0 to 399.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = unsigned(year - era * 400);
    // March is month 0. (153 * m + 2) / 5 gives the days before month m: 31 for April (m = 1), 61
    // for May (m = 2).
    unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4 and dayOfEra 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + int64_t(dayOfEra) - 719468;
}

// The inverse of DaysFromCivil, with the same eras and the same years that start in March.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = unsigned(days - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes
    // 146096 - 100 + 4 - 1 = 145999 and so stays in year 399 instead of spilling into year 400.
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula: dayOfYear 305 gives index 9, December, and 306 gives index 10,
    // January.
    unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = int64_t(yearOfEra) + era * 400 + (month <= 2);
}

// `month` must be 1 to 12, as it indexes the table; callers test it first. 2000 has a 29 February,
// 1900 has not.
unsigned DaysInMonth(int64_t year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// -25569. It must stay above the two limits, which are computed from it: namespace variables of
// one file are initialised in the order they are written. The limits come to -657434 and 2958465.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);
const int64_t kFirstDay = DaysFromCivil(kFirstYear, 1, 1) - kEpochDays;
const int64_t kLastDay = DaysFromCivil(kLastYear, 12, 31) - kEpochDays;

// A moment as whole seconds counted forward from the epoch.
struct Moment {
    int64_t day = 0;    // days from 1899-12-30
    int64_t second = 0; // seconds into that day

    // Rounds the day down, where plain division would round toward zero: -1 second becomes day -1,
    // second 86399, not day 0 with a negative second.
    static Moment FromSeconds(int64_t total) {
        int64_t day = total / kSecondsPerDay;
        int64_t second = total % kSecondsPerDay;
        if (second < 0) {
            second += kSecondsPerDay;
            --day;
        }
        return {day, second};
    }
    bool InRange() const { return day >= kFirstDay && day <= kLastDay; }
};

// Puts the date on a straight time line before counting seconds: -1.25 has whole part -1 and
// fraction 0.25, so linear is -0.75, or -64800 seconds, which FromSeconds turns into day -1,
// second 21600 (06:00). Rounding to the nearest second absorbs the error of the binary fraction.
// Empty when the date is out of range or not finite.
std::optional<Moment> FromDate(DATE date) {
    // A coarse test that keeps llround within its range; InRange decides exactly after rounding.
    // The lower bound needs the extra day because -657434.5 is still noon of the first day.
    if (!std::isfinite(date) || date < double(kFirstDay) - 1 || date > double(kLastDay) + 2)
        return std::nullopt;
    double whole = std::trunc(date);
    double linear = whole + std::fabs(date - whole);
    Moment moment = Moment::FromSeconds(std::llround(linear * double(kSecondsPerDay)));
    if (!moment.InRange())
        return std::nullopt;
    return moment;
}

// The inverse of FromDate: before the epoch the fraction is subtracted, so day -1 with 21600
// seconds gives -1.25 and not -0.75.
DATE ToDate(const Moment& moment) {
    double fraction = double(moment.second) / double(kSecondsPerDay);
    return moment.day >= 0 ? double(moment.day) + fraction : double(moment.day) - fraction;
}

// ------------------------------------------------------------ locale

std::string Environment(const char* name) {
    // An unset variable counts as an empty one. The value is copied, since a later change of the
    // environment may invalidate the pointer.
    const char* value = getenv(name);
    return value ? value : "";
}

// The locale the environment names now (LC_ALL, LC_TIME, LANG, and where
// locales are looked for). Each one is opened once and kept: opening one is
// slow, and the C library does not give all of it back.
locale_t OpenUserLocale() {
    static std::mutex lock;
    static auto* opened = new std::map<std::string, locale_t>; // lives until the process ends
    // The line breaks keep the values apart, so that the same name in LC_ALL and in LC_TIME gives
    // different keys. LC_CTYPE is part of the key because its category is opened too.
    std::string key = Environment("LOCPATH") + '\n' + Environment("LC_ALL") + '\n' +
                      Environment("LC_TIME") + '\n' + Environment("LC_CTYPE") + '\n' +
                      Environment("LANG");
    // Held while the locale is opened as well, so that two threads do not open the same one twice.
    std::lock_guard guard(lock);
    auto found = opened->find(key);
    if (found != opened->end())
        return found->second;
    locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", locale_t(0));
    if (!locale)
        locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", locale_t(0));
    // The outcome is kept even when it is the fallback, so a missing locale is not searched for
    // again under the same environment.
    opened->emplace(key, locale);
    return locale;
}

// The user's LC_TIME locale (the "C" one when it is not installed), used
// through the *_l calls: the process locale never changes.
class UserLocale {
public:
    // Borrows the cached locale, hence no destructor and no harm in copying. A new object follows
    // the environment as it is at that moment.
    UserLocale() : m_locale(OpenUserLocale()) {}

    std::string Item(nl_item item) const { return m_locale ? nl_langinfo_l(item, m_locale) : ""; }
    // Short date and time forms, compound directives spelled out.
    std::string DateForm() const { return Expand(Item(D_FMT)); }
    std::string TimeForm() const { return Expand(Item(T_FMT)); }

    std::string Format(const std::string& form, const tm& fields) const {
        char buffer[256];
        // strftime_l returns 0 when the result does not fit, and the buffer is then undefined; the
        // zero length turns that into an empty string.
        size_t length =
            m_locale ? strftime_l(buffer, sizeof buffer, form.c_str(), &fields, m_locale) : 0;
        return std::string(buffer, length);
    }

private:
    // The readers and FullYearForm look for single directives such as %H or %y, which a form like
    // "%T" would hide; it becomes "%H:%M:%S". Inserted text is not expanded a second time.
    std::string Expand(const std::string& form) const {
        std::string out;
        for (size_t i = 0; i < form.size(); ++i) {
            if (form[i] != '%' || i + 1 == form.size()) {
                out += form[i];
                continue;
            }
            char directive = form[++i];
            switch (directive) {
            case 'D':
                out += "%m/%d/%y";
                break;
            case 'F':
                out += "%Y-%m-%d";
                break;
            case 'T':
                out += "%H:%M:%S";
                break;
            case 'R':
                out += "%H:%M";
                break;
            case 'r':
                // A locale without a 12-hour clock may leave this form empty, so a common one
                // stands in.
                out += Item(T_FMT_AMPM).empty() ? "%I:%M:%S %p" : Item(T_FMT_AMPM);
                break;
            default:
                out += '%';
                out += directive;
            }
        }
        return out;
    }

    locale_t m_locale;
};

// ------------------------------------------------------------ reading texts

enum class Verdict { Ok, Mismatch, Overflow };

// The defaults are the epoch day itself, day 0 of a DATE, so that "06:00" alone reads as 0.25.
struct Fields {
    int64_t year = 1899;
    int month = 12;
    int day = 30;
    int64_t seconds = 0; // into the day
    bool hasDate = false;
    bool hasTime = false;
};

bool SameLetters(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A cursor over a text that it only refers to, so the text must outlive it. A single step that
// fails leaves the position alone, but a sequence of steps does not: whoever tries one must Rewind
// before trying another.
class Scanner {
public:
    explicit Scanner(const std::string& text) : m_text(text) {}

    bool AtEnd() const { return m_position == m_text.size(); }
    size_t Position() const { return m_position; }
    void Rewind(size_t position) { m_position = position; }
    void SkipSpaces() {
        while (m_position < m_text.size() && m_text[m_position] == ' ')
            ++m_position;
    }
    bool Take(char c) {
        if (m_position < m_text.size() && m_text[m_position] == c) {
            ++m_position;
            return true;
        }
        return false;
    }
    // A date separator: the one the form names, or another of "/-.".
    bool TakeSeparator(char wanted) {
        if (Take(wanted))
            return true;
        // Other literals, such as a comma, must match exactly.
        if (!strchr("/-.", wanted))
            return false;
        return Take('/') || Take('-') || Take('.');
    }
    // 1 to `maxDigits` digits; `digits` tells how many were read.
    bool Number(int maxDigits, int64_t& value, int& digits) {
        value = 0;
        digits = 0;
        // Digits beyond the limit stay for the next step, which then normally fails on them. The
        // limits used here, at most 9, also keep the value far from overflow.
        while (digits < maxDigits && m_position < m_text.size() &&
               isdigit(static_cast<unsigned char>(m_text[m_position]))) {
            value = value * 10 + (m_text[m_position++] - '0');
            ++digits;
        }
        return digits > 0;
    }
    bool Number(int maxDigits, int64_t& value) {
        int digits;
        return Number(maxDigits, value, digits);
    }
    // The longest of `words` found here, ignoring case; its index or -1.
    int Word(const std::vector<std::string>& words) {
        // The longest match wins so that "March" is not taken as "Mar" with "ch" left over. Empty
        // words are skipped, as a locale may have no AM/PM texts.
        int best = -1;
        size_t bestLength = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (!word.empty() && word.size() > bestLength &&
                SameLetters(m_text.substr(m_position, word.size()), word)) {
                best = int(i);
                bestLength = word.size();
            }
        }
        m_position += bestLength;
        return best;
    }

private:
    const std::string& m_text;
    size_t m_position = 0;
};

// The number of digits decides, not the value: "29" is 2029 and "30" is 1930, but "0026" stays 26,
// which Check then reports as an overflow.
int64_t FullYear(int64_t year, int digits) {
    if (digits > 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year; // the classic two-digit window
}

// Twelve full names, then twelve short ones, so that index % 12 is the month in both halves: a
// short March is index 14, and 14 % 12 + 1 is 3. Relies on the month items having consecutive
// values.
std::vector<std::string> MonthNames(const UserLocale& locale) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back(locale.Item(nl_item(MON_1 + i)));
    for (int i = 0; i < 12; ++i)
        names.push_back(locale.Item(nl_item(ABMON_1 + i)));
    return names;
}

std::vector<std::string> DayNames(const UserLocale& locale) {
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i) {
        names.push_back(locale.Item(nl_item(DAY_1 + i)));
        names.push_back(locale.Item(nl_item(ABDAY_1 + i)));
    }
    return names;
}

// A date in the locale's short form (digits for day, month and year, or
// month names where the form has them).
bool ReadLocaleDate(Scanner& in, const UserLocale& locale, Fields& fields) {
    const std::string form = locale.DateForm();
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] == ' ') {
            in.SkipSpaces();
            continue;
        }
        if (form[i] != '%' || i + 1 == form.size()) {
            if (!in.TakeSeparator(form[i]))
                return false;
            continue;
        }
        int64_t value;
        int digits;
        switch (form[++i]) {
        case 'd':
        case 'e':
            in.SkipSpaces();
            if (!in.Number(2, value))
                return false;
            fields.day = int(value);
            break;
        case 'm':
            if (!in.Number(2, value))
                return false;
            fields.month = int(value);
            break;
        case 'y':
        case 'Y':
            if (!in.Number(6, value, digits))
                return false;
            fields.year = FullYear(value, digits); // "26" is 2026 in either form
            break;
        case 'b':
        case 'B':
        case 'h': {
            int month = in.Word(MonthNames(locale));
            if (month < 0)
                return false;
            fields.month = month % 12 + 1;
            break;
        }
        case 'a':
        case 'A':
            // The name is read past but not compared with the date, so a wrong weekday is
            // accepted.
            if (in.Word(DayNames(locale)) < 0)
                return false;
            break;
        default:
            return false; // a form we do not read
        }
    }
    fields.hasDate = true;
    return true;
}

// "2026-12-18": four or more digits of year, then month and day.
bool ReadIsoDate(Scanner& in, Fields& fields) {
    int64_t year, month, day;
    int digits;
    if (!in.Number(6, year, digits) || digits < 4 || !in.Take('-') || !in.Number(2, month) ||
        !in.Take('-') || !in.Number(2, day))
        return false;
    // Stored only once the whole date has matched, so a failed try leaves the defaults in place
    // for a text that is just a time.
    fields.year = year;
    fields.month = int(month);
    fields.day = int(day);
    fields.hasDate = true;
    return true;
}

// Hours and minutes, seconds and their fraction optional, then an optional
// AM/PM marker. False when the fields are out of range.
bool ReadTime(Scanner& in, const UserLocale& locale, char separator, Fields& fields, bool& valid) {
    // The result tells whether the text has the shape of a time; range errors go to `valid`
    // instead, which Check turns into a mismatch.
    int64_t hour, minute, second = 0, fraction = 0;
    int fractionDigits = 0;
    if (!in.Number(2, hour) || !in.Take(separator) || !in.Number(2, minute))
        return false;
    if (in.Take(separator) && !in.Number(2, second))
        return false;
    if ((in.Take('.') || in.Take(',')) && !in.Number(9, fraction, fractionDigits))
        return false;
    size_t beforeMarker = in.Position();
    in.SkipSpaces();
    std::vector<std::string> markers = {locale.Item(AM_STR), locale.Item(PM_STR), "AM", "PM"};
    int marker = in.Word(markers);
    // No marker: the spaces skipped in search of one are given back.
    if (marker < 0)
        in.Rewind(beforeMarker);
    valid = minute < 60 && second < 60;
    if (marker >= 0) {
        valid = valid && hour >= 1 && hour <= 12;
        // Odd indexes are the PM texts, in the locale's pair and in the English one. Hour 12
        // counts as 0 first, so 12 AM is 0 and 12 PM is 12.
        hour = hour % 12 + (marker % 2 == 1 ? 12 : 0);
    }
    valid = valid && hour < 24;
    // Half a second or more rounds up: ".5" gives 10 >= 10, ".49" gives 98 < 100. 23:59:59.6 thus
    // yields 86400 seconds, which Moment::FromSeconds carries into the next day.
    bool roundUp = fractionDigits > 0 && fraction * 2 >= int64_t(std::pow(10, fractionDigits));
    fields.seconds = hour * 3600 + minute * 60 + second + (roundUp ? 1 : 0);
    fields.hasTime = true;
    return true;
}

char TimeSeparator(const UserLocale& locale) {
    std::string form = locale.TimeForm();
    // The separator is the character right after the hour directive: '.' in "%H.%M.%S". A form
    // without one falls back to ':'.
    size_t hour = form.find_first_of("HIkl", form.find('%'));
    return hour != std::string::npos && hour + 1 < form.size() && form[hour + 1] != '%'
               ? form[hour + 1]
               : ':';
}

// The month is tested before DaysInMonth uses it as an index. A year out of range is reported
// before a day that does not exist, and the difference matters: VarDateFromStr goes on to the next
// reading after a mismatch but stops at an overflow.
Verdict Check(const Fields& fields, bool timeValid) {
    if (!timeValid || fields.month < 1 || fields.month > 12 || fields.day < 1)
        return Verdict::Mismatch;
    if (fields.year < kFirstYear || fields.year > kLastYear)
        return Verdict::Overflow;
    if (unsigned(fields.day) > DaysInMonth(fields.year, unsigned(fields.month)))
        return Verdict::Mismatch;
    return Verdict::Ok;
}

// One way of reading the text: a date (ISO or the locale's), a time, or a
// date followed by a time.
Verdict ReadAs(const std::string& text, const UserLocale& locale, bool iso, Fields& fields) {
    Scanner in(text);
    bool dated = iso ? ReadIsoDate(in, fields) : ReadLocaleDate(in, locale, fields);
    if (!dated)
        in.Rewind(0);
    bool timeValid = true;
    if (!in.AtEnd()) {
        // The 'T' between date and time belongs to the ISO form; otherwise spaces, or nothing, may
        // part them.
        if (dated && !(iso && in.Take('T')))
            in.SkipSpaces();
        if (!ReadTime(in, locale, iso ? ':' : TimeSeparator(locale), fields, timeValid))
            return Verdict::Mismatch;
    }
    in.SkipSpaces();
    // Leftover characters refuse the reading, and so does an empty text, which has neither a date
    // nor a time.
    if (!in.AtEnd() || !(fields.hasDate || fields.hasTime))
        return Verdict::Mismatch;
    return Check(fields, timeValid);
}

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

tm FieldsOf(const Moment& moment) {
    int64_t year;
    unsigned month, day;
    // From days since 1899-12-30 to days since 1970-01-01, which CivilFromDays expects.
    int64_t days = moment.day + kEpochDays;
    CivilFromDays(days, year, month, day);
    tm fields{};
    fields.tm_year = int(year - 1900);
    fields.tm_mon = int(month - 1);
    fields.tm_mday = int(day);
    fields.tm_hour = int(moment.second / 3600);
    fields.tm_min = int(moment.second / 60 % 60);
    fields.tm_sec = int(moment.second % 60);
    // days % 7 lies between -6 and 6, so adding 11 keeps the sum positive: day 0 gives 11 % 7 = 4,
    // Thursday, and day -1 gives 3.
    fields.tm_wday = int(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    fields.tm_yday = int(days - DaysFromCivil(year, 1, 1));
    return fields;
}

// The short date form, with the year always in full: a two-digit year
// would not read back as the same date.
std::string FullYearForm(std::string form) {
    // "%m/%d/%y" becomes "%m/%d/%Y"; otherwise 1926 would be written as "26" and FullYear would
    // read it as 2026.
    for (size_t i = form.find("%y"); i != std::string::npos; i = form.find("%y", i + 2))
        form[i + 1] = 'Y';
    return form;
}

} // namespace

// `*date` is written on success alone, and the locale argument is ignored in favour of the user's
// locale. "1899-12-29 06:00" gives day -1 and 21600 seconds, and ToDate makes -1.25 of them.
HRESULT VarDateFromStr(const OLECHAR* text, LCID, ULONG flags, DATE* date) {
    if (!text || !date)
        return E_INVALIDARG;
    std::string input = Trimmed(platform::Utf16ToUtf8(text));
    UserLocale locale;
    Fields fields;
    Verdict verdict = Verdict::Mismatch;
    for (bool iso : {true, false}) {
        // Starts afresh, so that nothing from the ISO try leaks into the locale's.
        fields = Fields{};
        verdict = ReadAs(input, locale, iso, fields);
        if (verdict != Verdict::Mismatch)
            break;
    }
    if (verdict == Verdict::Overflow)
        return DISP_E_OVERFLOW;
    if (verdict == Verdict::Mismatch)
        return DISP_E_TYPEMISMATCH;
    int64_t day =
        DaysFromCivil(fields.year, unsigned(fields.month), unsigned(fields.day)) - kEpochDays;
    if (flags & VAR_TIMEVALUEONLY)
        day = 0;
    if (flags & VAR_DATEVALUEONLY)
        fields.seconds = 0;
    Moment moment = Moment::FromSeconds(day * kSecondsPerDay + fields.seconds);
    if (!(flags & VAR_TIMEVALUEONLY) && !moment.InRange())
        return DISP_E_OVERFLOW; // 23:59:59.6 on the last day rounds past it
    *date = ToDate(moment);
    return S_OK;
}

HRESULT VarBstrFromDate(DATE date, LCID, ULONG flags, BSTR* text) {
    if (!text)
        return E_INVALIDARG;
    *text = nullptr;
    std::optional<Moment> moment = FromDate(date);
    if (!moment)
        return DISP_E_OVERFLOW;
    // Day 0 stands for "no date", so 0.25 is written as a time alone unless the caller asks for
    // the date. Likewise midnight is left out after a date, while 0.0 is written as a time because
    // something has to be.
    bool withDate =
        !(flags & VAR_TIMEVALUEONLY) && (moment->day != 0 || (flags & VAR_DATEVALUEONLY));
    bool withTime = !(flags & VAR_DATEVALUEONLY) && (moment->second != 0 || !withDate);
    UserLocale locale;
    tm fields = FieldsOf(*moment);
    std::string out;
    if (withDate)
        out = locale.Format(FullYearForm(locale.DateForm()), fields);
    if (withTime)
        out += (out.empty() ? "" : " ") + locale.Format(locale.TimeForm(), fields);
    *text = SysAllocString(platform::Utf8ToUtf16(out).c_str());
    // The caller owns the string and releases it with SysFreeString.
    return *text ? S_OK : E_OUTOFMEMORY;
}

// A null `time` and a date out of range share the FALSE result. Milliseconds come out as 0, since
// Moment holds whole seconds.
INT VariantTimeToSystemTime(DATE date, LPSYSTEMTIME time) {
    std::optional<Moment> moment = time ? FromDate(date) : std::nullopt;
    if (!moment)
        return FALSE;
    tm fields = FieldsOf(*moment);
    *time = SYSTEMTIME{WORD(fields.tm_year + 1900), WORD(fields.tm_mon + 1),
                       WORD(fields.tm_wday),        WORD(fields.tm_mday),
                       WORD(fields.tm_hour),        WORD(fields.tm_min),
                       WORD(fields.tm_sec),         0};
    return TRUE;
}

// The weekday is not looked at, and milliseconds are checked but then dropped, not rounded.
// InRange is not needed, as the year limits are the ones the day limits are built from.
INT SystemTimeToVariantTime(LPSYSTEMTIME time, DATE* date) {
    if (!time || !date)
        return FALSE;
    const SYSTEMTIME& t = *time;
    if (t.wYear < kFirstYear || t.wYear > kLastYear || t.wMonth < 1 || t.wMonth > 12 ||
        t.wDay < 1 || t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59 || t.wMilliseconds > 999)
        return FALSE;
    int64_t day = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kEpochDays;
    *date = ToDate(Moment{day, t.wHour * 3600 + t.wMinute * 60 + t.wSecond});
    return TRUE;
}

// ------------------------------------------------------------ BSTR
// The length in bytes sits in the four bytes before the text.

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // Leaves room for the prefix and the terminator, so that neither the byte count nor the block
    // size can overflow 32 bits.
    if (length > (UINT_MAX - 8) / sizeof(OLECHAR))
        return nullptr;
    uint32_t bytes = length * uint32_t(sizeof(OLECHAR));
    // Prefix, text and terminator: 3 characters take 4 + 6 + 2 = 12 bytes. The result points
    // behind the prefix, so it must go to SysFreeString and not to free.
    auto* block = static_cast<char*>(malloc(sizeof bytes + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    memcpy(block, &bytes, sizeof bytes);
    BSTR result = reinterpret_cast<BSTR>(block + sizeof bytes);
    // Without a text the string starts as zeros, for the caller to fill.
    if (text)
        memcpy(result, text, bytes);
    else
        memset(result, 0, bytes);
    result[length] = 0;
    return result;
}

// Copies up to the first zero character. Null gives null, which SysFreeString and SysStringLen
// both accept.
BSTR SysAllocString(const OLECHAR* text) {
    return text ? SysAllocStringLen(text, UINT(wcslen(text))) : nullptr;
}

void SysFreeString(BSTR text) {
    // Steps back over the prefix to the address malloc returned.
    if (text)
        free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

// The length in characters, taken from the prefix and not from a search for the terminator, so
// zeros inside the text count too.
UINT SysStringLen(BSTR text) {
    if (!text)
        return 0;
    uint32_t bytes;
    memcpy(&bytes, reinterpret_cast<char*>(text) - sizeof bytes, sizeof bytes);
    return bytes / sizeof(OLECHAR);
}
