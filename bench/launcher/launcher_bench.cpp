// Vantor as a whole: the built program from the application folder, with
// the shipped module list and themes, on the headless screen.
//
// StartToDesktop (goal: under 100 ms). A start paints only the shell's
// home screen with the tray icon: the desktop shows when the user picks
// "Visualizza" in the tray menu. So the figure is from the moment the
// program is spawned (exec, the dynamic loader, the platform, the launcher's
// entry, the framework and all nineteen plug-ins) until the screen shows the
// desktop, with "Visualizza" given as soon as the tray icon is there. The
// command is queued then and the launcher takes it up at the first turn of
// its message loop, so what is timed is the start itself plus the desktop's
// show and first paint, without a person's reaction time. The probe (see
// probe.cpp) knows the desktop by a fingerprint of the screen below the top
// bar, taken from a first run that is not timed; that run also fills the
// page cache, so the figure is a warm start. Time is the mean of the runs;
// the goal counts as met when the slowest (worst_ms) is under it; the
// medians have goals of their own: 30 ms to the desktop, 15 ms to the tray.
// Counters: loaded_ms, the libraries loaded; tray_ms, the tray icon
// showing; tray_cpu_ms and desktop_cpu_ms, the CPU time the program had
// taken by then, which a busy machine does not stretch.
//
// PeakMemoryThroughACall (goal: under 40 MB). The demo without a display
// (--demo --host=headless --time-scale=10): start, the link to the
// simulated phone, the desktop, the phone screen, an incoming call rung in,
// answered and ended, then Exit. peak_MB is the largest resident set the
// kernel saw for the process (ru_maxrss of the ended child).
//
// IdleLinkCpu (goal: under 0.1 % of a core). The link up to the simulated
// phone and nothing happening but the five-second polls: after Start and two
// whole poll cycles, the process's CPU time (CLOCK_PROCESS_CPUTIME_ID, user
// and system time of every thread, ended ones included) over one minute of
// platform time: core_pct = CPU seconds / 60 s x 100, cpu_ms the CPU time of
// that minute. The clock runs at its normal speed. A sped-up clock would do
// the same polls in less wall time (every timer of the system runs on the
// platform clock, so CPU time over platform time would convert), but it
// understates the cost by about half: bursts half a second apart find the
// caches and the processor warm, bursts five seconds apart do not. The
// simulated phone answers in the same process, so its own share (under a
// tenth) is in the figure too. With desktop:1 the desktop shows through the
// minute, so it repaints at every event of a poll; with desktop:0 the program
// sits in the tray.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "temp_dir.h"

