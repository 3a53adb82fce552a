// Events: manual- and auto-reset, optionally named (a name is shared inside
// the process).
#include <map>
#include <string>

#include "kernel/waitable.h"

namespace platform {
namespace {

class Event : public Waitable {
public:
    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

    bool IsSignalled() const override { return signalled_; }
    void Consume() override {
        if (!manualReset_)
            signalled_ = false;
    }

    void Set() {
        signalled_ = true;
        WakeWaiters();
    }
    void Reset() { signalled_ = false; }
    // Releases the threads waiting now (one of them for an auto-reset
    // event) and leaves the event reset.
    void Pulse() {
        for (const Waiter& waiter : waiters_) {
            if (Grant(waiter) && !manualReset_)
                break;
        }
        signalled_ = false;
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
            for (const auto& object : *block.objects) {
                if (object.get() != this)
                    object->Consume();
            }
        }
        block.granted = static_cast<int>(waiter.index);
        block.thread->Signal();
        return true;
    }
    bool OthersSignalled(const WaitBlock& block) const {
        for (const auto& object : *block.objects) {
            if (object.get() != this && !object->IsSignalled())
                return false;
        }
        return true;
    }

    const bool manualReset_;
    bool signalled_;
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
    auto event = LookupHandleAs<Event>(handle);
    if (!event) {
        FailSync(ERROR_INVALID_HANDLE, "event call on a handle that is not an event");
        return FALSE;
    }
    std::lock_guard guard(WaitLock());
    action(*event);
    return TRUE;
}

} // namespace
} // namespace platform

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    bool existed = false;
    auto event = platform::FindOrCreate(manualReset != FALSE, initialState != FALSE, name, existed);
    HANDLE handle = platform::RegisterHandle(std::move(event));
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
