// Threads: real threads behind waitable handles that are signalled when the
// thread ends. TerminateThread is a stop request that the target honours at
// its next interruption point by unwinding its stack.
#include <unistd.h>

#include <system_error>
#include <thread>

#include "kernel/waitable.h"

namespace platform {
namespace {

// The thread's control record (and with it its eventfd) is dropped when
// the thread ends, so a handle that is never closed keeps no descriptor.
class Thread : public Waitable {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended)
        : control_(NewThreadControl()), id_(control_->Id()), start_(start), parameter_(parameter),
          suspendCount_(suspended ? 1 : 0) {}

    DWORD Id() const { return id_; }

    // Members below marked "locked" are called with WaitLock() held.
    bool IsSignalled() const override { return ended_; }
    DWORD ExitCodeLocked() const { return ended_ ? exitCode_ : STILL_ACTIVE; }
    bool EndedLocked() const { return ended_; }
    bool StartedLocked() const { return suspendCount_ == 0; }
    // Null once the thread has ended.
    std::shared_ptr<ThreadControl> ControlLocked() const { return control_; }

    // Returns the previous suspend count; `launch` tells whether the thread
    // must be started now.
    DWORD ResumeLocked(bool& launch) {
        DWORD previous = suspendCount_;
        if (suspendCount_ > 0)
            --suspendCount_;
        launch = previous == 1 && !ended_;
        return previous;
    }
    // A thread stopped (or failed to start) before it ever ran.
    void EndUnstartedLocked(DWORD exitCode) {
        FinishLocked(exitCode);
        ReleaseThreadControl(id_);
    }

    static void Launch(const std::shared_ptr<Thread>& thread,
                       std::shared_ptr<ThreadControl> control) {
        std::thread([thread, control] { thread->Run(control); }).detach();
    }

private:
    void Run(const std::shared_ptr<ThreadControl>& control) {
        BindCurrentThread(control);
        DWORD exitCode;
        try {
            InterruptionPoint();
            exitCode = start_(parameter_);
        } catch (const ThreadStop&) {
            exitCode = control->StopCode();
        }
        std::lock_guard guard(WaitLock());
        FinishLocked(exitCode);
    }
    void FinishLocked(DWORD exitCode) {
        exitCode_ = exitCode;
        ended_ = true;
        control_.reset();
        WakeWaiters();
    }

    std::shared_ptr<ThreadControl> control_;
    const DWORD id_;
    const LPTHREAD_START_ROUTINE start_;
    const LPVOID parameter_;
    DWORD suspendCount_;
    bool ended_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
};

// Launches a thread that was created or resumed; on failure it ends unstarted.
bool LaunchOrFail(const std::shared_ptr<Thread>& thread) {
    std::shared_ptr<ThreadControl> control;
    {
        std::lock_guard guard(WaitLock());
        control = thread->ControlLocked();
    }
    try {
        Thread::Launch(thread, std::move(control));
        return true;
    } catch (const std::system_error&) {
        std::lock_guard guard(WaitLock());
        thread->EndUnstartedLocked(ERROR_NOT_ENOUGH_MEMORY);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

std::shared_ptr<Thread> LookupThread(HANDLE handle) {
    auto thread = LookupHandleAs<Thread>(handle);
    if (!thread)
        FailSync(ERROR_INVALID_HANDLE, "thread call on a handle that is not a thread");
    return thread;
}

// Waits for the stopped thread to end, serving the messages other threads
// send to this one meanwhile (a stopped thread may be waiting for such a
// message to be served before it reaches its next interruption point).
void AwaitEnd(const std::shared_ptr<Thread>& thread) {
    const std::vector<std::shared_ptr<Waitable>> objects{thread};
    while (WaitObjects(objects, false, nullptr, 0, INFINITE, true) != WAIT_OBJECT_0)
        ServeSentMessages();
}

} // namespace
} // namespace platform

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
    // The stack size is a hint; Linux's default stack is larger than any the
    // system asks for.
    if (!start) {
        platform::FailSync(ERROR_INVALID_PARAMETER, "CreateThread: no start routine");
        return nullptr;
    }
    bool suspended = (flags & CREATE_SUSPENDED) != 0;
    auto thread = std::make_shared<platform::Thread>(start, parameter, suspended);
    if (!suspended && !platform::LaunchOrFail(thread))
        return nullptr;
    if (threadId)
        *threadId = thread->Id();
    return platform::RegisterHandle(thread);
}

DWORD ResumeThread(HANDLE handle) {
    auto thread = platform::LookupThread(handle);
    if (!thread)
        return static_cast<DWORD>(-1);
    bool launch = false;
    DWORD previous;
    {
        std::lock_guard guard(platform::WaitLock());
        previous = thread->ResumeLocked(launch);
    }
    if (launch && !platform::LaunchOrFail(thread))
        return static_cast<DWORD>(-1);
    return previous;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    auto thread = platform::LookupThread(handle);
    if (!thread)
        return FALSE;
    if (!exitCode) {
        platform::FailSync(ERROR_INVALID_PARAMETER, "GetExitCodeThread: no result pointer");
        return FALSE;
    }
    std::lock_guard guard(platform::WaitLock());
    *exitCode = thread->ExitCodeLocked();
    return TRUE;
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
    auto thread = platform::LookupThread(handle);
    if (!thread)
        return FALSE;
    std::shared_ptr<platform::ThreadControl> control;
    {
        std::lock_guard guard(platform::WaitLock());
        if (thread->EndedLocked())
            return TRUE;
        if (!thread->StartedLocked()) {
            thread->EndUnstartedLocked(exitCode);
            return TRUE;
        }
        control = thread->ControlLocked();
    }
    control->RequestStop(exitCode);
    if (control.get() == &platform::CurrentThread()) {
        platform::InterruptionPoint();
        return TRUE; // already unwinding: the stop completes as it goes on
    }
    control.reset(); // the record goes with the thread, not with this call
    platform::AwaitEnd(thread);
    return TRUE;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}
