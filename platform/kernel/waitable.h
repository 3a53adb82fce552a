// Kernel objects that a thread can wait on (events and threads), and the
// bookkeeping of the threads that wait on them.
//
// One lock guards the state of every waitable object and every waiter list.
// That makes "check, then sleep" race-free (a signal either comes before the
// check or finds the waiter registered) and lets a wait for all objects
// take them at once. Waits never sleep holding it: they sleep in poll() on
// their thread's eventfd, which a signal writes.
#pragma once

#include <memory>
#include <mutex>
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
    const std::vector<std::shared_ptr<Waitable>>* objects;
    // Index of the object a PulseEvent satisfied this wait with; -1 for none.
    int granted = -1;
};

// Every member is called with WaitLock() held.
class Waitable : public KernelObject {
public:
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
    std::vector<Waiter> waiters_;
};

// The wait behind WaitAny, WaitForSingleObject and WaitForMultipleObjects.
// Results as WaitAny's; with `waitAll` the wait is satisfied (WAIT_OBJECT_0)
// only when every object is signalled, and takes them all at once.
DWORD WaitObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, pollfd* fds,
                  DWORD fdCount, DWORD milliseconds, bool wakeOnThreadMessage);

// The waitable objects behind `handles`; false (last error set) when one is
// not a valid handle of a waitable object.
bool ResolveWaitables(const HANDLE* handles, DWORD count,
                      std::vector<std::shared_ptr<Waitable>>& objects);

} // namespace platform
