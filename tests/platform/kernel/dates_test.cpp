// OLE dates: reading and writing texts, SYSTEMTIME conversions, BSTRs.
// The tests run in the "C" locale: short date %m/%d/%y, time %H:%M:%S.
#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>

#include <platform/kernel.h>

#include "kernel/internal.h"

namespace {

// Checks the conversions between text, DATE numbers and SYSTEMTIME, and the BSTRs that carry the
// text. A DATE counts days from 1899-12-30 as 0, with the time of day as its fraction. At builds
// expected values and Text wraps the writing call, so most checks compare one with the other. The
// fixtures choose the locale through environment variables alone, without setlocale, and clear
// them after each test, so the conversions must take the locale from there.
constexpr DATE kDay = 46374; // 2026-12-18

// 09:05 on kDay is 46374 + 32700 / 86400, about 46374.378. This holds for day 0 and later; before
// that the fraction is subtracted, so the tests write such dates out, as in -1.25.
DATE At(DATE day, int hour, int minute, int second = 0) {
    return day + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// The caller owns the BSTR, so it is copied into a std::string and freed here.
std::string Text(DATE date, ULONG flags = 0) {
    BSTR text = nullptr;
    EXPECT_EQ(VarBstrFromDate(date, LOCALE_USER_DEFAULT, flags, &text), S_OK) << date;
    std::string out = platform::Utf16ToUtf8(text);
    SysFreeString(text);
    return out;
}

class Dates : public testing::Test {
protected:
    void SetUp() override { setenv("LC_ALL", "C", 1); }
    void TearDown() override { unsetenv("LC_ALL"); }
};

TEST_F(Dates, ReadsIsoAndTheUsersShortForms) {
    // Some rows worth tracing: 09:05:07.6 rounds up to second 8; 1/2/1930 is January 2, as the
    // month comes first; a time without a date lies on day 0; and 1899-12-29 06:00 is -1.25, day
    // -1 with a quarter day counted away from zero.
    struct Case {
        const char16_t* text;
        ULONG flags;
        DATE expected;
    } cases[] = {
        {u"2026-12-18", 0, kDay},
        {u" 2026-12-18 09:05 ", 0, At(kDay, 9, 5)},
        {u"2026-12-18T09:05:07", 0, At(kDay, 9, 5, 7)},
        {u"2026-12-18 09:05:07.6", 0, At(kDay, 9, 5, 8)},
        {u"12/18/2026", 0, kDay},
        {u"12/18/26", 0, kDay},
        {u"12-18-2026 9:05:07", 0, At(kDay, 9, 5, 7)},
        {u"1/2/1930", 0, 10960},
        {u"09:05", 0, At(0, 9, 5)},
        {u"9:05:07 PM", 0, At(0, 21, 5, 7)},
        {u"12:30 am", 0, At(0, 0, 30)},
        {u"1899-12-30", 0, 0},
        {u"1899-12-29 06:00", 0, -1.25},
        {u"1900-01-01", 0, 2},
        {u"0100-01-01", 0, -657434},
        {u"9999-12-31 23:59:59", 0, At(2958465, 23, 59, 59)},
        {u"2026-12-18 09:05", VAR_DATEVALUEONLY, kDay},
        {u"2026-12-18 09:05", VAR_TIMEVALUEONLY, At(0, 9, 5)},
    };
    for (const Case& c : cases) {
        // No row expects -99, so a call that reports success without storing a date fails the
        // comparison.
        DATE date = -99;
        EXPECT_EQ(VarDateFromStr(c.text, LOCALE_USER_DEFAULT, c.flags, &date), S_OK)
            << platform::Utf16ToUtf8(c.text);
        // 1e-9 of a day is less than a tenth of a millisecond.
        EXPECT_NEAR(date, c.expected, 1e-9) << platform::Utf16ToUtf8(c.text);
    }
}

TEST_F(Dates, RejectsWhatIsNoDate) {
    // Two kinds of failure are kept apart: text that forms no valid date or time is a type
    // mismatch, while a well-formed date outside the years 100 to 9999 is an overflow.
    struct Case {
        const char16_t* text;
        HRESULT expected;
    } cases[] = {
        {u"", DISP_E_TYPEMISMATCH},
        {u"hello", DISP_E_TYPEMISMATCH},
        {u"2026-13-01", DISP_E_TYPEMISMATCH},
        {u"2026-02-29", DISP_E_TYPEMISMATCH},
        {u"2026-12-18 25:00", DISP_E_TYPEMISMATCH},
        {u"2026-12-18 09:60", DISP_E_TYPEMISMATCH},
        {u"18/12/2026", DISP_E_TYPEMISMATCH}, // day first is not this locale's order
        {u"2026-12-18 junk", DISP_E_TYPEMISMATCH},
        {u"13:00 PM", DISP_E_TYPEMISMATCH},
        {u"10000-01-01", DISP_E_OVERFLOW},
        {u"0099-12-31", DISP_E_OVERFLOW},
        {u"12/18/10000", DISP_E_OVERFLOW},
    };
    for (const Case& c : cases) {
        DATE date = 123;
        EXPECT_EQ(VarDateFromStr(c.text, LOCALE_USER_DEFAULT, 0, &date), c.expected)
            << platform::Utf16ToUtf8(c.text);
        // A failed read must leave the caller's value as it was.
        EXPECT_EQ(date, 123);
    }
    DATE date;
    EXPECT_EQ(VarDateFromStr(nullptr, LOCALE_USER_DEFAULT, 0, &date), E_INVALIDARG);
    EXPECT_EQ(VarDateFromStr(u"2026-12-18", LOCALE_USER_DEFAULT, 0, nullptr), E_INVALIDARG);
}

TEST_F(Dates, WritesTheShortFormAndReadsItBack) {
    EXPECT_EQ(Text(At(kDay, 9, 5, 7)), "12/18/2026 09:05:07");
    EXPECT_EQ(Text(kDay), "12/18/2026");       // midnight: no time
    EXPECT_EQ(Text(At(0, 12, 0)), "12:00:00"); // a pure time: no date
    // Zero is both midnight and day 0. Midnight alone drops the time and day 0 alone drops the
    // date; with both, the time is written.
    EXPECT_EQ(Text(0), "00:00:00");
    EXPECT_EQ(Text(At(kDay, 9, 5), VAR_DATEVALUEONLY), "12/18/2026");
    EXPECT_EQ(Text(At(kDay, 9, 5), VAR_TIMEVALUEONLY), "09:05:00");
    EXPECT_EQ(Text(-1.25), "12/29/1899 06:00:00");
    // 23:59:59.6 rounds up to midnight, which moves the date on by one day and then leaves out the
    // time.
    EXPECT_EQ(Text(At(kDay, 23, 59, 59) + 0.6 / 86400), "12/19/2026"); // rounded to the second
    BSTR text = nullptr;
    EXPECT_EQ(VarBstrFromDate(3e6, LOCALE_USER_DEFAULT, 0, &text), DISP_E_OVERFLOW);
    // NaN compares false with everything, so a test for below the first or above the last day
    // would let it through.
    EXPECT_EQ(VarBstrFromDate(NAN, LOCALE_USER_DEFAULT, 0, &text), DISP_E_OVERFLOW);
    EXPECT_EQ(VarBstrFromDate(kDay, LOCALE_USER_DEFAULT, 0, nullptr), E_INVALIDARG);

    // Every second of many days, from the first year to the last, both ways.
    for (long day = -657434, step = 0; day <= 2958465; day += 7919, ++step) {
        // Each round takes one time of day in whole seconds, since the text keeps no fraction. The
        // step of 3607 s moves it by 1:00:07 a round: round 1 is 01:00:07, and round 24 wraps to
        // 00:02:48.
        double fraction = double(step * 3607 % 86400) / 86400;
        DATE date = day >= 0 ? day + fraction : day - fraction; // the classic form before the epoch
        std::string written = Text(date);
        DATE read = -1;
        ASSERT_EQ(
            VarDateFromStr(platform::Utf8ToUtf16(written).c_str(), LOCALE_USER_DEFAULT, 0, &read),
            S_OK)
            << written;
        // 1e-7 of a day is about 9 ms, far less than the one second that a wrong rounding would
        // cost.
        ASSERT_NEAR(read, date, 1e-7) << written;
        // The same date also goes through SYSTEMTIME and back, so both routes are held to the same
        // value.
        SYSTEMTIME time;
        DATE again = -1;
        ASSERT_TRUE(VariantTimeToSystemTime(date, &time));
        ASSERT_TRUE(SystemTimeToVariantTime(&time, &again));
        ASSERT_NEAR(again, date, 1e-7);
    }
}

TEST_F(Dates, SystemTimes) {
    SYSTEMTIME time{};
    ASSERT_TRUE(VariantTimeToSystemTime(At(kDay, 9, 5, 7), &time));
    EXPECT_EQ(time.wYear, 2026);
    EXPECT_EQ(time.wMonth, 12);
    EXPECT_EQ(time.wDay, 18);
    EXPECT_EQ(time.wDayOfWeek, 5); // a Friday
    EXPECT_EQ(time.wHour, 9);
    EXPECT_EQ(time.wMinute, 5);
    EXPECT_EQ(time.wSecond, 7);
    EXPECT_EQ(time.wMilliseconds, 0);
    ASSERT_TRUE(VariantTimeToSystemTime(-1.25, &time));
    EXPECT_EQ(time.wYear, 1899);
    EXPECT_EQ(time.wDay, 29);
    EXPECT_EQ(time.wHour, 6);
    // Day 2958465 is the last of year 9999 and -657434 the first of year 100; these two values lie
    // outside.
    EXPECT_FALSE(VariantTimeToSystemTime(3e6, &time));
    EXPECT_FALSE(VariantTimeToSystemTime(-700000, &time));

    // The fields run year, month, weekday, day, then the time. The weekday is 0 throughout, though
    // 2024-02-29 was a Thursday, so the valid row also shows that a wrong weekday is not refused.
    struct Case {
        SYSTEMTIME time;
        bool valid;
    } cases[] = {
        {{2024, 2, 0, 29, 23, 59, 59, 999}, true}, {{2025, 2, 0, 29, 0, 0, 0, 0}, false},
        {{2026, 13, 0, 1, 0, 0, 0, 0}, false},     {{2026, 0, 0, 1, 0, 0, 0, 0}, false},
        {{2026, 1, 0, 0, 0, 0, 0, 0}, false},      {{2026, 1, 0, 1, 24, 0, 0, 0}, false},
        {{2026, 1, 0, 1, 0, 60, 0, 0}, false},     {{2026, 1, 0, 1, 0, 0, 60, 0}, false},
        {{99, 12, 0, 31, 0, 0, 0, 0}, false},      {{10000, 1, 0, 1, 0, 0, 0, 0}, false},
    };
    for (Case& c : cases) {
        DATE date = 0;
        EXPECT_EQ(bool(SystemTimeToVariantTime(&c.time, &date)), c.valid)
            << c.time.wYear << "-" << c.time.wMonth;
    }
    // The reverse of the -1.25 case above: 06:00 on the day before day 0 must move the number away
    // from zero, not to -0.75.
    SYSTEMTIME epochDayBefore{1899, 12, 0, 29, 6, 0, 0, 0};
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&epochDayBefore, &date));
    EXPECT_DOUBLE_EQ(date, -1.25);
}

