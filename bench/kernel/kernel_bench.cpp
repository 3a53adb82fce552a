// The kernel's uncontended event calls, as the drivers make them for every
// chunk of received bytes: a manual-reset event used as a lock, an
// auto-reset event handed from SetEvent to a wait, a handle lookup, and a
// poll with time-out 0 of an event that is not signalled. Creating and
// closing an event is measured too: a close pays for the lookups that take
// no lock.
#include <benchmark/benchmark.h>

#include "kernel/internal.h"
#include "platform/kernel.h"

namespace {

// Owns one event for the length of a benchmark.
class Event {
public:
    Event(bool manualReset, bool initialState)
        : handle_(CreateEventW(nullptr, manualReset, initialState, nullptr)) {}
    ~Event() { CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE Handle() const { return handle_; }

private:
    HANDLE handle_;
};

// Take the lock (wait, then reset), give it back (set).
void LockRoundTrip(benchmark::State& state) {
    Event lock(true, true);
    for (auto _ : state) {
        if (WaitForSingleObject(lock.Handle(), INFINITE) != WAIT_OBJECT_0) {
            state.SkipWithError("the lock was not free");
            break;
        }
        ResetEvent(lock.Handle());
        SetEvent(lock.Handle());
    }
}

void AutoResetSetThenWait(benchmark::State& state) {
    Event event(false, false);
    for (auto _ : state) {
        SetEvent(event.Handle());
        if (WaitForSingleObject(event.Handle(), INFINITE) != WAIT_OBJECT_0) {
            state.SkipWithError("the event was not signalled");
            break;
        }
    }
}

void HandleLookup(benchmark::State& state) {
    Event event(true, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::LookupHandle(event.Handle()));
}

void PollUnsignalled(benchmark::State& state) {
    Event event(true, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(WaitForSingleObject(event.Handle(), 0));
}

void CreateAndClose(benchmark::State& state) {
    for (auto _ : state)
        CloseHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

} // namespace

BENCHMARK(LockRoundTrip);
BENCHMARK(AutoResetSetThenWait);
BENCHMARK(HandleLookup);
BENCHMARK(PollUnsignalled);
BENCHMARK(CreateAndClose);

BENCHMARK_MAIN();
