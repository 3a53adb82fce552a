#include "built_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

const std::string kProgram = std::string(VANTOR_APP_DIR) + "/vantor";

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

bool StartsWithAny(const std::string& entry, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes)
        if (entry.rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes,
                                         const std::vector<std::string>& drop) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (!changes.count(text.substr(0, text.find('='))) && !StartsWithAny(text, drop))
            entries.push_back(text);
    }
    for (const auto& [name, value] : changes)
        entries.push_back(name + "=" + value);
    return entries;
}

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

BuiltProgram::BuiltProgram(const Setup& setup) : m_errors(setup.errors) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<std::string> envp = setup.environment;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (!setup.output.empty())
        posix_spawn_file_actions_addopen(&files, 1, setup.output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, m_errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (setup.inherited >= 0)
        fcntl(setup.inherited, F_SETFD, 0);
    std::vector<char*> args = Pointers(argv), vars = Pointers(envp);
    m_spawnedAt = MonotonicNs();
    if (posix_spawn(&m_pid, kProgram.c_str(), &files, nullptr, args.data(), vars.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&files);
}

BuiltProgram::~BuiltProgram() {
    if (m_pid > 0 && !m_ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int BuiltProgram::Wait(int timeoutMs, rusage* usage) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0) {
        if (m_ended)
            return m_code;
        int status = 0;
        if (wait4(m_pid, &status, WNOHANG, usage) == m_pid) {
            m_ended = true;
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_code;
        }
        if (std::chrono::steady_clock::now() >= until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string BuiltProgram::Errors() const {
    std::ifstream in(m_errors);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
