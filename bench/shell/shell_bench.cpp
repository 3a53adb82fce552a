// The shell's costs with the shipped themes: a full repaint of the desktop
// with its top bar (goal: at most 10 x a memcpy of the frame, measured in the
// same run), a theme switch from the pick to the last component repainted
// (goal: under 20 ms), and the decoding of the same theme's files alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CNbImage.h"
#include "Mox_Toolkit.h"
#include "memcpy_baseline.h"
#include "shell_system.h"

namespace {

constexpr size_t kFrameBytes = 240 * 320 * 2;

ShellSystem& Shell() {
    ShellSystem& shell =
        ShellSystem::Get({"libTivDisplay", "VT_Theme", "libMoxD_Default", "libMoxD_Menu"});
    shell.ShowDesktop();
    return shell;
}

void BM_DesktopRepaint(benchmark::State& state) {
    ShellSystem& shell = Shell();
    if (!shell.failed.empty() || !Mox_Toolkit::TheWall)
        return state.SkipWithError("the shell did not start");
    RunAgainstMemcpy(state, kFrameBytes, [] {
        InvalidateRect(Mox_Toolkit::TheWall, nullptr, TRUE);
        UpdateWindow(Mox_Toolkit::TheWall);
    });
}
BENCHMARK(BM_DesktopRepaint)->Unit(benchmark::kMicrosecond);

// The user's pick: the theme manager switches the folder, raises the change
// and every component repaints before the call returns.
void BM_ThemeSwitch(benchmark::State& state) {
    ShellSystem& shell = Shell();
    auto* manager = static_cast<Mox_Toolkit*>(shell.Find("ThemeManager"));
    if (!manager)
        return state.SkipWithError("no theme manager");
    bool blu = false;
    for (auto _ : state) {
        blu = !blu;
        manager->ThemeSwitch(blu ? u"Blu" : u"default");
    }
}
BENCHMARK(BM_ThemeSwitch)->Unit(benchmark::kMillisecond);

// What the desktop decodes at a switch: its background, overlay and four
// buttons, from one theme and then the other, so nothing comes from the
// loader's last image.
void BM_DecodeDesktopFiles(benchmark::State& state) {
    Shell();
    std::vector<std::u16string> files;
    std::u16string app = Mox_Base::VantorPath;
    for (const char16_t* theme : {u"Blu", u"default"})
        for (const char16_t* name : {u"background.png", u"desktop.png", u"eFinder_bt.png",
                                     u"Phonebook_bt.png", u"Messages_bt.png", u"Heart_bt.png"})
            files.push_back(app + u"\\themes\\" + theme + u"\\" + name);
    HDC dc = CreateCompatibleDC(nullptr);
    CNbImage image;
    size_t half = files.size() / 2, at = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < half; ++i)
            benchmark::DoNotOptimize(image.Load(dc, files[at + i].c_str()));
        at = half - at;
    }
    DeleteDC(dc);
}
BENCHMARK(BM_DecodeDesktopFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
