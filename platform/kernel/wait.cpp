// The one blocking wait of the platform: kernel objects, file descriptors and
// the thread's own wake-ups, on the platform clock, interruptible by a stop
// request. An idle thread sleeps in ppoll(); nothing here polls in a loop.
#include <time.h>

#include <algorithm>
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
        const auto& objects = *block_.objects;
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i]->AddWaiter(&block_, i);
        registered_ = true;
    }
    void UnregisterLocked() {
        if (!registered_)
            return;
        for (const auto& object : *block_.objects)
            object->RemoveWaiter(&block_);
        registered_ = false;
    }

private:
    WaitBlock& block_;
    bool registered_ = false;
};

bool AllSignalled(const std::vector<std::shared_ptr<Waitable>>& objects) {
    return std::all_of(objects.begin(), objects.end(),
                       [](const auto& object) { return object->IsSignalled(); });
}

// With WaitLock() held: the result for objects that satisfy the wait now
// (they are consumed), or WAIT_TIMEOUT when none does.
DWORD TakeSignalled(WaitBlock& block) {
    const auto& objects = *block.objects;
    if (block.granted >= 0)
        return block.waitAll ? WAIT_OBJECT_0 : WAIT_OBJECT_0 + block.granted;
    if (objects.empty())
        return WAIT_TIMEOUT;
    if (block.waitAll) {
        if (!AllSignalled(objects))
            return WAIT_TIMEOUT;
        for (const auto& object : objects)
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
int PollOnce(std::vector<pollfd>& polled, pollfd* fds, DWORD fdCount, const timespec* timeout,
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

void Waitable::AddWaiter(WaitBlock* block, size_t index) {
    waiters_.push_back({block, index});
}

void Waitable::RemoveWaiter(WaitBlock* block) {
    std::erase_if(waiters_, [block](const Waiter& waiter) { return waiter.block == block; });
}

void Waitable::WakeWaiters() {
    for (const Waiter& waiter : waiters_)
        waiter.block->thread->Signal();
}

bool ResolveWaitables(const HANDLE* handles, DWORD count,
                      std::vector<std::shared_ptr<Waitable>>& objects) {
    objects.clear();
    if (count && !handles) {
        FailSync(ERROR_INVALID_PARAMETER, "wait: no handle array");
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        auto object = LookupHandleAs<Waitable>(handles[i]);
        if (!object) {
            FailSync(ERROR_INVALID_HANDLE, "wait: not a handle of an event or a thread");
            return false;
        }
        objects.push_back(std::move(object));
    }
    return true;
}

DWORD WaitObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, pollfd* fds,
                  DWORD fdCount, DWORD milliseconds, bool wakeOnThreadMessage) {
    InterruptionPoint();
    ThreadControl& self = CurrentThread();
    const DWORD handleCount = static_cast<DWORD>(objects.size());
    const Deadline deadline(milliseconds);
    WaitBlock block{&self, waitAll, &objects};
    Registration registration(block);

    std::vector<pollfd> polled(fdCount + 1);
    polled[0] = {self.WakeFd(), POLLIN, 0};
    for (DWORD j = 0; j < fdCount; ++j) {
        polled[j + 1] = {fds[j].fd, fds[j].events, 0};
        fds[j].revents = 0;
    }

    for (;;) {
        InterruptionPoint();
        {
            std::lock_guard guard(WaitLock());
            DWORD result = TakeSignalled(block);
            if (result != WAIT_TIMEOUT) {
                registration.UnregisterLocked();
                return result;
            }
            registration.RegisterLocked();
        }
        if (wakeOnThreadMessage && self.TakeWake())
            return WAIT_OBJECT_0 + handleCount + fdCount;
        bool lastLook = deadline.Expired();
        timespec storage;
        int ready = PollOnce(polled, fds, fdCount, deadline.RealRemaining(storage), self);
        InterruptionPoint();
        if (ready == kPollFailed)
            return WAIT_FAILED;
        if (ready >= 0)
            return WAIT_OBJECT_0 + handleCount + static_cast<DWORD>(ready);
        if (lastLook)
            return WAIT_TIMEOUT;
    }
}

DWORD WaitAny(const HANDLE* handles, DWORD handleCount, pollfd* fds, DWORD fdCount,
              DWORD milliseconds, bool wakeOnThreadMessage) {
    if (fdCount && !fds) {
        FailSync(ERROR_INVALID_PARAMETER, "WaitAny: no descriptor array");
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    if (!ResolveWaitables(handles, handleCount, objects))
        return WAIT_FAILED;
    return WaitObjects(objects, false, fds, fdCount, milliseconds, wakeOnThreadMessage);
}

void SetSentMessageServer(SentMessageServer server) {
    g_sentMessageServer.store(server);
}

void ServeSentMessages() {
    if (SentMessageServer server = g_sentMessageServer.load())
        server();
}

} // namespace platform

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        platform::FailSync(ERROR_INVALID_PARAMETER, "WaitForMultipleObjects: count out of range");
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<platform::Waitable>> resolved;
    if (!platform::ResolveWaitables(objects, count, resolved))
        return WAIT_FAILED;
    return platform::WaitObjects(resolved, waitAll != FALSE, nullptr, 0, milliseconds, false);
}
