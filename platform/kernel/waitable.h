// Kernel objects that a thread can wait on (events and threads), the
// bookkeeping of the threads that wait on them, and the short holds on
// handles that the calls which never block work with.
//
// One lock guards the waiter lists and every object state that has no
// lock-free path of its own. That makes "check, then sleep" race-free (a
// signal either comes before the check or finds the waiter registered) and
// lets a wait for all objects take them at once. Waits never sleep holding
// it: they sleep in poll() on their thread's eventfd, which a signal writes.
//
// An event keeps its state in one atomic word, so that the calls nobody
// waits for (a wait that is satisfied at once, SetEvent and ResetEvent on an
// event without waiters) need no lock; once a thread is registered on it,
// everything but a reset goes through the lock again.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "kernel/internal.h"
#include "kernel/thread_control.h"

namespace platform {

std::mutex& WaitLock();

// Sets the last error of a failed call; debug builds also say why on stderr.
void FailSync(DWORD error, const char* what);

class Waitable;

// One call of a wait: who waits, on what, and what a pulse handed to it.
struct WaitBlock {
    ThreadControl* thread;
    bool waitAll;
    std::span<Waitable* const> objects;
    // Index of the object a PulseEvent satisfied this wait with; -1 for none.
    int granted = -1;
};

class Waitable : public KernelObject {
public:
    // What the calls that take only one kind of object need to know without
    // a dynamic_cast.
    enum class Kind { Event, Other };

    explicit Waitable(Kind kind = Kind::Other) : kind_(kind) {}
    Kind GetKind() const { return kind_; }

    // Called without WaitLock() (it takes the lock itself where it must):
    // takes the object when it is signalled now (an auto-reset event
    // resets) and says whether it did.
    virtual bool TryTake();

    // The members below are called with WaitLock() held.
    virtual bool IsSignalled() const = 0;
    // A wait was satisfied by this object (an auto-reset event resets).
    virtual void Consume() {}

    void AddWaiter(WaitBlock* block, size_t index);
    void RemoveWaiter(WaitBlock* block);

protected:
    struct Waiter {
        WaitBlock* block;
        size_t index;
    };
    // Lets every waiting thread look again at what it waits for.
    void WakeWaiters();
    // The waiter list turned from empty to not empty, or back.
    virtual void WatchedChanged(bool /*watched*/) {}
    std::vector<Waiter> waiters_;

private:
    const Kind kind_;
};

// The wait behind WaitAny, WaitForSingleObject and WaitForMultipleObjects.
// Results as WaitAny's; with `waitAll` the wait is satisfied (WAIT_OBJECT_0)
// only when every object is signalled, and takes them all at once.
DWORD WaitObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, pollfd* fds,
                  DWORD fdCount, DWORD milliseconds, bool wakeOnThreadMessage);

// ------------------------------------------------------------ handle pins
// A hold on the object behind a handle for a call that does not block: no
// lock and no atomic read-modify-write, only a note in the calling thread's
// record that CloseHandle looks at. CloseHandle waits for the pins of a
// handle to go before it lets the object go, so a pin must never be held
// across a wait (take a reference with Share() instead). A thread holds at
// most four pins at a time.
// What a pin sees of the table's slots and of the threads' records;
// handles.cpp keeps the rest.
struct HandleSlot {
    // Generation (high 32 bits) and the live bit.
    std::atomic<uint64_t> state{uint64_t(1) << 32};
    // Set before the slot turns live, cleared once no pin names it.
    KernelObject* object = nullptr;
    Waitable* waitable = nullptr;
    std::shared_ptr<KernelObject> owner;
    uint32_t nextFree = 0;
};

constexpr int kPinsPerThread = 4;

// The slots one thread has pinned, innermost last.
struct PinRecord {
    std::atomic<HandleSlot*> slots[kPinsPerThread]{};
    int depth = 0; // touched by the owning thread only
    std::atomic<bool> taken{true};
    PinRecord* next = nullptr;
};

// Pins the slot `handle` names in the calling thread's `record`; null
// (nothing pinned) when the handle is not valid.
__attribute__((visibility("hidden"))) HandleSlot* PinSlot(HANDLE handle, PinRecord*& record);

class HandlePin {
public:
    explicit HandlePin(HANDLE handle) : record_(nullptr), slot_(PinSlot(handle, record_)) {}
    ~HandlePin() {
        if (slot_)
            record_->slots[--record_->depth].store(nullptr, std::memory_order_release);
    }
    HandlePin(const HandlePin&) = delete;
    HandlePin& operator=(const HandlePin&) = delete;

    // Null when the handle is not (or no longer) valid.
    KernelObject* Object() const { return slot_ ? slot_->object : nullptr; }
    // Null when the handle is not valid or not a handle of a waitable object.
    Waitable* AsWaitable() const { return slot_ ? slot_->waitable : nullptr; }
    // A reference to the object that outlives the pin; null for an invalid handle.
    std::shared_ptr<KernelObject> Share() const { return slot_ ? slot_->owner : nullptr; }

private:
    PinRecord* record_;
    HandleSlot* slot_;
};

} // namespace platform
