// Threads: start, suspension, exit codes, identifiers, stop requests and the
// waits they interrupt, wake-ups and the messages a stopping thread serves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kernel/internal.h"
#include "platform/kernel.h"
#include "platform/test/kernel.h"

namespace {

class Threads : public ::testing::Test {
protected:
    void SetUp() override { platform::test::SetTimeScale(50); }
};

// Runs a std::function on a CreateThread thread.
DWORD WINAPI RunFunction(LPVOID body) {
    return (*static_cast<std::function<DWORD()>*>(body))();
}

HANDLE Start(std::function<DWORD()>& body, DWORD flags = 0, DWORD* id = nullptr) {
    HANDLE thread = CreateThread(nullptr, 0, RunFunction, &body, flags, id);
    EXPECT_NE(thread, nullptr);
    return thread;
}

DWORD ExitCode(HANDLE thread) {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    return code;
}

TEST_F(Threads, SuspendedThreadRunsAfterResume) {
    std::atomic<bool> ran{false};
    std::function<DWORD()> body = [&] {
        ran = true;
        return 7u;
    };
    DWORD id = 0;
    HANDLE thread = Start(body, CREATE_SUSPENDED, &id);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(ExitCode(thread), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread, 500), WAIT_TIMEOUT);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ExitCode(thread), 7u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST_F(Threads, ExitCodeIsStillActiveUntilTheThreadReturns) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::function<DWORD()> body = [&] {
        WaitForSingleObject(go, INFINITE);
        return 0u; // an exit code of 0 must not read as "still running"
    };
    HANDLE thread = Start(body);
    EXPECT_EQ(ExitCode(thread), static_cast<DWORD>(STILL_ACTIVE));
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(thread), 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
    CloseHandle(thread);
    CloseHandle(go);
}

TEST_F(Threads, EveryThreadHasItsOwnStableIdentifier) {
    DWORD main = GetCurrentThreadId();
    EXPECT_NE(main, 0u);
    EXPECT_EQ(GetCurrentThreadId(), main);

    std::atomic<DWORD> seen{0};
    std::function<DWORD()> body = [&] {
        seen = GetCurrentThreadId();
        return 0u;
    };
    DWORD created = 0;
    HANDLE thread = Start(body, 0, &created);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(seen, created);

    std::set<DWORD> ids{main, created};
    for (int i = 0; i < 3; ++i)
        std::thread([&] { ids.insert(GetCurrentThreadId()); }).join();
    EXPECT_EQ(ids.size(), 5u) << "std::threads get identifiers of their own";
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

TEST_F(Threads, ClosingTheHandleOfARunningThreadLetsItRun) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::function<DWORD()> body = [&] {
        WaitForSingleObject(go, INFINITE);
        SetEvent(done);
        return 0u;
    };
    HANDLE thread = Start(body);
    ASSERT_TRUE(CloseHandle(thread));
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    CloseHandle(go);
    CloseHandle(done);
}

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Classic code often never closes the handles of short-lived threads: a
// thread that ended must not keep a descriptor for them.
TEST_F(Threads, EndedThreadsKeepNoDescriptorsEvenWhenTheirHandlesStayOpen) {
    std::function<DWORD()> body = [] {
        Sleep(10);
        return 0u;
    };
    std::vector<HANDLE> threads{Start(body)};
    WaitForSingleObject(threads.back(), INFINITE);
    size_t before = OpenDescriptors();
    for (int i = 0; i < 100; ++i) {
        threads.push_back(Start(body));
        WaitForSingleObject(threads.back(), INFINITE);
    }
    size_t after = OpenDescriptors();
    for (int tries = 0; after > before && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the last ones exit
        after = OpenDescriptors();
    }
    EXPECT_LE(after, before);
    for (HANDLE thread : threads)
        CloseHandle(thread);
}

