// Message queues: one per thread that uses windows. Sent messages come
// first, then posted ones (with the loop's own tasks among them), then the
// quit request, then paints, then timers; a thread with nothing to do sleeps
// in the kernel until a post, a send or its next timer wakes it.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "kernel/internal.h"
#include "user/compositor.h"
#include "user/instance_link.h"
#include "user/modal_wait.h"
#include "user/state.h"

namespace platform::user {
namespace {

// Bit 25 of a key message's lParam: the host types the character itself,
// so TranslateMessage leaves the key alone.
constexpr LPARAM kHostTypesChar = LPARAM(1) << 25;

void DropThread(DWORD thread);

// Forgets a thread's windows and queue when the thread ends. The main
// thread ends with the process, which needs no tidying.
struct ThreadExit {
    DWORD thread = 0;
    ~ThreadExit() {
        if (thread && getpid() != static_cast<pid_t>(syscall(SYS_gettid)))
            DropThread(thread);
    }
};
thread_local ThreadExit t_exit;

void RemoveWindowLocked(State& state, Window& window) {
    ForgetWindowLocked(window);
    if (window.parent) {
        auto& siblings = window.parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &window), siblings.end());
    } else {
        state.topLevel.erase(std::remove(state.topLevel.begin(), state.topLevel.end(), &window),
                             state.topLevel.end());
    }
}

void DropThread(DWORD thread) {
    std::vector<std::shared_ptr<SentItem>> orphans;
    std::vector<std::shared_ptr<Window>> gone;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        // The thread's windows go, and with them their children of other threads.
        std::vector<Window*> pending;
        for (auto& [value, window] : state.windows)
            if (window->thread == thread)
                pending.push_back(window.get());
        while (!pending.empty()) {
            Window* window = pending.back();
            pending.pop_back();
            auto found = state.windows.find(reinterpret_cast<uintptr_t>(window->handle));
            if (found == state.windows.end() ||
                std::find(gone.begin(), gone.end(), found->second) != gone.end())
                continue;
            gone.push_back(found->second);
            pending.insert(pending.end(), window->children.begin(), window->children.end());
        }
        for (auto& window : gone) {
            if (VisibleLocked(*window))
                MarkWindowDirtyLocked(*window);
        }
        for (auto& window : gone)
            RemoveWindowLocked(state, *window);
        for (auto& window : gone)
            state.windows.erase(reinterpret_cast<uintptr_t>(window->handle));
        std::erase_if(state.hotKeys, [thread](const HotKey& key) { return key.thread == thread; });
        if (Queue* queue = QueueLocked(thread)) {
            orphans.assign(queue->sent.begin(), queue->sent.end());
            state.queues.erase(thread);
        }
    }
    for (auto& item : orphans) {
        item->state = SentItem::kDone;
        WakeThread(item->sender);
    }
    ComposeScreen();
}

// Answers a sent message however its handling ends: a handler that is
// stopped halfway still releases its sender (with 0).
class Reply {
public:
    explicit Reply(SentItem& item) : item_(item) {}
    ~Reply() {
        item_.state.store(SentItem::kDone, std::memory_order_release);
        WakeThread(item_.sender);
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

private:
    SentItem& item_;
};

void ServeCurrentThread() {
    const DWORD self = GetCurrentThreadId();
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            std::lock_guard guard(Shared().lock);
            Queue* queue = QueueLocked(self);
            if (!queue || queue->sent.empty())
                return;
            item = std::move(queue->sent.front());
            queue->sent.pop_front();
        }
        int expected = SentItem::kPending;
        if (!item->state.compare_exchange_strong(expected, SentItem::kRunning))
            continue; // its sender was stopped before we got to it
        Reply reply(*item);
        item->result = item->work();
    }
}

bool Matches(const MSG& msg, HWND filter, UINT min, UINT max) {
    if (filter && msg.hwnd != filter)
        return false;
    if (min == 0 && max == 0)
        return true;
    return msg.message >= min && msg.message <= max;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{hwnd, message, wParam, lParam, GetTickCount(), POINT{0, 0}};
}

bool PostLocked(Queue& queue, const MSG& msg) {
    queue.posted.push_back(Posted{msg, nullptr});
    return true;
}

