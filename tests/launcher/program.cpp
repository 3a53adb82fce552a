#include "program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace {

const std::string kProgram = std::string(VANTOR_APP_DIR) + "/vantor";

// The program speaks the source texts whatever the test's own locale, unless
// the test names a language.
const std::map<std::string, std::string> kSourceLanguage{{"LANGUAGE", ""}, {"LC_ALL", "C.UTF-8"}};

std::vector<std::string> Environment(std::map<std::string, std::string> changes) {
    changes.insert(kSourceLanguage.begin(), kSourceLanguage.end());
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (!changes.count(text.substr(0, text.find('='))))
            entries.push_back(text);
    }
    for (const auto& [name, value] : changes)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::map<std::string, std::string> PrivatePlaces(const std::string& folder) {
    std::filesystem::create_directories(folder);
    return {{"XDG_RUNTIME_DIR", folder}, {"VANTOR_CONFIG_HOME", folder + "/config"}};
}

Program::Program(const std::vector<std::string>& arguments, const std::string& errors,
                 const std::map<std::string, std::string>& environment)
    : m_errors(errors) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = Environment(environment);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    EXPECT_EQ(posix_spawn(&m_pid, kProgram.c_str(), &files, nullptr, Pointers(argv).data(),
                          Pointers(envp).data()),
              0);
    posix_spawn_file_actions_destroy(&files);
}

Program::~Program() {
    if (m_pid > 0 && !m_ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int Program::Wait(int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        int status = 0;
        if (m_ended)
            return m_code;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_ended = true;
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_code;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return -1;
}

std::string Program::Errors() const {
    std::ifstream in(m_errors);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
