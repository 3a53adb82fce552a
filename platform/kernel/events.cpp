// Events: manual- and auto-reset, optionally named (a name is shared inside
// the process).
#include <atomic>
#include <map>
#include <string>

#include "kernel/waitable.h"

namespace platform {
namespace {

// The state word: signalled, and whether threads are registered as waiters.
// While nobody is registered, every change is one atomic operation; once a
// waiter is, everything but a reset is done with WaitLock() held, so that a
// wait for all objects can check and take its objects at once.
constexpr uint32_t kSignalled = 1;
constexpr uint32_t kWatched = 2;

class Event : public Waitable {
public:
    Event(bool manualReset, bool signalled)
        : Waitable(Kind::Event), manualReset_(manualReset), state_(signalled ? kSignalled : 0) {}

    bool TryTake() override {
        uint32_t state = state_.load(std::memory_order_acquire);
        if (manualReset_)
            return state & kSignalled;
        while (!(state & kWatched)) {
            if (!(state & kSignalled))
                return false;
            if (state_.compare_exchange_weak(state, 0, std::memory_order_acq_rel))
                return true;
        }
        // A wait for all objects may be between its check and its take.
        std::lock_guard guard(WaitLock());
        return state_.fetch_and(~kSignalled, std::memory_order_acq_rel) & kSignalled;
    }

    bool IsSignalled() const override {
        return state_.load(std::memory_order_acquire) & kSignalled;
    }
    void Consume() override {
        if (!manualReset_)
            state_.fetch_and(~kSignalled, std::memory_order_acq_rel);
    }

    void Set() {
        uint32_t state = state_.load(std::memory_order_relaxed);
        while (!(state & kWatched)) {
            if (state_.compare_exchange_weak(state, state | kSignalled, std::memory_order_acq_rel))
                return;
        }
        std::lock_guard guard(WaitLock());
        state_.fetch_or(kSignalled, std::memory_order_acq_rel);
        WakeWaiters();
    }
    // A reset wakes nobody, and a wait that took the event just before it
    // is as good as one that came just before it: no lock either way.
    void Reset() { state_.fetch_and(~kSignalled, std::memory_order_acq_rel); }
    // Releases the threads waiting now (one of them for an auto-reset
    // event) and leaves the event reset.
    void Pulse() {
        std::lock_guard guard(WaitLock());
        for (const Waiter& waiter : waiters_) {
            if (Grant(waiter) && !manualReset_)
                break;
        }
        state_.fetch_and(~kSignalled, std::memory_order_acq_rel);
    }

protected:
    void WatchedChanged(bool watched) override {
        if (watched)
            state_.fetch_or(kWatched, std::memory_order_acq_rel);
        else
            state_.fetch_and(~kWatched, std::memory_order_acq_rel);
    }

private:
    // Satisfies one waiter with this event, if that completes its wait.
    bool Grant(const Waiter& waiter) {
        WaitBlock& block = *waiter.block;
        if (block.granted >= 0)
            return false;
        if (block.waitAll && !OthersSignalled(block))
            return false;
        if (block.waitAll) {
            for (Waitable* object : block.objects) {
                if (object != this)
                    object->Consume();
            }
        }
        block.granted = static_cast<int>(waiter.index);
        block.thread->Signal();
        return true;
    }
    bool OthersSignalled(const WaitBlock& block) const {
        for (Waitable* object : block.objects) {
            if (object != this && !object->IsSignalled())
                return false;
        }
        return true;
    }

    const bool manualReset_;
    std::atomic<uint32_t> state_;
};

// Named events, by name; an entry whose event is gone is replaced.
std::map<std::u16string, std::weak_ptr<Event>>& Names() {
    static auto* names = new std::map<std::u16string, std::weak_ptr<Event>>;
    return *names;
}

std::shared_ptr<Event> FindOrCreate(bool manualReset, bool initialState, LPCWSTR name,
                                    bool& existed) {
    existed = false;
    if (!name)
        return std::make_shared<Event>(manualReset, initialState);
    std::lock_guard guard(WaitLock());
    std::weak_ptr<Event>& entry = Names()[std::u16string(name)];
    if (auto event = entry.lock()) {
        existed = true;
        return event;
    }
    auto event = std::make_shared<Event>(manualReset, initialState);
    entry = event;
    return event;
}

template <typename Action> BOOL WithEvent(HANDLE handle, Action action) {
    HandlePin pin(handle);
    Waitable* object = pin.AsWaitable();
    if (!object || object->GetKind() != Waitable::Kind::Event) {
        FailSync(ERROR_INVALID_HANDLE, "event call on a handle that is not an event");
        return FALSE;
    }
    action(*static_cast<Event*>(object));
    return TRUE;
}

} // namespace
} // namespace platform

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    bool existed = false;
    auto event = platform::FindOrCreate(manualReset != FALSE, initialState != FALSE, name, existed);
    HANDLE handle = platform::RegisterHandle(std::move(event));
    if (handle)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL SetEvent(HANDLE event) {
    return platform::WithEvent(event, [](platform::Event& e) { e.Set(); });
}

BOOL ResetEvent(HANDLE event) {
    return platform::WithEvent(event, [](platform::Event& e) { e.Reset(); });
}

BOOL PulseEvent(HANDLE event) {
    return platform::WithEvent(event, [](platform::Event& e) { e.Pulse(); });
}
