#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

const std::string kProgram = std::string(VANTOR_APP_DIR) + "/vantor";

// What the caller's environment may hold that would change the run.
bool Steers(const std::string& entry) {
    for (const char* prefix : {"VANTOR_", "LD_PRELOAD=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME="})
        if (entry.rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

ProgramRun::ProgramRun(const Setup& setup) : m_errors(setup.runFolder + "/errors.txt") {
    int pipeFds[2] = {-1, -1};
    if (!setup.play.empty()) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        fcntl(pipeFds[1], F_SETFD, 0); // the program inherits the writing end
        m_reports = pipeFds[0];
    }
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<std::string> env = Environment(setup, pipeFds[1]);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, m_errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> args = Pointers(argv), vars = Pointers(env);
    m_spawnedAt = MonotonicNs();
    if (posix_spawn(&m_pid, kProgram.c_str(), &files, nullptr, args.data(), vars.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&files);
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
}

ProgramRun::~ProgramRun() {
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_reports >= 0)
        close(m_reports);
}

std::vector<std::string> ProgramRun::Environment(const Setup& setup, int reportFd) const {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        if (!Steers(*entry))
            env.emplace_back(*entry);
    env.push_back("VANTOR_CONFIG_HOME=" + setup.configFolder + "/vantor");
    env.push_back("XDG_CONFIG_HOME=" + setup.configFolder + "/xdg");
    env.push_back("XDG_RUNTIME_DIR=" + setup.runFolder);
    for (const auto& [name, value] : setup.settings)
        env.push_back(name + "=" + value);
    if (!setup.play.empty()) {
        env.push_back(std::string("LD_PRELOAD=") + VANTOR_PROBE);
        env.push_back("VANTOR_PROBE_PLAY=" + setup.play);
        env.push_back("VANTOR_PROBE_FD=" + std::to_string(reportFd));
    }
    return env;
}

std::string ProgramRun::NextReport(int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (m_reports < 0 || left.count() <= 0)
            return "";
        pollfd ready{m_reports, POLLIN, 0};
        if (poll(&ready, 1, int(left.count())) <= 0)
            continue;
        char chunk[256];
        ssize_t got = read(m_reports, chunk, sizeof chunk);
        if (got <= 0)
            return ""; // the program ended
        m_pending.append(chunk, size_t(got));
    }
}

int ProgramRun::Wait(int timeoutMs, rusage* usage) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0 && !m_reaped) {
        int status = 0;
        if (wait4(m_pid, &status, WNOHANG, usage) == m_pid) {
            m_reaped = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string ProgramRun::Errors() const {
    std::ifstream in(m_errors);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
