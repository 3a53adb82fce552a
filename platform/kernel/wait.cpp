// The one blocking wait of the platform: kernel objects, file descriptors and
// the thread's own wake-ups, on the platform clock, interruptible by a stop
// request. An idle thread sleeps in ppoll(); nothing here polls in a loop.
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "kernel/waitable.h"

namespace platform {
namespace {

std::atomic<SentMessageServer> g_sentMessageServer{nullptr};

// The end of a timed wait on the platform clock; none for INFINITE.
class Deadline {
public:
    explicit Deadline(DWORD milliseconds) {
        if (milliseconds != INFINITE)
            end_ = NowMs() + milliseconds;
    }
    bool Expired() const { return end_ && NowMs() >= *end_; }
    // What ppoll takes: null for no limit, else the real time left.
    const timespec* RealRemaining(timespec& storage) const {
        if (!end_)
            return nullptr;
        uint64_t now = NowMs();
        auto real = now >= *end_ ? std::chrono::nanoseconds(0) : RealDuration(*end_ - now);
        storage.tv_sec = static_cast<time_t>(real.count() / 1000000000);
        storage.tv_nsec = static_cast<long>(real.count() % 1000000000);
        return &storage;
    }

private:
    std::optional<uint64_t> end_;
};

// Keeps a wait registered on its objects; unregisters when the wait ends,
// also when it ends by a stop request.
class Registration {
public:
    explicit Registration(WaitBlock& block) : block_(block) {}
    ~Registration() {
        if (registered_) {
            std::lock_guard guard(WaitLock());
            UnregisterLocked();
        }
    }
    void RegisterLocked() {
        if (registered_)
            return;
        for (size_t i = 0; i < block_.objects.size(); ++i)
            block_.objects[i]->AddWaiter(&block_, i);
        registered_ = true;
    }
    void UnregisterLocked() {
        if (!registered_)
            return;
        for (Waitable* object : block_.objects)
            object->RemoveWaiter(&block_);
        registered_ = false;
    }

private:
    WaitBlock& block_;
    bool registered_ = false;
};

// What one wait hands to ppoll: the thread's eventfd, then the caller's
// descriptors; on the stack unless the caller has many.
class PollSet {
public:
    PollSet(int wakeFd, pollfd* fds, DWORD fdCount) {
        size_t count = size_t(fdCount) + 1;
        if (count > local_.size())
            spill_.resize(count);
        entries_ = count > local_.size() ? std::span(spill_) : std::span(local_).first(count);
        entries_[0] = {wakeFd, POLLIN, 0};
        for (DWORD j = 0; j < fdCount; ++j) {
            entries_[j + 1] = {fds[j].fd, fds[j].events, 0};
            fds[j].revents = 0;
        }
    }
    PollSet(const PollSet&) = delete;
    PollSet& operator=(const PollSet&) = delete;
    std::span<pollfd> Entries() { return entries_; }

private:
    std::array<pollfd, 8> local_;
    std::vector<pollfd> spill_;
    std::span<pollfd> entries_;
};

bool AllSignalled(std::span<Waitable* const> objects) {
    return std::all_of(objects.begin(), objects.end(),
                       [](const Waitable* object) { return object->IsSignalled(); });
}

// With WaitLock() held and the wait registered on its objects (so that no
// call without the lock takes one of them meanwhile): the result for objects
// that satisfy the wait now (they are consumed), or WAIT_TIMEOUT when none does.
DWORD TakeSignalled(WaitBlock& block) {
    std::span<Waitable* const> objects = block.objects;
    if (block.granted >= 0)
        return block.waitAll ? WAIT_OBJECT_0 : WAIT_OBJECT_0 + block.granted;
    if (objects.empty())
        return WAIT_TIMEOUT;
    if (block.waitAll) {
        if (!AllSignalled(objects))
            return WAIT_TIMEOUT;
        for (Waitable* object : objects)
            object->Consume();
        return WAIT_OBJECT_0;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalled()) {
            objects[i]->Consume();
            return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
    }
    return WAIT_TIMEOUT;
}

constexpr int kNoneReady = -1;
constexpr int kPollFailed = -2;

// ppoll on the thread's eventfd and the caller's descriptors. Returns the
// index (among the caller's descriptors) of the first ready one, kNoneReady,
// or kPollFailed (last error set).
int PollOnce(std::span<pollfd> polled, pollfd* fds, DWORD fdCount, const timespec* timeout,
             ThreadControl& self) {
    int ready = ppoll(polled.data(), polled.size(), timeout, nullptr);
    if (ready < 0 && errno != EINTR) {
        FailSync(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER,
                 "wait: ppoll failed");
        return kPollFailed;
    }
    if (ready <= 0)
        return kNoneReady; // time-out or a signal: the caller looks again
    if (polled[0].revents)
        self.Drain();
    int first = kNoneReady;
    for (DWORD j = 0; j < fdCount; ++j) {
        fds[j].revents = polled[j + 1].revents;
        if (first < 0 && fds[j].revents)
            first = static_cast<int>(j);
    }
    return first;
}

// The interruption point of a wait that does not block: one load when no
// stop was asked for.
void CheckStop() {
    ThreadControl* self = CurrentThreadIfAny();
    if (self && self->StopRequested())
        InterruptionPoint();
}

// The wait that may sleep. The caller keeps `objects` alive.
DWORD WaitBlocking(std::span<Waitable* const> objects, bool waitAll, pollfd* fds, DWORD fdCount,
                   DWORD milliseconds, bool wakeOnThreadMessage) {
    InterruptionPoint();
    ThreadControl& self = CurrentThread();
    const DWORD handleCount = static_cast<DWORD>(objects.size());
    const Deadline deadline(milliseconds);
    WaitBlock block{&self, waitAll, objects};
    Registration registration(block);
    PollSet polled(self.WakeFd(), fds, fdCount);

    for (;;) {
        InterruptionPoint();
        // A thread that owns windows answers what other threads send to
        // them (a SendMessage, an UpdateWindow) whenever it is woken, so
        // that no sender waits for this wait to end. Posted messages and
        // paints wait for the message loop. A send wakes this thread, so
        // none is left waiting until the next wake-up.
        ServeSentMessages();
        {
            std::lock_guard guard(WaitLock());
            registration.RegisterLocked();
            DWORD result = TakeSignalled(block);
            if (result != WAIT_TIMEOUT) {
                registration.UnregisterLocked();
                return result;
            }
        }
        if (wakeOnThreadMessage && self.TakeWake())
            return WAIT_OBJECT_0 + handleCount + fdCount;
        bool lastLook = deadline.Expired();
        timespec storage;
        int ready = PollOnce(polled.Entries(), fds, fdCount, deadline.RealRemaining(storage), self);
        InterruptionPoint();
        if (ready == kPollFailed)
            return WAIT_FAILED;
        if (ready >= 0)
            return WAIT_OBJECT_0 + handleCount + static_cast<DWORD>(ready);
        if (lastLook)
            return WAIT_TIMEOUT;
    }
}

// The waitable object behind a handle and a reference that keeps it alive;
// false (last error set) for a handle that is not one of a waitable object.
bool Resolve(HANDLE handle, std::shared_ptr<Waitable>& held) {
    HandlePin pin(handle);
    Waitable* object = pin.AsWaitable();
    if (!object) {
        FailSync(ERROR_INVALID_HANDLE, "wait: not a handle of an event or a thread");
        return false;
    }
    held = std::shared_ptr<Waitable>(pin.Share(), object);
    return true;
}

// The objects behind `handles`, with the references that keep them alive;
// on the stack for as many handles as WaitForMultipleObjects takes.
class ResolvedHandles {
public:
    bool Resolve(const HANDLE* handles, DWORD count) {
        if (count && !handles) {
            FailSync(ERROR_INVALID_PARAMETER, "wait: no handle array");
            return false;
        }
        std::span<std::shared_ptr<Waitable>> held;
        if (count > heldLocal_.size()) {
            heldSpill_.resize(count);
            objectsSpill_.resize(count);
            held = heldSpill_;
            objects_ = objectsSpill_;
        } else {
            held = std::span(heldLocal_).first(count);
            objects_ = std::span(objectsLocal_).first(count);
        }
        for (DWORD i = 0; i < count; ++i) {
            if (!platform::Resolve(handles[i], held[i]))
                return false;
            objects_[i] = held[i].get();
        }
        return true;
    }
    std::span<Waitable* const> Objects() const { return objects_; }

private:
    std::array<std::shared_ptr<Waitable>, MAXIMUM_WAIT_OBJECTS> heldLocal_;
    std::array<Waitable*, MAXIMUM_WAIT_OBJECTS> objectsLocal_;
    std::vector<std::shared_ptr<Waitable>> heldSpill_;
    std::vector<Waitable*> objectsSpill_;
    std::span<Waitable*> objects_;
};

} // namespace

void FailSync(DWORD error, const char* what) {
#ifdef VANTOR_PLATFORM_DEBUG
    std::fprintf(stderr, "kernel: %s\n", what);
#else
    (void)what;
#endif
    SetLastError(error);
}

std::mutex& WaitLock() {
    static std::mutex* lock = new std::mutex; // lives until the process ends
    return *lock;
}

bool Waitable::TryTake() {
    std::lock_guard guard(WaitLock());
    if (!IsSignalled())
        return false;
    Consume();
    return true;
}

void Waitable::AddWaiter(WaitBlock* block, size_t index) {
    waiters_.push_back({block, index});
    if (waiters_.size() == 1)
        WatchedChanged(true);
}

void Waitable::RemoveWaiter(WaitBlock* block) {
    if (std::erase_if(waiters_, [block](const Waiter& waiter) { return waiter.block == block; }) &&
        waiters_.empty())
        WatchedChanged(false);
}

void Waitable::WakeWaiters() {
    for (const Waiter& waiter : waiters_)
        waiter.block->thread->Signal();
}

DWORD WaitObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, pollfd* fds,
                  DWORD fdCount, DWORD milliseconds, bool wakeOnThreadMessage) {
    std::array<Waitable*, MAXIMUM_WAIT_OBJECTS> local;
    std::vector<Waitable*> spill;
    std::span<Waitable*> raw = std::span(local).first(std::min(objects.size(), local.size()));
    if (objects.size() > local.size()) {
        spill.resize(objects.size());
        raw = spill;
    }
    std::transform(objects.begin(), objects.end(), raw.begin(),
                   [](const std::shared_ptr<Waitable>& object) { return object.get(); });
    return WaitBlocking(raw, waitAll, fds, fdCount, milliseconds, wakeOnThreadMessage);
}