// One step of the loop. Returns true with `msg` filled, or false when the
// thread has nothing to do now; `wait` then holds the time to its next timer.
bool TakeMessage(MSG* msg, HWND filter, UINT min, UINT max, bool remove, DWORD* wait) {
    for (;;) {
        ServeCurrentThread();
        std::function<void()> task;
        {
            std::lock_guard guard(Shared().lock);
            Queue& queue = CurrentQueueLocked();
            if (!queue.posted.empty() && queue.posted.front().task) {
                task = std::move(queue.posted.front().task);
                queue.posted.pop_front();
            } else {
                auto found = std::find_if(
                    queue.posted.begin(), queue.posted.end(), [&](const Posted& posted) {
                        return !posted.task && Matches(posted.msg, filter, min, max);
                    });
                if (found != queue.posted.end()) {
                    *msg = found->msg;
                    if (remove)
                        queue.posted.erase(found);
                    return true;
                }
                if (queue.quit) {
                    *msg = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
                    if (remove)
                        queue.quit = false;
                    return true;
                }
                if (HWND dirty = NextDirtyWindowLocked(queue.thread, filter);
                    dirty && Matches(MakeMsg(dirty, WM_PAINT, 0, 0), filter, min, max)) {
                    *msg = MakeMsg(dirty, WM_PAINT, 0, 0);
                    return true;
                }
                uint64_t now = NowMs();
                uint64_t next = UINT64_MAX;
                for (Timer& timer : queue.timers) {
                    MSG tick = MakeMsg(timer.hwnd, WM_TIMER, timer.id,
                                       reinterpret_cast<LPARAM>(timer.proc));
                    if (timer.due <= now && Matches(tick, filter, min, max)) {
                        *msg = tick;
                        if (remove)
                            timer.due = now + std::max<UINT>(timer.elapse, 1);
                        return true;
                    }
                    next = std::min(next, timer.due);
                }
                *wait =
                    next == UINT64_MAX ? INFINITE : static_cast<DWORD>(next > now ? next - now : 0);
                return false;
            }
        }
        task();
    }
}

} // namespace

Queue& CurrentQueueLocked() {
    State& state = Shared();
    DWORD self = GetCurrentThreadId();
    auto& slot = state.queues[self];
    if (!slot) {
        slot = std::make_shared<Queue>();
        slot->thread = self;
        t_exit.thread = self;
        SetSentMessageServer(&ServeCurrentThread);
    }
    return *slot;
}

LRESULT RunOnThread(DWORD owner, std::function<LRESULT()> work) {
    if (owner == GetCurrentThreadId())
        return work();
    InterruptionPoint();
    auto item = std::make_shared<SentItem>();
    item->work = std::move(work);
    item->sender = GetCurrentThreadId();
    {
        std::lock_guard guard(Shared().lock);
        Queue* queue = QueueLocked(owner);
        if (!queue)
            return 0;
        queue->sent.push_back(item);
    }
    WakeThread(owner);
    try {
        WaitServingSent(
            [&item] { return item->state.load(std::memory_order_acquire) == SentItem::kDone; });
    } catch (...) {
        int expected = SentItem::kPending;
        item->state.compare_exchange_strong(expected, SentItem::kCancelled);
        throw;
    }
    InterruptionPoint();
    return item->result;
}

bool PostTask(DWORD owner, std::function<void()> task) {
    {
        std::lock_guard guard(Shared().lock);
        Queue* queue = QueueLocked(owner);
        if (!queue)
            return false;
        queue->posted.push_back(Posted{MSG{}, std::move(task)});
    }
    WakeThread(owner);
    return true;
}

bool PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool hostTyped) {
    DWORD owner = 0;
    {
        std::lock_guard guard(Shared().lock);
        Window* window = FindLocked(hwnd);
        Queue* queue = window ? QueueLocked(window->thread) : nullptr;
        if (!queue)
            return false;
        PostLocked(*queue,
                   MakeMsg(hwnd, message, wParam, hostTyped ? lParam | kHostTypesChar : lParam));
        owner = window->thread;
    }
    WakeThread(owner);
    return true;
}

bool HasQueue() {
    std::lock_guard guard(Shared().lock);
    return QueueLocked(GetCurrentThreadId()) != nullptr;
}

bool PostToThread(DWORD thread, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard guard(Shared().lock);
        Queue* queue = QueueLocked(thread);
        if (!queue)
            return false;
        PostLocked(*queue, MakeMsg(hwnd, message, wParam, lParam));
    }
    WakeThread(thread);
    return true;
}

} // namespace platform::user

