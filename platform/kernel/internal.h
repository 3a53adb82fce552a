// What the kernel offers the other platform services (never the system's
// code): the platform clock, interruptible waits on objects and descriptors,
// thread wake-ups for the message queues, the handle table and path mapping.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/kernel.h"
#include "platform/test/text.h"

namespace platform {

// UTF-8 of a text that may hold NULs, lone surrogates as U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// ------------------------------------------------------------ stopping threads
// Thrown at an interruption point of a thread that TerminateThread asked to
// stop. Not a std::exception, so that nothing catches it by accident; the
// thread's entry wrapper catches it and ends the thread.
struct ThreadStop {};

// Throws ThreadStop when the calling thread was asked to stop and is not
// already unwinding; otherwise returns.
void InterruptionPoint();
bool StopRequested();

// ------------------------------------------------------------ clock
// Platform milliseconds since the process started, sped up by the time scale.
uint64_t NowMs();
double TimeScale();
// Real time that `platformMs` platform milliseconds take at the current scale.
std::chrono::nanoseconds RealDuration(uint64_t platformMs);

// ------------------------------------------------------------ waits
// The one blocking wait of the platform. Waits until one of `handles` is
// signalled (an auto-reset event is consumed), one of `fds` is ready, the
// thread is woken by WakeThread (only when `wakeOnThreadMessage`), or the
// timeout (platform ms, INFINITE) elapses. Results: WAIT_OBJECT_0 + i for
// handles[i], WAIT_OBJECT_0 + handleCount + j for fds[j] (revents filled),
// WAIT_OBJECT_0 + handleCount + fdCount for a wake-up, WAIT_TIMEOUT, or
// WAIT_FAILED (invalid handle; last error set). A stop request throws
// ThreadStop.
DWORD WaitAny(const HANDLE* handles, DWORD handleCount, pollfd* fds, DWORD fdCount,
              DWORD milliseconds, bool wakeOnThreadMessage);

// Wakes `threadId` out of a WaitAny that accepts wake-ups; a wake-up that
// arrives while the thread is not waiting is kept for its next wait.
void WakeThread(DWORD threadId);

// The window system installs this: it serves the messages sent to the
// calling thread. Every wait that may block calls it whenever it is woken,
// so that a thread that owns windows serves the messages other threads send
// to them while it waits.
using SentMessageServer = void (*)();
void SetSentMessageServer(SentMessageServer server);
void ServeSentMessages();

// ------------------------------------------------------------ handle table
// Every kernel handle is an entry of one table; a closed handle is never
// reused at once, so a stale handle fails with ERROR_INVALID_HANDLE instead
// of reaching another object.
class KernelObject {
public:
    virtual ~KernelObject() = default;
};
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Drops the table's reference; false when the handle is not (or no longer) valid.
bool UnregisterHandle(HANDLE handle);
template <typename T> std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// ------------------------------------------------------------ paths and texts
// "\a\b\c" -> "/a/b/c" (UTF-16 to UTF-8, backslashes to slashes).
std::string ToLinuxPath(LPCWSTR path);
// "/a/b/c" -> "\a\b\c".
std::u16string ToHandheldPath(const std::string& path);
// The folder that holds the running program (Linux form, no trailing slash).
std::string ProgramFolder();
// The running program's real path (Linux form).
std::string ProgramPath();

// ------------------------------------------------------------ modules
// A symbol defined by `module` itself (not by a library it depends on);
// a null module is the program.
void* ModuleSymbol(HMODULE module, const char* name);
// The Linux path `module` was loaded from (null: the program); empty for an
// unknown or unloaded module.
std::string ModulePath(HMODULE module);
// A library of the platform's own that lies beside the platform's library
// (the sdl host, the number library), mapped on its own (RTLD_LOCAL) when it
// is first wanted; null, with the loader's reason in `error`, when it cannot be.
void* LoadPlatformLibrary(const char* file, std::string& error);
} // namespace platform