// The user's forms in real locales, built into the test tree.
class LocaleDates : public testing::Test {
protected:
    // LOCPATH makes the C library look for compiled locales in the test tree. The probe loads the
    // time category once to find out whether the locale exists, and is freed at once because the
    // conversions do not use it.
    void Use(const char* name) {
        setenv("LOCPATH", KFILES_LOCALES, 1);
        setenv("LC_ALL", name, 1);
        locale_t probe = newlocale(LC_TIME_MASK, "", locale_t(0));
        if (!probe)
            GTEST_SKIP() << name << " could not be built here";
        freelocale(probe);
    }
    void TearDown() override {
        unsetenv("LC_ALL");
        unsetenv("LOCPATH");
    }
    // Where a failure is expected the result is just the starting -99, so such callers ignore it.
    static DATE Read(const char16_t* text, HRESULT expected = S_OK) {
        DATE date = -99;
        EXPECT_EQ(VarDateFromStr(text, LOCALE_USER_DEFAULT, 0, &date), expected)
            << platform::Utf16ToUtf8(text);
        return date;
    }
};

TEST_F(LocaleDates, ItalianDayFirst) {
    Use("it_IT.UTF-8");
    EXPECT_EQ(Text(At(kDay, 9, 5, 7)), "18/12/2026 09:05:07");
    EXPECT_EQ(Text(kDay), "18/12/2026");
    EXPECT_NEAR(Read(u"18/12/2026 09:05:07"), At(kDay, 9, 5, 7), 1e-9);
    EXPECT_NEAR(Read(u"18/12/26"), kDay, 1e-9);
    // Dots are accepted as well as the slashes that the locale writes.
    EXPECT_NEAR(Read(u"18.12.2026 9:05"), At(kDay, 9, 5), 1e-9);
    EXPECT_NEAR(Read(u"2026-12-18"), kDay, 1e-9); // ISO in every locale
    // Day first makes 18 the month. The reader must refuse that and not try the other order.
    Read(u"12/18/2026", DISP_E_TYPEMISMATCH);
}

