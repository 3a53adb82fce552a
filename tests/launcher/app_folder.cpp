#include "app_folder.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = "VANTOR_E2E_OWN_FOLDER";
constexpr const char* kModuleList = "VantorPreLoad.txt";

} // namespace

AppFolder::AppFolder(const std::string& moduleList) {
    fs::path program = fs::read_symlink("/proc/self/exe");
    for (const fs::directory_entry& entry : fs::directory_iterator(program.parent_path())) {
        std::string name = entry.path().filename().string();
        if (name != kModuleList && entry.path() != program)
            fs::create_symlink(entry.path(), m_dir.file(name));
    }
    m_program = m_dir.file(program.filename().string());
    fs::copy_file(program, m_program);
    std::ofstream(m_dir.file(kModuleList), std::ios::binary) << moduleList;
}

int AppFolder::Run(const std::string& test) {
    setenv(kMarker, "1", 1);
    std::string filter = "--gtest_filter=" + test;
    std::vector<char*> argv{m_program.data(), filter.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, m_program.c_str(), nullptr, nullptr, argv.data(), environ);
    unsetenv(kMarker);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool AppFolder::RunningInOne() {
    const char* marker = std::getenv(kMarker);
    return marker && *marker;
}
