// The shell's costs with the shipped themes: a full repaint of the desktop
// with its top bar (goal: at most 8 x a memcpy of the frame, measured in the
// same run), a change of the link's state shown on it (goal: at most 1 x),
// a theme switch from the pick to the last component repainted
// (goal: under 20 ms, with the new theme's pictures decoded in it, and with
// them kept from an earlier pick), and the decoding of the desktop's files of a theme
// alone, without the decoded pictures that the switch may find kept.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <platform/imaging.h>
#include <platform/kernel.h>
#include <platform/led.h>

#include "Mox_Codes.h"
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

std::string Goal(const char* goal, bool met) {
    return std::string("goal: ") + goal + (met ? " (met)" : " (MISSED)");
}

void BM_DesktopRepaint(benchmark::State& state) {
    ShellSystem& shell = Shell();
    if (!shell.failed.empty() || !Mox_Toolkit::TheWall)
        return state.SkipWithError("the shell did not start");
    RunAgainstMemcpy(state, kFrameBytes, [] {
        InvalidateRect(Mox_Toolkit::TheWall, nullptr, TRUE);
        UpdateWindow(Mox_Toolkit::TheWall);
    });
    state.SetLabel(Goal("at most 8 x memcpy", state.counters["x_memcpy"] <= 8));
}
BENCHMARK(BM_DesktopRepaint)->Unit(benchmark::kMicrosecond);

// A change of the link's state while the desktop shows (goal: at most 1 x
// a memcpy of the frame): an event flips the top bar's heart; with
// signal:1 it also carries a new signal level, which changes the signal
// icon too; led:1 is the LED switched on and off again by the shell.
void BM_StatusChange(benchmark::State& state) {
    ShellSystem& shell = Shell();
    if (!shell.failed.empty() || !Mox_Toolkit::TheWall)
        return state.SkipWithError("the shell did not start");
    const bool signal = state.range(0) != 0, led = state.range(1) != 0;
    long level = 30;
    NLED_SETTINGS_INFO settings{};
    RunAgainstMemcpy(state, kFrameBytes, [&] {
        if (led) {
            settings.OffOnBlink = settings.OffOnBlink == LED_ON ? LED_OFF : LED_ON;
            NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings);
            return;
        }
        level = level == 30 ? 60 : 30;
        shell.land.Event(signal ? MOX_EVENT_SIGNAL : MOX_EVENT_STILL_CONNECTED,
                         reinterpret_cast<void*>(level), nullptr);
    });
    state.SetLabel(Goal("at most 1 x memcpy", state.counters["x_memcpy"] <= 1));
}
BENCHMARK(BM_StatusChange)
    ->ArgNames({"signal", "led"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

// Marks every file of a theme as written now: the pictures kept from it are
// then decoded again at their next use, as after a fresh start.
void TouchTheme(const char* theme) {
    const std::filesystem::path folder = std::filesystem::path(VANTOR_APP_DIR) / "themes" / theme;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::last_write_time(entry.path(), now);
}

// The user's pick: the theme manager switches the folder, raises the change
// and every component repaints before the call returns. With `decode`, the
// new theme's pictures are decoded in the switch, as at its first pick.
void ThemeSwitches(benchmark::State& state, bool decode) {
    ShellSystem& shell = Shell();
    auto* manager = static_cast<Mox_Toolkit*>(shell.Find("ThemeManager"));
    if (!manager)
        return state.SkipWithError("no theme manager");
    bool blu = false;
    for (auto _ : state) {
        blu = !blu;
        if (decode) {
            state.PauseTiming();
            TouchTheme(blu ? "Blu" : "default");
            state.ResumeTiming();
        }
        manager->ThemeSwitch(blu ? u"Blu" : u"default");
    }
}

void BM_ThemeSwitch(benchmark::State& state) {
    ThemeSwitches(state, false);
}
BENCHMARK(BM_ThemeSwitch)->Unit(benchmark::kMillisecond);

void BM_ThemeSwitchDecoding(benchmark::State& state) {
    ThemeSwitches(state, true);
}
BENCHMARK(BM_ThemeSwitchDecoding)->Unit(benchmark::kMillisecond);

unsigned long ReadFromFile(char* buffer, unsigned long size, long file) {
    DWORD read = 0;
    return ReadFile(reinterpret_cast<HANDLE>(file), buffer, DWORD(size), &read, nullptr) ? read : 0;
}

// One file decoded the way an image object decodes it, through the imaging
// layer and nothing in between that could remember it.
bool Decode(HDC dc, const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BYTE buffer[1024] = {};
    HBITMAP bitmap = nullptr;
    DecompressImageInfo info = {};
    info.dwSize = 60;
    info.pbBuffer = buffer;
    info.dwBufferMax = sizeof buffer;
    info.phBM = &bitmap;
    info.iBitDepth = GetDeviceCaps(dc, BITSPIXEL);
    info.lParam = LPARAM(file);
    info.hdc = dc;
    info.iScale = 100;
    info.iMaxWidth = info.iMaxHeight = 10000;
    info.pfnGetData = ReadFromFile;
    info.crTransparentOverride = COLORREF(-1);
    bool decoded = SUCCEEDED(DecompressImageIndirect(&info)) && bitmap;
    CloseHandle(file);
    if (bitmap)
        DeleteObject(bitmap);
    return decoded;
}

// What a theme switch decodes for the desktop: its background, overlay and
// four buttons, decoded anew each time.
void BM_DecodeDesktopFiles(benchmark::State& state) {
    Shell();
    std::vector<std::u16string> files;
    std::u16string folder = std::u16string(Mox_Base::VantorPath) + u"\\themes\\Blu\\";
    for (const char16_t* name : {u"background.png", u"desktop.png", u"eFinder_bt.png",
                                 u"Phonebook_bt.png", u"Messages_bt.png", u"Heart_bt.png"})
        files.push_back(folder + name);
    HDC dc = CreateCompatibleDC(nullptr);
    for (auto _ : state)
        for (const std::u16string& file : files)
            if (!Decode(dc, file))
                return state.SkipWithError("a desktop file did not decode");
    DeleteDC(dc);
}
BENCHMARK(BM_DecodeDesktopFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
