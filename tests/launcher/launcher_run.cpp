#include "launcher_run.h"

#include <cstdio>
#include <cstdlib>

#include <platform/kernel.h>

#include "Launcher.h"

LauncherRun::LauncherRun(const char16_t* commandLine) {
    m_thread = std::thread([this, commandLine] {
        m_exitCode = launcher::Launcher::Run(GetModuleHandleW(nullptr), commandLine);
        m_endTime = std::chrono::steady_clock::now();
        m_ended = true;
    });
}

// A test that failed half-way leaves the launcher running with windows and
// threads of the link that nothing here can end: the process ends with them.
LauncherRun::~LauncherRun() {
    if (!WaitForEnd(std::chrono::milliseconds(0))) {
        std::fprintf(stderr, "the launcher still runs; the process ends with it\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

bool LauncherRun::WaitForEnd(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!m_ended) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m_thread.joinable())
        m_thread.join();
    return true;
}
