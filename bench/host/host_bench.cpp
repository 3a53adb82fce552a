// Showing the screen in the SDL window at scale 2 (SDL's offscreen driver):
// the conversion and scaling loop alone, and with the present, each against
// memcpy of the window's bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/host.h"
#include "host/sdl_window.h"
#include "memcpy_baseline.h"

namespace {

namespace host = platform::host;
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