namespace {

constexpr double kStartGoalMs = 100;
constexpr double kDesktopGoalMs = 30;
constexpr double kTrayGoalMs = 15;
constexpr double kMemoryGoalMb = 40;
constexpr double kIdleGoalPct = 0.1;
constexpr int kPhoneMinuteMs = 60000;
constexpr int kReportWaitMs = 30000;
// The link's start and two poll cycles take some fifteen seconds.
constexpr int kLinkUpMs = 60000;
constexpr int kDemoWaitMs = 300000;

std::string Goal(const char* goal, bool met) {
    return std::string("goal: ") + goal + (met ? " (met)" : " (MISSED)");
}

// A report line split at its spaces; the first word says what it is.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The folders of one bench: a configuration kept across its runs, and a
// runtime folder of its own for each run.
class Runs {
public:
    ProgramRun::Setup Next(std::vector<std::string> arguments, std::string play,
                           std::map<std::string, std::string> settings = {}) {
        std::string run = m_dir.file("run-" + std::to_string(++m_count));
        std::filesystem::create_directories(run);
        return {std::move(arguments), std::move(settings), std::move(play), m_dir.file("config"),
                run};
    }
    std::string File(const std::string& name) const { return m_dir.file(name); }

private:
    TempDir m_dir;
    int m_count = 0;
};

// Why no report came: the program ended, or it said nothing in time.
std::string Silence(ProgramRun& run, const std::string& what) {
    int code = run.Wait(0, nullptr);
    std::string how =
        code < 0 ? "the program runs on" : "the program ended with " + std::to_string(code);
    return "no '" + what + "' report: " + how + "; its errors: " + run.Errors();
}

// Reads reports until one starting with `what`; its words, empty when an
// error or nothing came within `timeoutMs` (then `problem` says what).
std::vector<std::string> Expect(ProgramRun& run, const std::string& what, std::string& problem,
                                int timeoutMs = kReportWaitMs) {
    for (;;) {
        std::string line = run.NextReport(timeoutMs);
        std::vector<std::string> words = Words(line);
        if (words.empty() || words[0] == "error") {
            problem = line.empty() ? Silence(run, what) : line;
            return {};
        }
        if (words[0] == what)
            return words;
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double MsSince(const ProgramRun& run, const std::string& at) {
    return double(std::stoll(at) - run.SpawnedAt()) / 1e6;
}

void BM_StartToDesktop(benchmark::State& state) {
    Runs runs;
    std::string problem, reference;
    {
        ProgramRun first(runs.Next({"--host=headless"}, "desktop"));
        std::vector<std::string> seen = Expect(first, "reference", problem);
        if (seen.size() < 2)
            return state.SkipWithError(problem.c_str());
        reference = seen[1];
    }
    double loaded = 0, tray = 0, worst = 0, trayCpu = 0, desktopCpu = 0;
    std::vector<double> trays, desktops;
    for (auto _ : state) {
        ProgramRun run(
            runs.Next({"--host=headless"}, "desktop", {{"VANTOR_PROBE_SCREEN", reference}}));
        std::vector<std::string> atLoaded = Expect(run, "loaded", problem);
        std::vector<std::string> atTray = Expect(run, "tray", problem);
        std::vector<std::string> atDesktop = Expect(run, "desktop", problem);
        if (atLoaded.size() < 3 || atTray.size() < 3 || atDesktop.size() < 3)
            return state.SkipWithError(problem.c_str());
        double desktop = MsSince(run, atDesktop[1]);
        loaded += MsSince(run, atLoaded[1]);
        tray += MsSince(run, atTray[1]);
        trays.push_back(MsSince(run, atTray[1]));
        desktops.push_back(desktop);
        trayCpu += std::stod(atTray[2]) / 1e6;
        desktopCpu += std::stod(atDesktop[2]) / 1e6;
        worst = std::max(worst, desktop);
        state.SetIterationTime(desktop / 1000);
    }
    double n = double(state.iterations());
    state.counters["loaded_ms"] = loaded / n;
    state.counters["tray_ms"] = tray / n;
    state.counters["worst_ms"] = worst;
    state.counters["median_tray_ms"] = Median(trays);
    state.counters["median_desktop_ms"] = Median(desktops);
    state.counters["tray_cpu_ms"] = trayCpu / n;
    state.counters["desktop_cpu_ms"] = desktopCpu / n;
    state.SetLabel(Goal("under 100 ms", worst < kStartGoalMs) + "; " +
                   Goal("median under 30 ms to the desktop, 15 ms to the tray",
                        Median(desktops) < kDesktopGoalMs && Median(trays) < kTrayGoalMs));
}
BENCHMARK(BM_StartToDesktop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_PeakMemoryThroughACall(benchmark::State& state) {
    Runs runs;
    double peakMb = 0;
    for (auto _ : state) {
        ProgramRun demo(runs.Next(
            {"--demo", "--host=headless", "--time-scale=10", "--screenshots=" + runs.File("shots")},
            ""));
        rusage usage{};
        int code = demo.Wait(kDemoWaitMs, &usage);
        std::string errors = demo.Errors();
        if (code != 0 || errors.find("the phone got ATA") == std::string::npos ||
            errors.find("the ringing ended") == std::string::npos)
            return state.SkipWithError(("the demo did not play through: " + errors).c_str());
        peakMb = std::max(peakMb, double(usage.ru_maxrss) / 1024);
    }
    state.counters["peak_MB"] = peakMb;
    state.SetLabel(Goal("under 40 MB", peakMb < kMemoryGoalMb));
}
BENCHMARK(BM_PeakMemoryThroughACall)->Unit(benchmark::kSecond)->Iterations(1);

void BM_IdleLinkCpu(benchmark::State& state) {
    const bool desktop = state.range(0) != 0;
    Runs runs;
    double pct = 0, polls = 0;
    for (auto _ : state) {
        ProgramRun run(runs.Next({"--host=headless"}, desktop ? "idle-desktop" : "idle",
                                 {{"VANTOR_PHONES", "bench=sim"},
                                  {"VANTOR_PROBE_PHONE", "bench"},
                                  {"VANTOR_PROBE_WINDOW_MS", std::to_string(kPhoneMinuteMs)}}));
        std::string problem;
        std::vector<std::string> idle =
            Expect(run, "idle", problem, kLinkUpMs + kPhoneMinuteMs + kReportWaitMs);
        if (idle.size() < 4)
            return state.SkipWithError(problem.c_str());
        double cpuNs = std::stod(idle[1]), platformMs = std::stod(idle[2]);
        pct = cpuNs / 1e6 / platformMs * 100;
        polls = std::stod(idle[3]);
    }
    state.counters["core_pct"] = pct;
    state.counters["cpu_ms"] = pct / 100 * kPhoneMinuteMs;
    state.counters["polls"] = polls;
    state.SetLabel(Goal("under 0.1 % of a core", pct < kIdleGoalPct));
}
BENCHMARK(BM_IdleLinkCpu)
    ->ArgName("desktop")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
