// The built program started from the application folder, with its standard
// error in a file: the one way the tests and the benches that run Vantor as
// a whole start it. It is killed if it still runs when this ends.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class BuiltProgram {
public:
    struct Setup {
        std::vector<std::string> arguments;
        std::vector<std::string> environment; // NAME=value: the whole of it
        std::string errors;                   // the file its standard error goes to
        std::string output;                   // its standard output; empty: the caller's
        int inherited = -1;                   // a descriptor it keeps open, or -1
    };

    explicit BuiltProgram(const Setup& setup);
    ~BuiltProgram();
    BuiltProgram(const BuiltProgram&) = delete;
    BuiltProgram& operator=(const BuiltProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // CLOCK_MONOTONIC just before the program was spawned.
    int64_t SpawnedAt() const { return m_spawnedAt; }

    // The exit code (128 + the signal's number when one ended it), or -1
    // when it still runs after `timeoutMs`. `usage`, when given, receives
    // what the kernel counted for it.
    int Wait(int timeoutMs, rusage* usage = nullptr);
    std::string Errors() const;

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_code = -1;
    std::string m_errors;
    int64_t m_spawnedAt = 0;
};

// The caller's environment without the entries `drop` names (by the start of
// the entry, e.g. "VANTOR_" or "LD_PRELOAD="), with `changes` made.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes,
                                         const std::vector<std::string>& drop = {});

// CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNs();
