// Events and the waits on them: manual and auto reset, pulses, waits for any
// and for all, time-outs on the platform clock, named, stale and closed handles.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/internal.h"
#include "platform/kernel.h"
#include "platform/test/kernel.h"

namespace {

// Tests events and waits inside one process, with threads as the waiters. Times are platform
// milliseconds at a scale of 50, so a time-out of 10000 is 200 real ms. NewEvent hands its handles
// to TearDown for closing; tests that close a handle themselves call CreateEventW directly.
// StartWaiters and JoinWaiters belong together: start a group, signal the event, then join the
// group and learn how many waits succeeded. The later tests let threads race on shared handles and
// use events as locks and tokens.
class Events : public ::testing::Test {
protected:
    void SetUp() override { platform::test::SetTimeScale(50); }
    void TearDown() override {
        for (HANDLE handle : handles_)
            CloseHandle(handle);
    }
    // The named-event tests read GetLastError after this returns, so nothing after the creation
    // may change the last error.
    HANDLE NewEvent(bool manualReset, bool initialState, LPCWSTR name = nullptr) {
        HANDLE event = CreateEventW(nullptr, manualReset, initialState, name);
        EXPECT_NE(event, nullptr);
        handles_.push_back(event);
        return event;
    }
    // Starts `count` threads that each wait once on `event` for at most
    // `timeout` ms and count the waits that were satisfied.
    void StartWaiters(HANDLE event, int count, DWORD timeout) {
        // The lambda copies the handle and the time-out because the threads outlive this call.
        for (int i = 0; i < count; ++i)
            waiters_.emplace_back([this, event, timeout] {
                // Counted before the wait, so it shows that the thread runs, not that it is
                // blocked.
                ++started_;
                if (WaitForSingleObject(event, timeout) == WAIT_OBJECT_0)
                    ++woken_;
            });
        while (started_ < count)
            Sleep(0);
        // The pulse tests depend on this pause most: a thread that arrives after the pulse misses
        // it and times out.
        Sleep(2500); // lets them reach the wait (50 ms real)
    }
    // Blocks until each waiter was released or timed out. The count goes back to zero as it is
    // read, so a second group in the same test starts afresh.
    int JoinWaiters() {
        for (auto& waiter : waiters_)
            waiter.join();
        waiters_.clear();
        return woken_.exchange(0);
    }

private:
    std::vector<HANDLE> handles_;
    std::vector<std::thread> waiters_;
    std::atomic<int> started_{0};
    std::atomic<int> woken_{0};
};

TEST_F(Events, ManualResetStaysSignalledUntilReset) {
    HANDLE event = NewEvent(true, false);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(NewEvent(true, true), 0), WAIT_OBJECT_0);
}

TEST_F(Events, AutoResetIsTakenByOneWait) {
    HANDLE event = NewEvent(false, true);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(Events, SetReleasesEveryWaiterOfAManualEventButOneOfAnAutoEvent) {
    HANDLE manual = NewEvent(true, false);
    StartWaiters(manual, 3, 10000);
    SetEvent(manual);
    EXPECT_EQ(JoinWaiters(), 3);

    HANDLE automatic = NewEvent(false, false);
    StartWaiters(automatic, 3, 10000);
    SetEvent(automatic);
    // The two threads that lose end by their own time-out, which is why the waits are not
    // INFINITE.
    EXPECT_EQ(JoinWaiters(), 1);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
}

TEST_F(Events, PulseReleasesTheThreadsWaitingNowAndLeavesTheEventReset) {
    HANDLE manual = NewEvent(true, false);
    StartWaiters(manual, 3, 10000);
    // A pulse must release the waiting threads although the event is reset again before they get
    // to run.
    PulseEvent(manual);
    EXPECT_EQ(JoinWaiters(), 3);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    HANDLE automatic = NewEvent(false, false);
    StartWaiters(automatic, 3, 10000);
    PulseEvent(automatic);
    EXPECT_EQ(JoinWaiters(), 1);

    // Signalled from the start and without waiters, so the pulse has nothing to release and just
    // leaves it reset.
    HANDLE unwatched = NewEvent(true, true);
    PulseEvent(unwatched);
    EXPECT_EQ(WaitForSingleObject(unwatched, 0), WAIT_TIMEOUT);
}

TEST_F(Events, WaitForAnyAnswersTheFirstSignalledObject) {
    HANDLE events[] = {NewEvent(false, false), NewEvent(false, true), NewEvent(false, true)};
    // Objects 1 and 2 are both signalled and the lower index wins. The wait takes that one alone,
    // so the next call still finds object 2.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST_F(Events, WaitForAllTakesNothingUntilEveryObjectIsSignalled) {
    HANDLE events[] = {NewEvent(false, true), NewEvent(false, false), NewEvent(true, true)};
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_TIMEOUT);
    // This check uses up the signal itself, so the event is set again before the second wait.
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "left signalled";
    SetEvent(events[0]);

    // Read before the setter starts, so the setter's 300 ms lie wholly inside the measured span.
    DWORD start = GetTickCount();
    std::thread setter([&] {
        Sleep(300);
        SetEvent(events[1]);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 5000), WAIT_OBJECT_0);
    EXPECT_GE(GetTickCount() - start, 300u);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT) << "auto reset taken";
    EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_TIMEOUT) << "auto reset taken";
    EXPECT_EQ(WaitForSingleObject(events[2], 0), WAIT_OBJECT_0) << "manual reset stays";
}

