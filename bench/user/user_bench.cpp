// The window manager's costs: CPU time of an idle program with a few
// windows (goal: nothing measurable), and composing a frame of three
// overlapping windows against one full-screen memcpy (goal: at most 5x).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"

namespace {

LRESULT CALLBACK Paints(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<HWND> ThreeWindows() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Paints;
    wc.lpszClassName = u"BenchWindow";
    RegisterClassW(&wc);
    std::vector<HWND> windows;
    const RECT places[] = {{0, 0, 240, 320}, {20, 40, 200, 240}, {60, 100, 180, 300}};
    for (const RECT& place : places)
        windows.push_back(CreateWindowExW(0, u"BenchWindow", u"bench", WS_VISIBLE, place.left,
                                          place.top, place.right - place.left,
                                          place.bottom - place.top, nullptr, nullptr, nullptr,
                                          nullptr));
    windows.push_back(CreateWindowExW(0, u"BenchWindow", u"child", WS_CHILD | WS_VISIBLE, 10, 10,
                                      100, 100, windows[1], nullptr, nullptr, nullptr));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    return windows;
}

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

DWORD WINAPI IdleLoop(LPVOID ready) {
    ThreeWindows();
    SetEvent(static_cast<HANDLE>(ready));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

void BM_IdleCpuOverTenSeconds(benchmark::State& state) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, IdleLoop, ready, 0, &threadId);
    WaitForSingleObject(ready, INFINITE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let start-up settle
    double cpuMs = 0;
    for (auto _ : state) {
        double before = ProcessCpuMs();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        cpuMs = ProcessCpuMs() - before;
        state.SetIterationTime(10);
    }
    state.counters["cpu_ms_in_10s"] = cpuMs;
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(ready);
}
BENCHMARK(BM_IdleCpuOverTenSeconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

double MemcpyNs() {
    std::vector<uint16_t> from(240 * 320, 0x1234), to(240 * 320);
    const int rounds = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
               .count() /
           rounds;
}

// A change to the bottom window's whole area: the screen composes all
// three windows (and the child) where they overlap it.
void BM_ComposeThreeOverlappingWindows(benchmark::State& state) {
    auto windows = ThreeWindows();
    double memcpyNs = MemcpyNs();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HDC dc = GetDC(windows[0]);
        ReleaseDC(windows[0], dc);
    }
    double frameNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["memcpy_ns"] = memcpyNs;
    state.counters["ratio_to_memcpy"] = frameNs / memcpyNs;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (IsWindow(*it))
            DestroyWindow(*it);
}
BENCHMARK(BM_ComposeThreeOverlappingWindows);

} // namespace

int main(int argc, char** argv) {
    setenv("VANTOR_HOST", "headless", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
