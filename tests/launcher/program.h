// A run of the built program, as a person starts it from the application
// folder, with its standard error in a file.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// Settings and a single-instance check of their own under `folder` (made
// when missing), so that no other run of the program counts as the first:
// to pass to Program as its environment.
std::map<std::string, std::string> PrivatePlaces(const std::string& folder);

class Program {
public:
    // `environment` adds variables to the test's own, or replaces them.
    Program(const std::vector<std::string>& arguments, const std::string& errors,
            const std::map<std::string, std::string>& environment = {});
    // Kills the program if it still runs.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit code (128 + the signal's number when one ended it), or -1
    // when the program is still running after `seconds`.
    int Wait(int seconds);
    std::string Errors() const;
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_code = -1;
    std::string m_errors;
};