TEST_F(Events, TimedWaitEndsOnThePlatformClock) {
    ASSERT_EQ(platform::TimeScale(), 50);
    HANDLE event = NewEvent(true, false);
    // The shortest wait is 0.02 real ms. Rounding that down to nothing would end it early, which
    // the lower bound below catches.
    for (DWORD timeout : {1u, 250u, 3000u}) {
        DWORD start = GetTickCount();
        EXPECT_EQ(WaitForSingleObject(event, timeout), WAIT_TIMEOUT);
        DWORD elapsed = GetTickCount() - start;
        EXPECT_GE(elapsed, timeout);
        EXPECT_LT(elapsed, timeout + 1500) << "a wait of " << timeout;
    }
}

TEST_F(Events, WaitEndsWhenAnotherThreadSetsTheEvent) {
    HANDLE event = NewEvent(false, false);
    DWORD start = GetTickCount();
    std::thread setter([event] {
        Sleep(1000);
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    DWORD elapsed = GetTickCount() - start;
    setter.join();
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LT(elapsed, 2500u);
}

TEST_F(Events, NamedEventIsSharedInsideTheProcess) {
    HANDLE first = NewEvent(false, false, u"VantorTestEvent");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // For a name that exists, the manual-reset and initial-state arguments have no effect: the
    // event stays unsignalled and, as the checks below show, auto reset.
    HANDLE second = NewEvent(true, true, u"VantorTestEvent");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first, second);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT) << "the existing event is kept";
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT) << "auto reset, taken once";
    // Names differ by case, so this is a separate event, and setting it must not reach the first
    // one.
    HANDLE other = NewEvent(true, false, u"vantortestevent");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    SetEvent(other);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
}

TEST_F(Events, NameIsFreeAgainOnceEveryHandleIsClosed) {
    // Made signalled on purpose: if the old event outlived its last handle, the new one would be
    // found signalled.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, u"VantorShortLived");
    ASSERT_TRUE(CloseHandle(event));
    HANDLE fresh = NewEvent(true, false, u"VantorShortLived");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
}

TEST_F(Events, EventClosedDuringAWaitDoesNotHurtTheWaiter) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD result = 0;
    // Nobody sets the event, so after the close the wait must still run to its own time-out. The
    // result is read after the join, so the two threads never touch it at once.
    std::thread waiter([&] { result = WaitForSingleObject(event, 1000); });
    Sleep(200);
    ASSERT_TRUE(CloseHandle(event));
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
}

