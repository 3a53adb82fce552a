#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

ProgramRun::ProgramRun(const Setup& setup) {
    int pipeFds[2] = {-1, -1};
    if (!setup.play.empty()) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        m_reports = pipeFds[0];
    }
    // The program inherits the writing end.
    m_program = std::make_unique<BuiltProgram>(
        BuiltProgram::Setup{setup.arguments, Environment(setup, pipeFds[1]),
                            setup.runFolder + "/errors.txt", "/dev/null", pipeFds[1]});
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
}

ProgramRun::~ProgramRun() {
    m_program.reset();
    if (m_reports >= 0)
        close(m_reports);
}

// None of the caller's settings that would change the run: a configuration
// and runtime folder of the run's own instead.
std::vector<std::string> ProgramRun::Environment(const Setup& setup, int reportFd) {
    std::map<std::string, std::string> changes = setup.settings;
    changes["VANTOR_CONFIG_HOME"] = setup.configFolder + "/vantor";
    changes["XDG_CONFIG_HOME"] = setup.configFolder + "/xdg";
    changes["XDG_RUNTIME_DIR"] = setup.runFolder;
    if (!setup.play.empty()) {
        changes["LD_PRELOAD"] = VANTOR_PROBE;
        changes["VANTOR_PROBE_PLAY"] = setup.play;
        changes["VANTOR_PROBE_FD"] = std::to_string(reportFd);
    }
    return EnvironmentWith(changes,
                           {"VANTOR_", "LD_PRELOAD=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME="});
}

std::string ProgramRun::NextReport(int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (m_reports < 0 || left.count() <= 0)
            return "";
        pollfd ready{m_reports, POLLIN, 0};
        if (poll(&ready, 1, int(left.count())) <= 0)
            continue;
        char chunk[256];
        ssize_t got = read(m_reports, chunk, sizeof chunk);
        if (got <= 0)
            return ""; // the program ended
        m_pending.append(chunk, size_t(got));
    }
}

int ProgramRun::Wait(int timeoutMs, rusage* usage) {
    return m_program ? m_program->Wait(timeoutMs, usage) : -1;
}

std::string ProgramRun::Errors() const {
    return m_program ? m_program->Errors() : "";
}
