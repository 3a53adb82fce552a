// Threads: start, suspension, exit codes, identifiers, stop requests and the
// waits they interrupt.
#include <gtest/gtest.h>

#include <atomic>

#include "kernel/internal.h"
#include "platform/kernel.h"
#include "platform/test/kernel.h"

namespace {

class Threads : public ::testing::Test {
protected:
    void SetUp() override { platform::test::SetTimeScale(50); }
};

DWORD WINAPI ReturnSeven(LPVOID started) {
    static_cast<std::atomic<bool>*>(started)->store(true);
    return 7;
}

TEST_F(Threads, SuspendedThreadRunsAfterResumeAndReportsItsExitCode) {
    std::atomic<bool> started{false};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ReturnSeven, &started, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread, 100), WAIT_TIMEOUT);
    EXPECT_FALSE(started);
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(started);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(thread));
}

} // namespace
