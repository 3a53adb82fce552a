// The platform's command-line options, read before the program's own entry
// runs. Each sets one of the platform's settings, which otherwise come from
// the VANTOR_* environment variables.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform::start {

struct Options {
    // Setting name (a VANTOR_* variable) -> value.
    std::map<std::string, std::string> settings;
    std::vector<std::string> phones; // NAME=URI, in order
    bool help = false;
    bool version = false;
    bool demo = false;
    std::string error; // empty when the command line is good
};

Options ParseOptions(const std::vector<std::string>& arguments);
std::string Usage(const std::string& program);

} // namespace platform::start
