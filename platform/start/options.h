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
    // The program's own options, handed to its entry in its command line.
    std::vector<std::string> program;
    std::string autostart; // "on" or "off": write or remove the autostart entry
    // A number or a tel:/callto: link to dial (--call, or the link alone),
    // as given: the program checks it.
    std::string call;
    std::string error; // empty when the command line is good
};

Options ParseOptions(const std::vector<std::string>& arguments);
// What the program's entry gets as its command line: its own options,
// --connect where `connectSetting` (VANTOR_CONNECT) is "1", and last
// "--call " with the rest of the line the number, spaces and all.
std::u16string ProgramCommandLine(const Options& options, const char* connectSetting);
std::string Usage(const std::string& program);

} // namespace platform::start
