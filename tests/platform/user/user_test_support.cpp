/*
 * Records what the test windows receive and drives the calling thread's message queue.
 * RecorderProc adds each message to the one shared Log, lets the optional handler answer it, and
 * otherwise passes it to DefWindowProcW. A lock guards the entries because windows of several
 * threads write to them; the handler has no such guard, so set it before other threads receive
 * messages.
 */
#include "user_test_support.h"

#include <algorithm>
#include <utility>

#include "platform/gdi.h"

namespace usertest {
namespace {

std::vector<HWND>& Made() {
    // Kept per thread because a window can be destroyed only by the thread that made it.
    thread_local std::vector<HWND> made;
    return made;
}

} // namespace

Log& Log::Instance() {
    static Log log;
    return log;
}

void Log::Add(const Received& received) {
    std::lock_guard guard(lock_);
    log_.push_back(received);
}

std::vector<Received> Log::Take() {
    std::lock_guard guard(lock_);
    return std::exchange(log_, {});
}

std::vector<UINT> Log::Messages(HWND hwnd, const std::vector<UINT>& only) {
    std::lock_guard guard(lock_);
    std::vector<UINT> messages;
    for (const Received& received : log_)
        if ((!hwnd || received.hwnd == hwnd) &&
            std::find(only.begin(), only.end(), received.message) != only.end())
            messages.push_back(received.message);
    return messages;
}

void Log::Clear() {
    std::lock_guard guard(lock_);
    log_.clear();
}

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log& log = Log::Instance();
    // Logged before the handler runs, so messages caused by a nested send come after the one that
    // caused them.
    log.Add(Received{hwnd, message, wParam, lParam, GetCurrentThreadId()});
    LRESULT result = 0;
    if (log.handler && log.handler(hwnd, message, wParam, lParam, result))
        return result;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterRecorder() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"Recorder";
    RegisterClassW(&wc);
}

HWND MakeWindow(DWORD style, int x, int y, int width, int height, HWND parent, LPCWSTR title) {
    RegisterRecorder();
    HWND hwnd = CreateWindowExW(0, u"Recorder", title, style, x, y, width, height, parent, nullptr,
                                nullptr, nullptr);
    if (hwnd)
        Made().push_back(hwnd);
    return hwnd;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        // Checked before the time limit, so a condition met in the last pass still counts.
        if (done())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(1);
    }
}

void DestroyAll() {
    // Newest first, so children go before parents made earlier; those already gone are skipped. A
    // handler must not call MakeWindow meanwhile, as that would change the list being walked.
    for (auto it = Made().rbegin(); it != Made().rend(); ++it)
        if (IsWindow(*it))
            DestroyWindow(*it);
    Made().clear();
    Pump();
    Log::Instance().handler = nullptr;
    Log::Instance().Clear();
}

} // namespace usertest
