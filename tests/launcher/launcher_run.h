// The real launcher, run the way the program runs it, on a thread of its own:
// that thread owns the launcher's windows and every module's, and serves
// their messages, while the test's thread plays the user.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

class LauncherRun {
public:
    // Starts the launcher with the program's options `commandLine`; it
    // runs until the user chooses "Exit".
    explicit LauncherRun(const char16_t* commandLine = u"");
    ~LauncherRun();
    LauncherRun(const LauncherRun&) = delete;
    LauncherRun& operator=(const LauncherRun&) = delete;

    // Waits at most `timeout` (real time) for the launcher to end; true when
    // it has, and its thread is joined.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    bool Ended() const { return m_ended; }
    int ExitCode() const { return m_exitCode; }
    // When the launcher's entry returned.
    std::chrono::steady_clock::time_point EndTime() const { return m_endTime; }

private:
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    int m_exitCode = -1;
    std::chrono::steady_clock::time_point m_endTime;
};
