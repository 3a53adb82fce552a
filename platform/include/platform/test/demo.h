// Test interface of the program's start: the scripted demo that a program
// may link in beside the system (demo/). The platform's main() starts what it
// was given when the command line asks for --demo, once the options are
// applied and before the program's own entry runs.
#pragma once

#include <map>
#include <string>

namespace platform::test {

// Starts the demo; `settings` are those the command line gave (a VANTOR_*
// variable -> its value), which the demo's own choices give way to.
using DemoStart = void (*)(const std::map<std::string, std::string>& settings);

// Called before main() runs by the program that links a demo in.
void SetDemo(DemoStart start);

} // namespace platform::test
