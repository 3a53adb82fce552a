// Events and the waits on them: manual and auto reset, pulses, waits for any
// and for all, time-outs on the platform clock, stale and closed handles.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/internal.h"
#include "platform/kernel.h"
#include "platform/test/kernel.h"

namespace {

class Events : public ::testing::Test {
protected:
    void SetUp() override { platform::test::SetTimeScale(50); }
    void TearDown() override {
        for (HANDLE handle : handles_)
            CloseHandle(handle);
    }
    HANDLE NewEvent(bool manualReset, bool initialState) {
        HANDLE event = CreateEventW(nullptr, manualReset, initialState, nullptr);
        EXPECT_NE(event, nullptr);
        handles_.push_back(event);
        return event;
    }

private:
    std::vector<HANDLE> handles_;
};

TEST_F(Events, ManualResetStaysSignalledUntilReset) {
    HANDLE event = NewEvent(true, false);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(Events, AutoResetIsTakenByOneWait) {
    HANDLE event = NewEvent(false, true);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(Events, AutoResetSetWakesExactlyOneOfSeveralWaiters) {
    HANDLE event = NewEvent(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, 2000) == WAIT_OBJECT_0)
                ++woken;
        });
    Sleep(200);
    SetEvent(event);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 1);
}

} // namespace
