// Showing the screen in the SDL window at scale 2 (SDL's offscreen driver):
// the conversion and scaling loop alone, and with the present, each against
// memcpy of the window's bytes; a frame posted to the sleeping host thread
// against the CPU time it takes; a tap until its pixels show.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/backend.h"
#include "host/host.h"
#include "host/sdl_window.h"
#include "memcpy_baseline.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/test/host.h"
#include "platform/user.h"

namespace {

namespace host = platform::host;

std::string Goal(const char* goal, bool met) {
    return std::string("goal: ") + goal + (met ? " (met)" : " (MISSED)");
}
constexpr int kScale = 2;
constexpr size_t kWindowBytes =
    size_t(host::kScreenWidth) * kScale * host::kScreenHeight * kScale * 4;

void BM_ScaleLoop(benchmark::State& state) {
    std::vector<uint16_t> screen(size_t(host::kScreenWidth) * host::kScreenHeight);
    for (size_t i = 0; i < screen.size(); ++i)
        screen[i] = uint16_t(i * 2654435761u);
    std::vector<uint32_t> window(kWindowBytes / 4);
    const host::PixelLayout layout{16, 8, 0, 0};
    RunAgainstMemcpy(state, kWindowBytes, [&] {
        host::ScaleRgb565(screen.data(), host::kScreenWidth, host::kScreenWidth,
                          host::kScreenHeight, kScale, layout, window.data(),
                          host::kScreenWidth * kScale * 4);
        benchmark::DoNotOptimize(window.data());
    });
}
BENCHMARK(BM_ScaleLoop)->Unit(benchmark::kMicrosecond);

// The whole screen blended into a window between two whole scales: 525 x
// 700 pixels, the picture a window of 600 x 700 holds.
void BM_StretchLoop(benchmark::State& state) {
    constexpr int kWidth = 525, kHeight = 700;
    {
        auto lock = host::LockScreen();
        for (int i = 0; i < host::kScreenWidth * host::kScreenHeight; ++i)
            host::ScreenPixels()[i] = uint16_t(i * 2654435761u);
    }
    std::vector<uint32_t> window(size_t(kWidth) * kHeight);
    const host::PixelLayout layout{16, 8, 0, 0};
    const RECT all = {0, 0, host::kScreenWidth, host::kScreenHeight};
    RunAgainstMemcpy(state, window.size() * 4, [&] {
        host::StretchScreen(all, kWidth, kHeight, layout, window.data(), kWidth * 4);
        benchmark::DoNotOptimize(window.data());
    });
}
BENCHMARK(BM_StretchLoop)->Unit(benchmark::kMicrosecond);

// What the host thread does for each change of the whole screen: convert,
// scale and present, on a window of SDL's offscreen driver.
void BM_ShowScreen(benchmark::State& state) {
    host::UseNativeFramebuffer();
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return state.SkipWithError(SDL_GetError());
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, host::kScreenWidth * kScale,
                                          host::kScreenHeight * kScale, 0);
    if (!window)
        return state.SkipWithError(SDL_GetError());
    SDL_Surface* staging = nullptr;
    const RECT all = {0, 0, host::kScreenWidth, host::kScreenHeight};
    RunAgainstMemcpy(state, kWindowBytes, [&] { host::PresentToWindow(window, all, &staging); });
    SDL_FreeSurface(staging);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_ShowScreen)->Unit(benchmark::kMicrosecond);

// The same through the host: invalidate, and wait until the host thread
// showed it (adds the hand-over to that thread).
void BM_ShowScreenThroughTheHostThread(benchmark::State& state) {
    if (std::string(host::BackendName()) != "sdl")
        return state.SkipWithError("the sdl host did not start");
    RunAgainstMemcpy(state, kWindowBytes, [&] {
        host::InvalidateWholeScreen();
        host::FlushScreen();
    });
}
BENCHMARK(BM_ShowScreenThroughTheHostThread)->Unit(benchmark::kMicrosecond);

double CpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

double WallMicroseconds() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A frame posted while the host thread sleeps (goal: shown within 2 x the
// CPU time it takes): the top bar's strip invalidated, and the wait until
// the host thread showed it. x_cpu is the wall time over the process's CPU
// time in that span, the host thread's included.
void BM_FramePostedToTheIdleHost(benchmark::State& state) {
    if (std::string(host::BackendName()) != "sdl")
        return state.SkipWithError("the sdl host did not start");
    const RECT strip = {0, 0, host::kScreenWidth, 23};
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the host falls asleep
        const double wallFrom = WallMicroseconds(), cpuFrom = CpuMicroseconds();
        host::InvalidateScreen(strip);
        host::FlushScreen();
        const double took = WallMicroseconds() - wallFrom;
        cpu += CpuMicroseconds() - cpuFrom;
        wall += took;
        state.SetIterationTime(took / 1e6);
    }
    const double n = double(state.iterations());
    state.counters["wall_us"] = wall / n;
    state.counters["cpu_us"] = cpu / n;
    state.counters["x_cpu"] = wall / cpu;
    state.SetLabel(Goal("at most 2 x its CPU time", wall <= 2 * cpu));
}
BENCHMARK(BM_FramePostedToTheIdleHost)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// A window that changes colour at every tap, on a thread of its own.
LRESULT CALLBACK Flips(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    static bool dark = false;
    switch (message) {
    case WM_LBUTTONDOWN:
        dark = !dark;
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client,
                 static_cast<HBRUSH>(GetStockObject(dark ? BLACK_BRUSH : WHITE_BRUSH)));
        EndPaint(hwnd, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

DWORD WINAPI FlippingWindow(LPVOID ready) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Flips;
    wc.lpszClassName = u"BenchFlips";
    RegisterClassW(&wc);
    CreateWindowExW(0, u"BenchFlips", u"flips", WS_VISIBLE, 0, 0, host::kScreenWidth,
                    host::kScreenHeight, nullptr, nullptr, nullptr, nullptr);
    SetEvent(static_cast<HANDLE>(ready));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

// A tap, on a screen at rest, until the pixels it changed show in the
// window (goal: under 2 ms, the median of the taps): the window system takes the tap to the
// window's thread, which paints; the screen is composed and the host
// thread shows it.
void BM_TapToChangedPixels(benchmark::State& state) {
    if (std::string(host::BackendName()) != "sdl")
        return state.SkipWithError("the sdl host did not start");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, FlippingWindow, ready, 0, &threadId);
    WaitForSingleObject(ready, INFINITE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> times;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const uint16_t before = platform::test::ScreenPixel565(120, 160);
        const double from = WallMicroseconds();
        platform::test::Tap(120, 160);
        while (platform::test::ScreenPixel565(120, 160) == before)
            std::this_thread::yield();
        host::FlushScreen();
        const double took = WallMicroseconds() - from;
        times.push_back(took);
        state.SetIterationTime(took / 1e6);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_us"] = median;
    state.counters["worst_us"] = times.back();
    state.SetLabel(Goal("under 2 ms (the median)", median < 2000));
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(ready);
}
BENCHMARK(BM_TapToChangedPixels)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("VANTOR_HOST", "sdl", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("VANTOR_SCALE", "2", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    host::Shutdown();
    return 0;
}
