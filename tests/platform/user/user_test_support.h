// Helpers for the window manager's tests: a window class whose procedure
// records what it receives, and message pumping on the test's thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/user.h"

namespace usertest {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

// Every window of the class "Recorder" logs its messages here; a test may
// also install a handler that answers some messages itself.
class Log {
public:
    static Log& Instance();
    void Add(const Received& received);
    std::vector<Received> Take();
    std::vector<UINT> Messages(HWND hwnd, const std::vector<UINT>& only);
    void Clear();
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> handler;

private:
    std::mutex lock_;
    std::vector<Received> log_;
};

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Registers "Recorder" (white background) once.
void RegisterRecorder();
HWND MakeWindow(DWORD style, int x, int y, int width, int height, HWND parent = nullptr,
                LPCWSTR title = u"test");

// Handles every message that is waiting on this thread.
void Pump();
// Pumps until `done` holds or `timeoutMs` platform milliseconds passed.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
// Destroys every window the calling thread made with MakeWindow.
void DestroyAll();

} // namespace usertest
