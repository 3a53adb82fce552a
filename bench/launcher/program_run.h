// One run of the built program from the application folder, started the
// way the system benches start it: its configuration and runtime folders of
// its own (so that it neither meets another running instance nor touches
// the user's settings), none of the caller's VANTOR_* settings, standard
// error in a file. With a play named, the probe library is loaded into it
// and its reports come back on a pipe.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "built_program.h"

class ProgramRun {
public:
    struct Setup {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> settings; // environment variables
        std::string play;                            // the probe's; empty: no probe
        std::string configFolder;                    // kept from run to run
        std::string runFolder;                       // this run's own
    };

    explicit ProgramRun(const Setup& setup);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return m_program && m_program->Started(); }
    // CLOCK_MONOTONIC just before the program was spawned.
    int64_t SpawnedAt() const { return m_program ? m_program->SpawnedAt() : 0; }

    // The probe's next report line; empty when none came within `timeoutMs`
    // or the program ended.
    std::string NextReport(int timeoutMs);
    // Waits for the program to end: its exit code (128 + signal when
    // killed), or -1 after `timeoutMs`. `usage` receives what the kernel
    // counted for it.
    int Wait(int timeoutMs, rusage* usage);
    std::string Errors() const;

private:
    static std::vector<std::string> Environment(const Setup& setup, int reportFd);

    std::unique_ptr<BuiltProgram> m_program;
    int m_reports = -1;
    std::string m_pending;
};