TEST_F(LocaleDates, AmericanTwelveHourClock) {
    Use("en_US.UTF-8");
    EXPECT_EQ(Text(At(kDay, 21, 5, 7)), "12/18/2026 09:05:07 PM");
    // Half past midnight is hour 0, which a twelve-hour clock writes as 12 AM.
    EXPECT_EQ(Text(At(0, 0, 30)), "12:30:00 AM");
    EXPECT_NEAR(Read(u"12/18/2026 09:05:07 PM"), At(kDay, 21, 5, 7), 1e-9);
    // Without an AM or PM mark the hour is read on the 24-hour clock, even in this locale.
    EXPECT_NEAR(Read(u"12/18/2026 21:05"), At(kDay, 21, 5), 1e-9);
    EXPECT_NEAR(Read(u"12:30 AM"), At(0, 0, 30), 1e-9);
}

TEST(Bstr, LengthBeforeTheText) {
    BSTR abc = SysAllocString(u"abc");
    EXPECT_EQ(SysStringLen(abc), 3u);
    EXPECT_EQ(platform::Utf16ToUtf8(abc), "abc");
    BSTR part = SysAllocStringLen(u"abcdef", 2);
    EXPECT_EQ(SysStringLen(part), 2u);
    EXPECT_EQ(platform::Utf16ToUtf8(part), "ab");
    // With no source text the length is still set. The first character is 0 and the length 4, so
    // SysStringLen must use the stored count and not search for a terminator.
    BSTR blank = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(blank), 4u);
    EXPECT_EQ(blank[0], 0);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // Freeing a null BSTR is allowed and does nothing.
    SysFreeString(nullptr);
    for (BSTR text : {abc, part, blank})
        SysFreeString(text);
}

} // namespace
