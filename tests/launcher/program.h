// A run of the built program, as a person starts it from the application
// folder, with its standard error in a file.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "built_program.h"

// Settings and a single-instance check of their own under `folder` (made
// when missing), so that no other run of the program counts as the first:
// to pass to Program as its environment.
std::map<std::string, std::string> PrivatePlaces(const std::string& folder);

class Program {
public:
    // `environment` adds variables to the test's own, or replaces them.
    Program(const std::vector<std::string>& arguments, const std::string& errors,
            const std::map<std::string, std::string>& environment = {});

    // The exit code (128 + the signal's number when one ended it), or -1
    // when the program is still running after `seconds`.
    int Wait(int seconds) { return m_run.Wait(seconds * 1000); }
    std::string Errors() const { return m_run.Errors(); }
    pid_t Pid() const { return m_run.Pid(); }

private:
    BuiltProgram m_run;
};
