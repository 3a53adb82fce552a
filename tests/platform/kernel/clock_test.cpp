// The platform clock: speed, monotony across changes of speed, Sleep, the
// tick count, wall-clock time and the VANTOR_TIME_SCALE setting.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "kernel/internal.h"
#include "platform/kernel.h"
#include "platform/test/kernel.h"

namespace {

using RealClock = std::chrono::steady_clock;

// Measures the platform clock against the real steady clock and the system's date. The scale is
// shared by the whole process, so the fixture sets it to 50 before each test and a test may leave
// another speed behind. At 50, one real millisecond is 50 platform milliseconds, which is how the
// bounds below are to be read. The setting tests use no fixture: they start this program again
// with the variable set and read the scale that ReportScale prints.
class Clock : public ::testing::Test {
protected:
    void SetUp() override { platform::test::SetTimeScale(50); }
};

TEST_F(Clock, SleepTakesItsTimeOnThePlatformClockAndLittleRealTime) {
    DWORD start = GetTickCount();
    auto realStart = RealClock::now();
    Sleep(5000);
    // Unsigned subtraction gives the right span even if the 32-bit tick count wraps in between.
    DWORD elapsed = GetTickCount() - start;
    auto real = RealClock::now() - realStart;
    EXPECT_GE(elapsed, 5000u);
    // The spare 1500 ms are 30 real ms at this scale, room for a late wake-up.
    EXPECT_LT(elapsed, 6500u);
    EXPECT_LT(real, std::chrono::seconds(2)) << "5000 ms at a scale of 50 are about 100 ms";
}

TEST_F(Clock, ChangingTheSpeedNeitherJumpsNorRunsBackwards) {
    platform::test::SetTimeScale(1000);
    Sleep(2000);
    uint64_t fast = platform::NowMs();
    platform::test::SetTimeScale(1);
    uint64_t slow = platform::NowMs();
    // The clock has to carry on from the value reached at the old speed. Multiplying all the real
    // time so far by the new scale would throw it back.
    EXPECT_GE(slow, fast);
    EXPECT_LT(slow - fast, 50u);
    EXPECT_EQ(platform::TimeScale(), 1);
    platform::test::SetTimeScale(0); // not a speed: ignored
    platform::test::SetTimeScale(-2);
    EXPECT_EQ(platform::TimeScale(), 1);
}

TEST_F(Clock, SpeedChangeDuringASleepAppliesToTheRestOfIt) {
    platform::test::SetTimeScale(1);
    auto realStart = RealClock::now();
    std::thread speeder([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        platform::test::SetTimeScale(1000);
    });
    // About 50 ms pass at speed 1, and the remaining 59950 take some 60 real ms at 1000. A sleep
    // that fixed its real end at the start would last the full minute.
    Sleep(60000); // a minute at normal speed, some 60 ms once sped up
    speeder.join();
    EXPECT_LT(RealClock::now() - realStart, std::chrono::seconds(5));
}

TEST_F(Clock, RealDurationFollowsTheScale) {
    EXPECT_EQ(platform::RealDuration(1000), std::chrono::milliseconds(20));
    platform::test::SetTimeScale(0.5);
    EXPECT_EQ(platform::RealDuration(1000), std::chrono::milliseconds(2000));
}

TEST_F(Clock, WallClockTimeIsTodaysDateAndRunsWithThePlatformClock) {
    SYSTEMTIME before{};
    GetSystemTime(&before);
    time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    EXPECT_EQ(before.wYear, utc.tm_year + 1900);
    EXPECT_EQ(before.wMonth, utc.tm_mon + 1);
    EXPECT_LE(before.wDayOfWeek, 6);
    EXPECT_LT(before.wMilliseconds, 1000);

    Sleep(10000);
    SYSTEMTIME after{};
    GetSystemTime(&after);
    auto secondOfDay = [](const SYSTEMTIME& t) {
        return t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    };
    // Adding a day before the remainder covers midnight: from 23:59:55 to 00:00:05 gives 5 - 86395
    // + 86400 = 10.
    int advanced = (secondOfDay(after) - secondOfDay(before) + 86400) % 86400;
    // Both times drop their milliseconds, so a gap slightly above 10 s can show as 10 or 11.
    EXPECT_GE(advanced, 9);
    EXPECT_LE(advanced, 11);
}

TEST_F(Clock, LocalTimeFollowsTheTimeZone) {
    const char* saved = getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string previous = saved ? saved : "";
    // In a POSIX zone text the offset is what must be added to local time to reach UTC, hence the
    // minus sign for a zone to the east.
    setenv("TZ", "VTZ-3", 1); // three hours east of UTC, no daylight saving
    tzset();
    SYSTEMTIME local{}, utc{};
    // Both times are read while the test zone is in force; the zone is put back before any check.
    GetLocalTime(&local);
    GetSystemTime(&utc);
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    int localMinute = local.wHour * 60 + local.wMinute;
    int utcMinute = utc.wHour * 60 + utc.wMinute;
    // The added 1440 covers a change of date: 01:30 local and 22:30 UTC give 90 - 1350 + 1440 =
    // 180.
    EXPECT_EQ((localMinute - utcMinute + 1440) % 1440, 180) << "unless a minute turned in between";
}

TEST_F(Clock, TickCountCountsPlatformMilliseconds) {
    DWORD start = GetTickCount();
    // This sleep runs on real time, unlike Sleep, so the tick count is measured against an
    // independent clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 1000u) << "20 real ms at a scale of 50";
    EXPECT_LT(elapsed, 20000u);
}

// ------------------------------------------------------------ the setting

// Runs this test program again with VANTOR_TIME_SCALE set, to report the
// speed that a fresh process reads; returns its output and error output.
std::string RunWithScale(const char* value) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    // Value and path stand in single quotes, so neither may contain one. The filter keeps the
    // child to one test, which also stops it from starting children of its own, and the merged
    // error output lets the callers count warnings.
    std::string command = std::string("VANTOR_TIME_SCALE='") + value + "' VANTOR_CLOCK_CHILD=1 '" +
                          self + "' --gtest_filter=ClockChild.ReportScale 2>&1";
    FILE* child = popen(command.c_str(), "r");
    EXPECT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, child))
        output += buffer;
    // A status of 0 means that the child's test run passed; the output is read to its end before
    // the pipe is closed.
    EXPECT_EQ(pclose(child), 0) << output;
    return output;
}