DWORD WaitAny(const HANDLE* handles, DWORD handleCount, pollfd* fds, DWORD fdCount,
              DWORD milliseconds, bool wakeOnThreadMessage) {
    if (fdCount && !fds) {
        FailSync(ERROR_INVALID_PARAMETER, "WaitAny: no descriptor array");
        return WAIT_FAILED;
    }
    ResolvedHandles resolved;
    if (!resolved.Resolve(handles, handleCount))
        return WAIT_FAILED;
    return WaitBlocking(resolved.Objects(), false, fds, fdCount, milliseconds, wakeOnThreadMessage);
}

void SetSentMessageServer(SentMessageServer server) {
    g_sentMessageServer.store(server);
}

void ServeSentMessages() {
    if (SentMessageServer server = g_sentMessageServer.load())
        server();
}

} // namespace platform

// The common case first: a wait that an object satisfies at once, or a
// poll, takes no lock of the wait's own, allocates nothing and never polls.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<platform::Waitable> held;
    {
        platform::HandlePin pin(handle);
        platform::Waitable* object = pin.AsWaitable();
        if (!object) {
            platform::FailSync(ERROR_INVALID_HANDLE, "wait: not a handle of an event or a thread");
            return WAIT_FAILED;
        }
        platform::CheckStop();
        if (object->TryTake())
            return WAIT_OBJECT_0;
        if (milliseconds == 0)
            return WAIT_TIMEOUT;
        held = std::shared_ptr<platform::Waitable>(pin.Share(), object);
    }
    platform::Waitable* const objects[] = {held.get()};
    return platform::WaitBlocking(objects, false, nullptr, 0, milliseconds, false);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        platform::FailSync(ERROR_INVALID_PARAMETER, "WaitForMultipleObjects: count out of range");
        return WAIT_FAILED;
    }
    if (count == 1 && objects)
        return WaitForSingleObject(objects[0], milliseconds);
    platform::ResolvedHandles resolved;
    if (!resolved.Resolve(objects, count))
        return WAIT_FAILED;
    return platform::WaitBlocking(resolved.Objects(), waitAll != FALSE, nullptr, 0, milliseconds,
                                  false);
}