using namespace platform::user;

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD owner = 0;
    {
        std::lock_guard guard(Shared().lock);
        if (!hwnd) {
            PostLocked(CurrentQueueLocked(),
                       MSG{nullptr, message, wParam, lParam, GetTickCount(), {}});
            return TRUE;
        }
        Window* window = FindLocked(hwnd);
        Queue* queue = window ? QueueLocked(window->thread) : nullptr;
        if (!queue) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return FALSE;
        }
        PostLocked(*queue, MSG{hwnd, message, wParam, lParam, GetTickCount(), {}});
        owner = window->thread;
    }
    platform::WakeThread(owner);
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!PostToThread(threadId, nullptr, message, wParam, lParam)) {
        Fail(ERROR_INVALID_THREAD_ID, __func__);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsRemoteWindow(hwnd))
        return message == WM_COPYDATA
                   ? SendRemoteCopyData(hwnd, reinterpret_cast<const COPYDATASTRUCT*>(lParam))
                   : 0;
    DWORD owner = 0;
    {
        std::lock_guard guard(Shared().lock);
        Window* window = FindLocked(hwnd);
        if (!window) {
            Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
            return 0;
        }
        owner = window->thread;
    }
    return RunOnThread(owner, [=] { return CallProc(hwnd, message, wParam, lParam); });
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        Fail(ERROR_INVALID_PARAMETER, __func__);
        return -1;
    }
    for (;;) {
        DWORD wait = INFINITE;
        if (TakeMessage(msg, hwnd, filterMin, filterMax, true, &wait))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        platform::WaitAny(nullptr, 0, nullptr, 0, wait, true);
    }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) {
        Fail(ERROR_INVALID_PARAMETER, __func__);
        return FALSE;
    }
    DWORD wait = INFINITE;
    return TakeMessage(msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0, &wait) ? TRUE
                                                                                          : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN || (msg->lParam & kHostTypesChar))
        return FALSE;
    WCHAR ch = 0;
    UINT vk = static_cast<UINT>(msg->wParam);
    if ((vk >= '0' && vk <= '9') || vk == VK_SPACE)
        ch = static_cast<WCHAR>(vk);
    else if (vk >= 'A' && vk <= 'Z')
        ch = static_cast<WCHAR>(vk - 'A' + 'a');
    else if (vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE)
        ch = static_cast<WCHAR>(vk);
    if (!ch)
        return FALSE;
    return PostMessageW(msg->hwnd, WM_CHAR, ch, msg->lParam);
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    std::lock_guard guard(Shared().lock);
    Queue& queue = CurrentQueueLocked();
    queue.quit = true;
    queue.quitCode = exitCode;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    DWORD owner = 0;
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        Queue* queue = nullptr;
        if (hwnd) {
            Window* window = FindLocked(hwnd);
            queue = window ? QueueLocked(window->thread) : nullptr;
            if (!queue) {
                Fail(ERROR_INVALID_WINDOW_HANDLE, __func__);
                return 0;
            }
        } else {
            queue = &CurrentQueueLocked();
            id = state.nextTimerId++;
        }
        Timer timer{hwnd, id, elapse, proc, platform::NowMs() + std::max<UINT>(elapse, 1)};
        auto found = std::find_if(queue->timers.begin(), queue->timers.end(),
                                  [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (found != queue->timers.end())
            *found = timer;
        else
            queue->timers.push_back(timer);
        owner = queue->thread;
    }
    platform::WakeThread(owner); // its wait recomputes the time to the next timer
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard guard(Shared().lock);
    DWORD thread = GetCurrentThreadId();
    if (hwnd) {
        Window* window = FindLocked(hwnd);
        if (!window)
            return FALSE;
        thread = window->thread;
    }
    Queue* queue = QueueLocked(thread);
    if (!queue)
        return FALSE;
    auto before = queue->timers.size();
    std::erase_if(queue->timers,
                  [&](const Timer& timer) { return timer.hwnd == hwnd && timer.id == id; });
    return queue->timers.size() != before;
}

namespace platform::user {

bool RunModalStep() {
    MSG msg;
    DWORD wait = INFINITE;
    if (!TakeMessage(&msg, nullptr, 0, 0, true, &wait)) {
        platform::WaitAny(nullptr, 0, nullptr, 0, wait, true);
        return true;
    }
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

} // namespace platform::user