TEST(ClockChild, ReportScale) {
    if (!getenv("VANTOR_CLOCK_CHILD"))
        GTEST_SKIP() << "runs only as the child of ClockSetting";
    // The clock is used several times before the scale is printed, so a warning repeated on each
    // use would show in the count.
    platform::NowMs();
    GetTickCount();
    std::printf("scale=%g\n", platform::TimeScale());
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(ClockSetting, ValidScaleIsUsed) {
    std::string output = RunWithScale("20");
    // The line break is part of the match, so that a scale of 200 would not pass for 20.
    EXPECT_NE(output.find("scale=20\n"), std::string::npos) << output;
    EXPECT_EQ(Count(output, "VANTOR_TIME_SCALE"), 0u) << output;
}

TEST(ClockSetting, InvalidScaleFallsBackToNormalSpeedWithOneWarning) {
    // "2x" starts with a valid number, so the text must be read to its end; "inf" can parse as a
    // number but is no usable speed.
    for (const char* bad : {"fast", "0", "-3", "2x", "inf"}) {
        std::string output = RunWithScale(bad);
        EXPECT_NE(output.find("scale=1\n"), std::string::npos) << bad << ": " << output;
        EXPECT_EQ(Count(output, "VANTOR_TIME_SCALE"), 1u) << bad << ": " << output;
    }
}

} // namespace
