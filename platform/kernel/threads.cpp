// Threads: real threads behind waitable handles that are signalled when the
// thread ends. TerminateThread is a stop request that the target honours at
// its next interruption point by unwinding its stack.
#include <unistd.h>

#include <system_error>
#include <thread>

#include "kernel/waitable.h"

namespace platform {
namespace {

class Thread : public Waitable {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended)
        : control_(NewThreadControl()), start_(start), parameter_(parameter),
          suspendCount_(suspended ? 1 : 0) {}

    // Members below marked "locked" are called with WaitLock() held.
    bool IsSignalled() const override { return ended_; }
    DWORD ExitCodeLocked() const { return ended_ ? exitCode_ : STILL_ACTIVE; }
    bool EndedLocked() const { return ended_; }
    bool StartedLocked() const { return suspendCount_ == 0; }
    ThreadControl& Control() const { return *control_; }
    DWORD Id() const { return control_->Id(); }

    // Returns the previous suspend count; `launch` tells whether the thread
    // must be started now.
    DWORD ResumeLocked(bool& launch) {
        DWORD previous = suspendCount_;
        if (suspendCount_ > 0)
            --suspendCount_;
        launch = previous == 1 && !ended_;
        return previous;
    }
    // A thread stopped before it ever ran.
    void EndUnstartedLocked(DWORD exitCode) {
        FinishLocked(exitCode);
        ReleaseThreadControl(Id());
    }

    static void Launch(const std::shared_ptr<Thread>& thread) {
        std::thread([thread] { thread->Run(); }).detach();
    }

private:
    void Run() {
        BindCurrentThread(control_);
        DWORD exitCode;
        try {
            InterruptionPoint();
            exitCode = start_(parameter_);
        } catch (const ThreadStop&) {
            exitCode = control_->StopCode();
        }
        std::lock_guard guard(WaitLock());
        FinishLocked(exitCode);
    }
    void FinishLocked(DWORD exitCode) {
        exitCode_ = exitCode;
        ended_ = true;
        WakeWaiters();
    }

    const std::shared_ptr<ThreadControl> control_;
    const LPTHREAD_START_ROUTINE start_;
    const LPVOID parameter_;
    DWORD suspendCount_;
    bool ended_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
};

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
    if (!suspended) {
        try {
            platform::Thread::Launch(thread);
        } catch (const std::system_error&) {
            platform::ReleaseThreadControl(thread->Id());
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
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
    if (launch) {
        try {
            platform::Thread::Launch(thread);
        } catch (const std::system_error&) {
            std::lock_guard guard(platform::WaitLock());
            thread->EndUnstartedLocked(ERROR_NOT_ENOUGH_MEMORY);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return static_cast<DWORD>(-1);
        }
    }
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
    if (&thread->Control() == &platform::CurrentThread()) {
        thread->Control().RequestStop(exitCode);
        platform::InterruptionPoint();
        return TRUE; // already unwinding: the stop completes as it goes on
    }
    {
        std::lock_guard guard(platform::WaitLock());
        if (thread->EndedLocked())
            return TRUE;
        if (!thread->StartedLocked()) {
            thread->EndUnstartedLocked(exitCode);
            return TRUE;
        }
    }
    thread->Control().RequestStop(exitCode);
    platform::AwaitEnd(thread);
    return TRUE;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}
