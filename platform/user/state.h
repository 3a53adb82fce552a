// The window manager's shared state: classes, windows, the message queue of
// every thread that uses windows, activation, focus and capture. One lock
// guards all of it; window procedures are never called while it is held.
//
// Lock order: the state lock, then a surface's lock, then the host's screen
// lock. The shell's own locks are never held while the state lock is taken.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gdi/internal.h"
#include "platform/kernel.h"
#include "platform/user.h"

namespace platform::user {

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HBRUSH background = nullptr;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    Window* parent = nullptr;
    std::vector<Window*> children; // topmost first
    RECT rect{};                   // in the parent's client coordinates (top-level: the screen)
    std::u16string text;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    DWORD thread = 0;
    RECT update{}; // client coordinates; empty: nothing to paint
    bool erase = false;
    bool destroying = false;
    bool hidesTaskbar = false;             // SHFullScreen
    std::shared_ptr<gdi::Surface> surface; // the whole window, frame included

    int Frame() const;
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
    RECT ClientRect() const; // client coordinates: (0, 0, width, height)
    bool TopLevel() const { return parent == nullptr; }
    bool Topmost() const { return (exStyle & WS_EX_TOPMOST) != 0; }
};

// A message sent across threads, or work done on another thread's behalf.
struct SentItem {
    enum State { kPending, kRunning, kDone, kCancelled };
    std::function<LRESULT()> work;
    DWORD sender = 0;
    LRESULT result = 0;
    std::atomic<int> state{kPending};
};

struct Posted {
    MSG msg{};
    std::function<void()> task; // set: internal work run by the message loop
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    uint64_t due = 0;
};

struct Queue {
    DWORD thread = 0;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::deque<Posted> posted;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    HWND lastActive = nullptr;
};

struct HotKey {
    HWND hwnd;
    DWORD thread;
    int id;
    UINT modifiers;
    UINT vk;
};

struct State {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<Window>> windows;
    std::map<std::u16string, std::shared_ptr<WindowClass>> classes; // by folded name
    std::map<DWORD, std::shared_ptr<Queue>> queues;
    std::vector<Window*> topLevel; // topmost first
    std::vector<HotKey> hotKeys;
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    uintptr_t nextHandle = 0x10000;
    ATOM nextAtom = 0xC000;
    UINT_PTR nextTimerId = 0x7F00;
};

State& Shared();

// A call that fails: says so on standard error in debug builds, sets the last error.
void Fail(DWORD error, const char* what);

// With the lock held: the live window of `hwnd`, or null.
Window* FindLocked(HWND hwnd);
// With the lock held: the calling thread's queue, made on first use.
Queue& CurrentQueueLocked();
Queue* QueueLocked(DWORD thread);

// Window visibility and geometry, with the lock held.
bool VisibleLocked(const Window& window); // it and all its parents
POINT ScreenOriginLocked(const Window& window);
POINT ClientScreenOriginLocked(const Window& window);

// Calls the window's procedure (on the calling thread); 0 for a window that is gone.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs `work` on thread `owner` and waits for it, serving messages sent to
// this thread meanwhile; runs it at once when `owner` is the calling thread.
// 0 when the owner has no queue or ends first. An interruption point.
LRESULT RunOnThread(DWORD owner, std::function<LRESULT()> work);
// Queues `task` for thread `owner`'s message loop; false without a queue.
bool PostTask(DWORD owner, std::function<void()> task);

// Posts a message built by the window manager (input, commands).
bool PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool hostTyped = false);
bool PostToThread(DWORD thread, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// True when the calling thread has a message queue (it made a window or ran a loop).
bool HasQueue();

// Painting: the loop's step for dirty windows of the calling thread.
HWND NextDirtyWindowLocked(DWORD thread, HWND filter);
// Paints `hwnd` and its dirty descendants now, on the calling thread.
void PaintTree(HWND hwnd);

// Tells a window about a change without waiting for it: at once on its own
// thread, else through its thread's loop (activation and focus changes).
void Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window tree, with the lock held (state.cpp, below windows and activation).
// Moves the window in its parent's z-order (HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, a sibling).
void PlaceLocked(Window& window, HWND after);
HWND RootLocked(HWND hwnd); // the top-level window that holds `hwnd`
std::vector<Window*>& SiblingsLocked(Window& window); // topmost first

// Activation (activation.cpp), which windows.cpp calls and which calls no
// part of windows.cpp.
void ActivateWindow(HWND hwnd, bool toTop, WORD how);
void ForgetWindowLocked(Window& window); // drops active/focus/capture references

HWND FindLocalWindow(LPCWSTR className, LPCWSTR windowName);

// The rendezvous through which other programs of the same user find this
// one's top-level windows and bring them forward.
void PublishTopLevel(HWND hwnd);
void UnpublishTopLevel(HWND hwnd);

// True while the active window asked for the whole screen (SHFullScreen).
bool TaskbarHiddenLocked();

// Installs the input sink and the sent-message server once.
void EnsureStarted();

} // namespace platform::user
