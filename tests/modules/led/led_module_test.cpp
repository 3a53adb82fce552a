// The LED notifier lights LED 0 for half a second on every positive signal
// report, with one off-timer at a time.
#include <gtest/gtest.h>

#include <platform/kernel.h>

#include "platform/test/kernel.h"
#include "platform/test/led.h"
#include "shell_system.h"

namespace {

// At the normal speed of the clock: a thread's start or a busy machine
// must not eat a visible part of the half second.
class LedNotifier : public testing::Test {
protected:
    static void SetUpTestSuite() {
        shell = &ShellSystem::Get({"libTivDisplay", "libMoxE_Led"});
        ASSERT_TRUE(shell->failed.empty());
        led = shell->Find("eLed");
        ASSERT_NE(led, nullptr);
    }
    static void Signal(long value) {
        shell->land.Event(MOX_EVENT_SIGNAL, reinterpret_cast<void*>(value), nullptr);
    }
    // Platform milliseconds until the LED goes off, or -1.
    static long OffAfter(DWORD start, DWORD limit) {
        while (GetTickCount() - start < limit) {
            if (!platform::test::LedLit(0))
                return long(GetTickCount() - start);
            Sleep(10);
        }
        return -1;
    }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Base* led = nullptr;
};

TEST_F(LedNotifier, IdentityAndNoFlashWithoutSignal) {
    EXPECT_STREQ(led->GetName(), "eLed");
    EXPECT_STREQ(led->GetVersion(), "4.0.1.1-0");
    EXPECT_EQ(led->GetKind(), 5);
    Signal(0);
    Signal(-3);
    shell->land.Event(MOX_EVENT_BATTERY_LEVEL, reinterpret_cast<void*>(90L), nullptr);
    EXPECT_FALSE(platform::test::LedLit(0));
}

TEST_F(LedNotifier, AFlashLastsHalfASecond) {
    DWORD start = GetTickCount();
    Signal(90);
    EXPECT_TRUE(platform::test::LedLit(0));
    long off = OffAfter(start, 3000);
    EXPECT_GE(off, 450);
    EXPECT_LT(off, 1500);

    start = GetTickCount();
    Signal(85); // a second flash after the first timer ended starts a new one
    EXPECT_TRUE(platform::test::LedLit(0));
    EXPECT_GE(OffAfter(start, 3000), 450);
}

TEST_F(LedNotifier, TwoReportsCloseTogetherShareOneTimer) {
    DWORD start = GetTickCount();
    Signal(90);
    Sleep(100);
    Signal(95);
    long off = OffAfter(start, 3000);
    EXPECT_GE(off, 450);
    EXPECT_LT(off, 580) << "off 500 ms after the first report, not the second";
}

} // namespace