TEST_F(Threads, StaleThreadHandlesFail) {
    std::function<DWORD()> body = [] { return 0u; };
    HANDLE thread = Start(body);
    WaitForSingleObject(thread, INFINITE);
    ASSERT_TRUE(CloseHandle(thread));
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (HANDLE bad : {thread, static_cast<HANDLE>(nullptr), event}) {
        DWORD code = 0;
        SetLastError(0);
        EXPECT_FALSE(GetExitCodeThread(bad, &code));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(TerminateThread(bad, 1));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(ResumeThread(bad), static_cast<DWORD>(-1));
    }
    EXPECT_FALSE(CloseHandle(thread));
    CloseHandle(event);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ------------------------------------------------------------ stop requests

struct Blocking {
    const char* name;
    // Blocks the calling thread until it is stopped.
    std::function<void(HANDLE never, int pipeFd)> block;
};

class StopDuring : public Threads, public ::testing::WithParamInterface<Blocking> {};

TEST_P(StopDuring, ThreadTakesNoFurtherStepAndReleasesItsLocks) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE blocking = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::mutex held;
    std::atomic<int> steps{0};
    std::function<DWORD()> body = [&] {
        std::lock_guard guard(held);
        SetEvent(blocking);
        GetParam().block(never, pipeFds[0]);
        ++steps;
        return 1u;
    };
    HANDLE thread = Start(body);
    ASSERT_EQ(WaitForSingleObject(blocking, 5000), WAIT_OBJECT_0);
    Sleep(500); // into the blocking call
    EXPECT_EQ(ExitCode(thread), static_cast<DWORD>(STILL_ACTIVE));

    EXPECT_TRUE(TerminateThread(thread, 42));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "returns once the thread ended";
    EXPECT_EQ(ExitCode(thread), 42u);
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(held.try_lock()) << "the lock_guard was released by unwinding";
    held.unlock();

    EXPECT_TRUE(TerminateThread(thread, 99)) << "an ended thread";
    EXPECT_EQ(ExitCode(thread), 42u);
    CloseHandle(thread);
    CloseHandle(never);
    CloseHandle(blocking);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, StopDuring,
    ::testing::Values(Blocking{"Sleep", [](HANDLE, int) { Sleep(INFINITE); }},
                      Blocking{"LongSleep", [](HANDLE, int) { Sleep(3600000); }},
                      Blocking{"EventWait",
                               [](HANDLE never, int) { WaitForSingleObject(never, INFINITE); }},
                      Blocking{"WaitForAll",
                               [](HANDLE never, int) {
                                   HANDLE both[] = {never, never};
                                   WaitForMultipleObjects(2, both, TRUE, INFINITE);
                               }},
                      Blocking{"PipeWait",
                               [](HANDLE, int fd) {
                                   pollfd readable{fd, POLLIN, 0};
                                   platform::WaitAny(nullptr, 0, &readable, 1, INFINITE, false);
                               }},
                      Blocking{"SleepLoop",
                               [](HANDLE, int) {
                                   for (;;)
                                       Sleep(0);
                               }},
                      // Waits that never block: each is still an interruption point.
                      Blocking{"PollLoop",
                               [](HANDLE never, int) {
                                   for (;;)
                                       WaitForSingleObject(never, 0);
                               }},
                      Blocking{"LockLoop",
                               [](HANDLE, int) {
                                   struct Lock {
                                       HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
                                       ~Lock() { CloseHandle(event); }
                                   } lock;
                                   for (;;) {
                                       WaitForSingleObject(lock.event, INFINITE);
                                       SetEvent(lock.event);
                                   }
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Threads, StopBeforeTheThreadEverRanMeansItNeverRuns) {
    std::atomic<bool> ran{false};
    std::function<DWORD()> body = [&] {
        ran = true;
        return 0u;
    };
    HANDLE thread = Start(body, CREATE_SUSPENDED);
    EXPECT_TRUE(TerminateThread(thread, 3));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(thread), 3u);
    ResumeThread(thread);
    Sleep(500);
    EXPECT_FALSE(ran);
    CloseHandle(thread);
}

TEST_F(Threads, ThreadThatStopsItselfStopsAtOnce) {
    std::atomic<HANDLE> self{nullptr};
    std::atomic<int> steps{0};
    std::function<DWORD()> body = [&] {
        TerminateThread(self.load(), 5);
        ++steps;
        return 1u;
    };
    HANDLE thread = Start(body, CREATE_SUSPENDED);
    self = thread;
    ResumeThread(thread);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(thread), 5u);
    EXPECT_EQ(steps, 0);
    CloseHandle(thread);
}

// A wait reached while the stopped thread unwinds does not throw again: a
// destructor can still wait for something.
TEST_F(Threads, WaitsDuringUnwindingRunToTheirEnd) {
    std::atomic<DWORD> cleanupWait{0};
    std::function<DWORD()> body = [&] {
        struct Cleanup {
            std::atomic<DWORD>& result;
            ~Cleanup() {
                HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
                result = WaitForSingleObject(never, 200);
                CloseHandle(never);
            }
        } cleanup{cleanupWait};
        Sleep(INFINITE);
        return 1u;
    };
    HANDLE thread = Start(body);
    Sleep(500);
    EXPECT_TRUE(TerminateThread(thread, 8));
    EXPECT_EQ(cleanupWait, WAIT_TIMEOUT);
    EXPECT_EQ(ExitCode(thread), 8u);
    CloseHandle(thread);
}

// ------------------------------------------------------------ wake-ups

TEST_F(Threads, WakeThreadEndsAWaitThatAcceptsWakeUps) {
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> result{0};
    std::atomic<DWORD> waiter{0};
    std::thread thread([&] {
        waiter = GetCurrentThreadId();
        result = platform::WaitAny(&never, 1, nullptr, 0, INFINITE, true);
    });
    while (waiter == 0)
        Sleep(0);
    Sleep(500);
    platform::WakeThread(waiter);
    thread.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    CloseHandle(never);
}

TEST_F(Threads, WakeUpThatComesEarlyIsKeptForTheNextWaitThatAcceptsIt) {
    platform::WakeThread(GetCurrentThreadId());
    EXPECT_EQ(platform::WaitAny(nullptr, 0, nullptr, 0, 300, false), WAIT_TIMEOUT)
        << "a wait that does not take wake-ups leaves it";
    EXPECT_EQ(platform::WaitAny(nullptr, 0, nullptr, 0, 300, true), WAIT_OBJECT_0);
    EXPECT_EQ(platform::WaitAny(nullptr, 0, nullptr, 0, 300, true), WAIT_TIMEOUT) << "taken once";
    platform::WakeThread(0xFFFFFFF0u); // nobody: nothing happens
}

TEST_F(Threads, WaitAnyReportsAReadyDescriptorAfterTheHandles) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    pollfd fds[] = {{pipeFds[0], POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
    EXPECT_EQ(platform::WaitAny(&never, 1, fds, 2, 0, true), WAIT_TIMEOUT);
    DWORD start = GetTickCount();
    std::thread writer([&] {
        Sleep(300);
        ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    });
    EXPECT_EQ(platform::WaitAny(&never, 1, fds, 2, 5000, false), WAIT_OBJECT_0 + 1);
    EXPECT_GE(GetTickCount() - start, 300u);
    EXPECT_TRUE(fds[0].revents & POLLIN);
    writer.join();
    HANDLE stale = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(stale);
    EXPECT_EQ(platform::WaitAny(&stale, 1, fds, 2, 0, false), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(never);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// ------------------------------------------------------------ serving sent messages

std::atomic<int> g_served{0};
std::atomic<HANDLE> g_reply{nullptr};

void CountingServer() {
    ++g_served;
    SetEvent(g_reply.load());
}

// The stopped thread, unwinding, sends to the stopper and waits for the
// answer: TerminateThread must serve it, or both threads wait for good.
TEST_F(Threads, TerminateThreadServesMessagesSentToTheStoppingThread) {
    g_served = 0;
    g_reply = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    platform::SetSentMessageServer(CountingServer);
    std::atomic<DWORD> answered{0};

    std::atomic<DWORD> stopperId{0};
    std::atomic<HANDLE> worker{nullptr};
    HANDLE stopperDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::function<DWORD()> body = [&] {
        struct SendOnUnwind {
            std::atomic<DWORD>& stopper;
            std::atomic<DWORD>& answered;
            ~SendOnUnwind() {
                platform::WakeThread(stopper);
                answered = WaitForSingleObject(g_reply.load(), INFINITE);
            }
        } send{stopperId, answered};
        Sleep(INFINITE);
        return 1u;
    };
    worker = Start(body);
    std::thread stopper([&] {
        stopperId = GetCurrentThreadId();
        Sleep(300);
        TerminateThread(worker.load(), 4);
        SetEvent(stopperDone);
    });
    bool finished = WaitForSingleObject(stopperDone, 20000) == WAIT_OBJECT_0;
    platform::SetSentMessageServer(nullptr);
    if (!finished) {
        stopper.detach(); // deadlocked: nothing more to learn
        FAIL() << "TerminateThread did not serve the message sent to it";
    }
    stopper.join();
    EXPECT_GE(g_served, 1);
    EXPECT_EQ(answered, WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(worker), 4u);
    CloseHandle(worker);
    CloseHandle(g_reply);
    CloseHandle(stopperDone);
}

TEST_F(Threads, ServeSentMessagesWithoutAServerDoesNothing) {
    platform::SetSentMessageServer(nullptr);
    platform::ServeSentMessages();
}

} // namespace
