// An application folder of a test's own: the built folder's libraries,
// plug-ins and themes linked in, this program copied in (the launcher takes
// its folder from its program's real path), and a module list of the
// test's choosing.
#pragma once

#include <string>

#include "temp_dir.h"

class AppFolder {
public:
    // `moduleList` becomes the folder's VantorPreLoad.txt.
    explicit AppFolder(const std::string& moduleList);

    // Runs the test `test` of this program from the folder; its exit code.
    int Run(const std::string& test);

    // True in a program run by Run.
    static bool RunningInOne();

private:
    TempDir m_dir;
    std::string m_program;
};
