/*
 * Checks how messages travel between threads: the order of sent and posted messages, sends nested
 * in sends, senders and owners that are stopped midway, timers, and waits that serve what other
 * threads send. The fixture makes one window on the test's thread, and workers send to it or
 * repaint it while the test pumps, sleeps or waits. Results come back through atomics in small
 * structs on the test's stack and through the shared Log, which also notes the thread that ran the
 * window procedure. Since workers hold pointers into that stack, a thread has to end or be stopped
 * before its test returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/test/kernel.h"
#include "user_test_support.h"

using namespace usertest;

namespace {

// Workers send kPing, and kMarker is what gets posted, so a log filtered on these two shows which
// route was served first. kPong is the send back inside a kPing.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;
constexpr UINT kMarker = WM_USER + 3;

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        hwnd = MakeWindow(WS_VISIBLE, 0, 0, 240, 320);
        ASSERT_TRUE(hwnd);
        // Handles what creation and showing left in the queue, so that after the Clear below the
        // log holds just what the test itself causes.
        Pump();
        Log::Instance().Clear();
    }
    void TearDown() override { DestroyAll(); }
    HWND hwnd = nullptr;
};

// Lets `ms` platform milliseconds pass without a wait, which would serve
// what other threads send.
void SpinWithoutWaiting(DWORD ms) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms;)
        std::this_thread::yield();
}

// Shared by a test and its thread. In SendPing and RepaintFromWorker, steps is 1 just before the
// blocking call and 2 once it has returned; PostThenSend stores elapsed milliseconds there
// instead.
struct Worker {
    HWND target;
    std::atomic<LRESULT> result{0};
    std::atomic<int> steps{0};
};

TEST_F(Messages, SentBeforePostedAndPostedInOrder) {
    PostMessageW(hwnd, kMarker, 1, 0);
    PostMessageW(hwnd, kMarker, 2, 0);
    EXPECT_EQ(SendMessageW(hwnd, kPing, 0, 0), 0); // same thread: at once
    // Both markers were posted before the send, yet just the ping is logged: posted messages stay
    // queued until the Pump below.
    ASSERT_EQ(Log::Instance().Messages(hwnd, {kPing, kMarker}), std::vector<UINT>{kPing});
    Pump();
    auto log = Log::Instance().Take();
    std::vector<WPARAM> order;
    for (auto& received : log)
        if (received.message == kMarker)
            order.push_back(received.wParam);
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2}));
}

TEST_F(Messages, NullWindowPostsToTheThreadAndQuitEndsTheLoop) {
    EXPECT_TRUE(PostMessageW(nullptr, kMarker, 7, 0));
    // Quitting does not overtake the queue. The marker posted earlier comes out first, and then
    // GetMessageW returns zero with the exit code 3 in wParam.
    PostQuitMessage(3);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, kMarker);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PostThreadMessageW(0xFFFFFF, kMarker, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
}

// While the send blocks, steps stays at 1, which lets a test tell a worker held in its send from
// one that went on.
DWORD WINAPI SendPing(LPVOID parameter) {
    auto* worker = static_cast<Worker*>(parameter);
    worker->steps = 1;
    worker->result = SendMessageW(worker->target, kPing, 5, 0);
    worker->steps = 2;
    return 0;
}

TEST_F(Messages, CrossThreadSendRunsOnTheOwnerAndWaitsForTheAnswer) {
    const DWORD self = GetCurrentThreadId();
    Log::Instance().handler = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        if (message != kPing)
            return false;
        result = static_cast<LRESULT>(wParam * 10);
        return true;
    };
    Worker worker{hwnd};
    HANDLE thread = CreateThread(nullptr, 0, SendPing, &worker, 0, nullptr);
    // Pumping is what serves the worker's send. The result is stored before steps becomes 2, so it
    // can be read as soon as this returns: 5 * 10 = 50.
    ASSERT_TRUE(PumpUntil([&] { return worker.steps == 2; }));
    EXPECT_EQ(worker.result, 50);
    auto log = Log::Instance().Take();
    auto ping = std::find_if(log.begin(), log.end(), [](auto& r) { return r.message == kPing; });
    ASSERT_NE(ping, log.end());
    // The log entry carries the id of the thread that ran the procedure, which shows that the
    // message was handled by the owner and not by the sender.
    EXPECT_EQ(ping->thread, self);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
}

// The owner answers a worker's send by sending back to the worker's own
// window; the worker serves that while it waits.
struct Nested {
    HWND main;
    HWND workerWindow = nullptr;
    std::atomic<bool> ready{false};
    std::atomic<bool> done{false};
    std::atomic<LRESULT> result{0};
};

// The window is made here so that this thread owns it. The kPong sent to it can then be answered
// only by this thread, which at that moment is blocked in its own send.
DWORD WINAPI NestedWorker(LPVOID parameter) {
    auto* nested = static_cast<Nested*>(parameter);
    nested->workerWindow = MakeWindow(0, 0, 0, 10, 10, nullptr, u"worker");
    nested->ready = true;
    nested->result =
        SendMessageW(nested->main, kPing, 0, reinterpret_cast<LPARAM>(nested->workerWindow));
    nested->done = true;
    // The list of windows is per thread, so this destroys just the worker's own, but it also drops
    // the shared handler and clears the shared log. It has to come after the answer is stored, and
    // the test reads no log afterwards.
    DestroyAll();
    return 0;
}

TEST_F(Messages, NestedSendsAreServedWhileWaiting) {
    // Runs on both threads: kPing on the test's thread, kPong on the worker's. It is installed
    // before the worker starts because RecorderProc reads the handler without taking the log's
    // lock.
    Log::Instance().handler = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message == kPing) {
            // The inner send returns 41 from the waiting worker, and adding 1 gives the 42 that
            // the worker's outer send gets back.
            result = SendMessageW(reinterpret_cast<HWND>(lParam), kPong, 0, 0) + 1;
            return true;
        }
        if (message == kPong) {
            result = 41;
            return true;
        }
        return false;
    };
    Nested nested{hwnd};
    HANDLE thread = CreateThread(nullptr, 0, NestedWorker, &nested, 0, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return nested.done.load(); }));
    EXPECT_EQ(nested.result, 42);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

DWORD WINAPI RepaintFromWorker(LPVOID parameter) {
    auto* worker = static_cast<Worker*>(parameter);
    InvalidateRect(worker->target, nullptr, FALSE);
    worker->steps = 1;
    UpdateWindow(worker->target);
    worker->steps = 2;
    return 0;
}

TEST_F(Messages, UpdateWindowFromAnotherThreadWaitsForThePaint) {
    const DWORD self = GetCurrentThreadId();
    Worker worker{hwnd};
    HANDLE thread = CreateThread(nullptr, 0, RepaintFromWorker, &worker, 0, nullptr);
    // The worker is blocked until this thread serves it: no paint while
    // this thread neither waits nor pumps.
    while (worker.steps < 1)
        std::this_thread::yield();
    // Gives the worker time to block in UpdateWindow. A Sleep here would serve the paint and
    // defeat the two checks that follow.
    SpinWithoutWaiting(100);
    EXPECT_EQ(worker.steps, 1);
    EXPECT_TRUE(Log::Instance().Messages(hwnd, {WM_PAINT}).empty());
    // A wait serves it.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(worker.steps, 2);
    auto log = Log::Instance().Take();
    auto paint =
        std::find_if(log.begin(), log.end(), [](auto& r) { return r.message == WM_PAINT; });
    ASSERT_NE(paint, log.end());
    EXPECT_EQ(paint->thread, self);
    RECT update;
    // The paint has validated the window, so no update area is left over from the worker's
    // InvalidateRect.
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
    CloseHandle(thread);
}

TEST_F(Messages, StoppingAWorkerThatSendsToUsNeitherDeadlocksNorLetsItGoOn) {
    // The moment of the stop matters, so it is tried many times: even rounds stop the worker right
    // after it sets steps, odd rounds leave it 2 ms to get into its send.
    for (int round = 0; round < 20; ++round) {
        Worker worker{hwnd};
        HANDLE thread = CreateThread(nullptr, 0, SendPing, &worker, 0, nullptr);
        while (worker.steps < 1)
            Sleep(0);
        if (round % 2)
            SpinWithoutWaiting(2); // sometimes the send is already queued, sometimes not yet
        // This thread never pumps: TerminateThread must serve or cancel the send.
        EXPECT_TRUE(TerminateThread(thread, 9));
        // A worker that came back from its send would set 2. The struct also dies with the round,
        // so the thread must not write to it after TerminateThread has returned.
        EXPECT_EQ(worker.steps, 1);
        DWORD code = 0;
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(code, 9u);
        CloseHandle(thread);
    }
    Pump(); // whatever is left in the queue must be harmless now
}

// MakeWindow notes the handle in this thread's own list, so DestroyAll on the test's thread does
// not know of the window. Only the end of the thread can remove it.
DWORD WINAPI LeaveAWindow(LPVOID parameter) {
    *static_cast<HWND*>(parameter) = MakeWindow(WS_VISIBLE, 0, 0, 50, 50, nullptr, u"left");
    return 0; // ends without destroying it
}

TEST_F(Messages, AThreadsWindowsGoWhenItEnds) {
    HWND left = nullptr;
    HANDLE thread = CreateThread(nullptr, 0, LeaveAWindow, &left, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    ASSERT_TRUE(left);
    DWORD start = GetTickCount();
    // The windows may go a little after the thread's handle is signalled, so this polls for up to
    // 5000 ms instead of checking once.
    while (IsWindow(left) && GetTickCount() - start < 5000)
        Sleep(1);
    EXPECT_FALSE(IsWindow(left)) << GetTickCount();
    EXPECT_EQ(SendMessageW(left, kPing, 0, 0), 0); // no owner to wait for
    EXPECT_FALSE(PostMessageW(left, kPing, 0, 0));
}

TEST_F(Messages, TheOwnerMayStopTheSenderWhileHandlingItsMessage) {
    HANDLE thread = nullptr;
    std::atomic<int> handled{0};
    // Captures locals by reference, and DestroyAll still calls it for the fixture's window after
    // the test body has returned. It must therefore leave before touching them for messages other
    // than kPing.
    Log::Instance().handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != kPing)
            return false;
        EXPECT_TRUE(TerminateThread(thread, 4)); // the sender unwinds while we are still in here
        ++handled;
        result = 1;
        return true;
    };
    Worker worker{hwnd};
    thread = CreateThread(nullptr, 0, SendPing, &worker, 0, nullptr);
    // The handler runs on this thread while it pumps, by which time CreateThread has returned and
    // `thread` holds the handle that the handler stops.
    ASSERT_TRUE(PumpUntil([&] { return handled == 1; }));
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(worker.steps, 1); // it never went past its send
    CloseHandle(thread);
}

// A window thread that is stopped while it handles a worker's message
// still lets the worker go on.
struct StoppedOwner {
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> inHandler{false};
};

LRESULT CALLBACK WaitsForever(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPing) {
        // Relies on the user data being set before the first kPing arrives; OwnerLoop sees to
        // that.
        auto* owner = reinterpret_cast<StoppedOwner*>(GetWindowLongW(hwnd, GWL_USERDATA));
        owner->inHandler = true;
        Sleep(INFINITE); // an interruption point
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

DWORD WINAPI OwnerLoop(LPVOID parameter) {
    auto* owner = static_cast<StoppedOwner*>(parameter);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WaitsForever;
    wc.lpszClassName = u"WaitsForever";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"WaitsForever", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    // Published last: the test sends to the window as soon as it sees this handle, and
    // WaitsForever needs the user data by then.
    owner->window = hwnd;
    MSG msg;
    // Comparing with zero ends the loop on WM_QUIT, which gives 0, and also on an error, which
    // gives -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

TEST_F(Messages, AStoppedOwnerStillReleasesItsSender) {
    StoppedOwner owner;
    HANDLE ownerThread = CreateThread(nullptr, 0, OwnerLoop, &owner, 0, nullptr);
    // A null handle is no window, so this also covers the time before the owner has stored one.
    while (!IsWindow(owner.window.load()))
        Sleep(1);
    Worker worker{owner.window.load()};
    HANDLE sender = CreateThread(nullptr, 0, SendPing, &worker, 0, nullptr);
    // Makes sure the stop strikes while the message is being handled, not while it is still
    // queued.
    while (!owner.inHandler)
        Sleep(1);
    EXPECT_TRUE(TerminateThread(ownerThread, 1));
    EXPECT_EQ(WaitForSingleObject(sender, 5000), WAIT_OBJECT_0);
    // The sender gets past its send although no answer was ever given, and sees 0 as the result.
    EXPECT_EQ(worker.steps, 2);
    EXPECT_EQ(worker.result, 0);
    CloseHandle(sender);
    CloseHandle(ownerThread);
}

TEST_F(Messages, TimersTickOnThePlatformClock) {
    platform::test::SetTimeScale(20);
    DWORD start = GetTickCount();
    UINT_PTR id = SetTimer(hwnd, 77, 100, nullptr);
    EXPECT_EQ(id, 77u);
    ASSERT_TRUE(PumpUntil([&] { return Log::Instance().Messages(hwnd, {WM_TIMER}).size() >= 3; }));
    // Three ticks of a 100 ms timer need at least 300 ms on GetTickCount, whatever the time scale.
    EXPECT_GE(GetTickCount() - start, 300u);
    EXPECT_TRUE(KillTimer(hwnd, 77));
    EXPECT_FALSE(KillTimer(hwnd, 77));
    // A thread timer with a procedure: a new identifier, the procedure is called.
    static std::atomic<int> calls{0};
    // A timer procedure is a plain function pointer, so the lambda can capture nothing and its
    // counter has to be static. With no window, the call comes from DispatchMessageW inside Pump.
    UINT_PTR thread = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    EXPECT_NE(thread, 0u);
    ASSERT_TRUE(PumpUntil([] { return calls >= 2; }));
    EXPECT_TRUE(KillTimer(nullptr, thread));
    platform::test::SetTimeScale(1);
}

// ------------------------------------------------------------ waits that serve sent messages
struct Repainter {
    HWND target;
    HANDLE painted;
    std::atomic<DWORD> updateMs{0};
};

// Signals only after UpdateWindow has returned, so whoever waits for the event depends on the
// window having been painted first.
DWORD WINAPI RepaintThenSignal(LPVOID parameter) {
    auto* worker = static_cast<Repainter*>(parameter);
    DWORD start = GetTickCount();
    InvalidateRect(worker->target, nullptr, FALSE);
    UpdateWindow(worker->target);
    worker->updateMs = GetTickCount() - start;
    SetEvent(worker->painted);
    return 0;
}

TEST_F(Messages, AWaitOnTheWindowThreadPaintsForAnotherThreadsUpdate) {
    Repainter worker{hwnd, CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    DWORD start = GetTickCount();
    HANDLE thread = CreateThread(nullptr, 0, RepaintThenSignal, &worker, 0, nullptr);
    // This thread waits for an event that is set only after it has painted. The wait has to serve
    // the paint and then go on waiting, or both threads would stay blocked until the 3000 ms are
    // over.
    EXPECT_EQ(WaitForSingleObject(worker.painted, 3000), WAIT_OBJECT_0);
    EXPECT_LT(GetTickCount() - start, 1500u) << "woke when the worker signalled";
    EXPECT_LT(worker.updateMs.load(), 1500u);
    auto log = Log::Instance().Take();
    auto paint = std::find_if(log.begin(), log.end(),
                              [&](const Received& r) { return r.message == WM_PAINT; });
    ASSERT_NE(paint, log.end());
    EXPECT_EQ(paint->thread, GetCurrentThreadId()) << "painted on the window's own thread";
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(worker.painted);
}

// Posts before it sends, so the marker is already queued when the ping arrives and being served
// first cannot come from arriving first. Keeps the duration of the send in steps.
DWORD WINAPI PostThenSend(LPVOID parameter) {
    auto* worker = static_cast<Worker*>(parameter);
    PostMessageW(worker->target, kMarker, 0, 0);
    DWORD start = GetTickCount();
    worker->result = SendMessageW(worker->target, kPing, 0, 0);
    worker->steps = int(GetTickCount() - start);
    return 0;
}

TEST_F(Messages, SleepAndWaitsServeSentMessagesButNotPostedOnes) {
    platform::test::SetTimeScale(5);
    Log::Instance().handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        // Set for any message, but RecorderProc uses the result only when the handler returns
        // true, which is for kPing.
        result = 42;
        return message == kPing;
    };
    // A worker sends while the window thread sleeps, then another while it
    // waits for several objects.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "Sleep" : "WaitForMultipleObjects");
        Worker worker{hwnd};
        DWORD start = GetTickCount();
        HANDLE thread = CreateThread(nullptr, 0, PostThenSend, &worker, 0, nullptr);
        if (round == 0) {
            Sleep(5000);
        } else {
            HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            // Waiting for all of both can never succeed, since `never` is not set even after the
            // worker ends. The wait has to run its full time.
            HANDLE both[] = {never, thread};
            EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_TIMEOUT);
            CloseHandle(never);
        }
        // Serving the send must not cut the wait short.
        EXPECT_GE(GetTickCount() - start, 5000u);
        EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        EXPECT_EQ(worker.result, 42);
        EXPECT_LT(worker.steps, 2500) << "the send returned long before the wait's end";
        EXPECT_EQ(Log::Instance().Messages(hwnd, {kPing, kMarker}), std::vector<UINT>{kPing})
            << "the posted message waits for the loop";
        Pump();
        EXPECT_EQ(Log::Instance().Messages(hwnd, {kPing, kMarker}),
                  (std::vector<UINT>{kPing, kMarker}));
        // The expectations above compare the whole filtered log, so the second round has to start
        // from an empty one.
        Log::Instance().Clear();
        CloseHandle(thread);
    }
    Log::Instance().handler = nullptr;
    platform::test::SetTimeScale(1);
}

} // namespace