TEST_F(Events, StaleAndForeignHandlesFail) {
    HANDLE stale = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(stale));
    for (HANDLE bad : {stale, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        // Cleared first, so an error left by an earlier call cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(SetEvent(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(ResetEvent(bad));
        EXPECT_FALSE(PulseEvent(bad));
    }
    // One bad handle fails the whole wait, although the first object is signalled and would
    // satisfy it.
    HANDLE mixed[] = {NewEvent(true, true), stale};
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForMultipleObjects(0, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ------------------------------------------------------------ handles reused, calls racing

TEST_F(Events, StaleHandleNeverReachesAnEventMadeAfterIt) {
    HANDLE stale = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(stale));
    // Enough creations and closes for the table to hand out the same places again.
    std::vector<HANDLE> kept;
    // One handle in four is kept, 750 in all, and the others are closed at once, so places in the
    // table are both held and reused. No new handle may equal the stale one.
    for (int i = 0; i < 3000; ++i) {
        HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        ASSERT_NE(event, nullptr);
        ASSERT_NE(event, stale);
        if (i % 4 == 0)
            kept.push_back(event);
        else
            ASSERT_TRUE(CloseHandle(event));
    }
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(stale, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The kept events are all signalled. Had this reset reached one of them, the count below would
    // fall short of 750.
    EXPECT_FALSE(ResetEvent(stale));
    EXPECT_FALSE(CloseHandle(stale));
    int stillSignalled = 0;
    for (HANDLE event : kept) {
        stillSignalled += WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        CloseHandle(event);
    }
    EXPECT_EQ(stillSignalled, int(kept.size())) << "the stale reset reached a live event";
}

// Threads keep calling on a handle while it is closed and replaced: each call
// either finds the event or fails with ERROR_INVALID_HANDLE.
TEST_F(Events, CallsRacingWithCloseSeeTheEventOrAnInvalidHandle) {
    std::atomic<HANDLE> current{nullptr};
    std::atomic<bool> done{false};
    std::atomic<long> calls{0};
    std::atomic<int> wrong{0};
    // The last error is looked at only after a failure, and it belongs to the calling thread, so
    // the racers do not disturb one another. A time-out is a normal answer here.
    auto check = [&](bool ok) {
        if (!ok && GetLastError() != ERROR_INVALID_HANDLE)
            ++wrong;
    };
    std::vector<std::thread> racers;
    for (int i = 0; i < 3; ++i)
        racers.emplace_back([&] {
            while (!done) {
                // Loaded once for three calls, so the close can fall between any two of them. The
                // starting null also counts as an invalid handle.
                HANDLE event = current.load();
                check(WaitForSingleObject(event, 0) != WAIT_FAILED);
                check(SetEvent(event));
                check(ResetEvent(event));
                ++calls;
            }
        });
    for (int round = 0; round < 500; ++round) {
        HANDLE event = CreateEventW(nullptr, FALSE, round % 2, nullptr);
        current = event;
        // Holds the event open until the racers have finished three more loops between them, so
        // that the close comes while they are busy.
        for (long seen = calls; calls < seen + 3;)
            std::this_thread::yield();
        ASSERT_TRUE(CloseHandle(event));
    }
    done = true;
    for (auto& racer : racers)
        racer.join();
    EXPECT_EQ(wrong, 0);
}

// ------------------------------------------------------------ events as locks

TEST_F(Events, AutoResetEventUsedAsALockGuardsItsData) {
    // Signalled means free: a successful wait takes the lock and SetEvent gives it back.
    HANDLE lock = NewEvent(false, true);
    // A plain long, so two threads inside the lock at once could lose a step and the sum would
    // miss 4 * 5000 = 20000.
    long counter = 0; // guarded by `lock` alone
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int k = 0; k < 5000; ++k) {
                ASSERT_EQ(WaitForSingleObject(lock, INFINITE), WAIT_OBJECT_0);
                ++counter;
                SetEvent(lock);
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(counter, 20000);
}

// A wait for all objects checks and takes them in one step, also while
// other threads take the same auto-reset event without waiting.
TEST_F(Events, EverySignalOfAnAutoResetEventIsTakenOnce) {
    HANDLE token = NewEvent(false, false);
    // Always signalled, so the wait for both depends on the token alone and still has to take two
    // objects in one step.
    HANDLE open = NewEvent(true, true);
    std::atomic<int> taken{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> takers;
    takers.emplace_back([&] {
        HANDLE both[] = {token, open};
        while (!done) {
            // The 100 ms time-out, 2 real ms, brings the thread back to look at the done flag when
            // no token comes.
            if (WaitForMultipleObjects(2, both, TRUE, 100) == WAIT_OBJECT_0)
                ++taken;
        }
    });
    for (int i = 0; i < 2; ++i)
        takers.emplace_back([&] {
            while (!done) {
                if (WaitForSingleObject(token, 0) == WAIT_OBJECT_0)
                    ++taken;
            }
        });
    constexpr int kSignals = 2000;
    for (int round = 1; round <= kSignals; ++round) {
        SetEvent(token);
        // The next signal waits until this one was counted, because setting an event that is
        // already set would merge two signals into one. A lost signal would keep this loop from
        // ending.
        while (taken < round)
            std::this_thread::yield();
    }
    // Leaves time for a surplus take to be counted before the threads stop; the final comparison
    // would then exceed kSignals.
    Sleep(100);
    done = true;
    for (auto& taker : takers)
        taker.join();
    EXPECT_EQ(taken, kSignals);
}

} // namespace
