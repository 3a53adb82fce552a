// The whole of Vantor, from the built application folder with the shipped
// module list and themes: the demo without a display, in which the platform
// plays the user's part, and a second start while the first runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace {

const std::string kProgram = std::string(VANTOR_APP_DIR) + "/vantor";

// A run of the program with its standard error in a file.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::string& errors)
        : m_errors(errors) {
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        EXPECT_EQ(posix_spawn(&m_pid, kProgram.c_str(), &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
    }
    ~Program() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit code, or -1 when the program is still running after `seconds`.
    int Wait(int seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string Errors() const {
        std::ifstream in(m_errors);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    std::string m_errors;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Demo, WithoutADisplayItPlaysTheCallThroughAndEnds) {
    TempDir dir;
    Program demo({"--demo", "--host=headless", "--time-scale=10",
                  "--screenshots=" + dir.file("shots"),
                  "--contacts=" + std::string(VANTOR_APP_DIR) + "/themes/demo.vcf"},
                 dir.file("errors.txt"));
    int code = demo.Wait(180);
    std::string errors = demo.Errors();
    ASSERT_EQ(code, 0) << errors;
    EXPECT_TRUE(Has(errors, "demo: the phone screen shows")) << errors;
    EXPECT_TRUE(Has(errors, "Nome: | Giulia Bianchi")) << errors;
    EXPECT_TRUE(Has(errors, "+393471234567")) << errors;
    EXPECT_TRUE(Has(errors, "the phone got ATA")) << errors;
    EXPECT_TRUE(Has(errors, "the ringing ended")) << errors;
    std::vector<std::string> shots;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("shots")))
        shots.push_back(entry.path().filename().string());
    std::sort(shots.begin(), shots.end());
    EXPECT_EQ(shots, (std::vector<std::string>{"1-home.png", "2-desktop.png", "3-phone.png",
                                               "4-call.png", "5-after-call.png"}));
    std::filesystem::create_directories("screenshots");
    for (const std::string& shot : shots)
        std::filesystem::copy_file(dir.file("shots/" + shot), "screenshots/demo-" + shot,
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST(Demo, ASecondStartBringsTheFirstForwardAndEnds) {
    TempDir dir;
    Program first({"--demo", "--host=headless", "--time-scale=5"}, dir.file("first.txt"));
    // The first is up once its player took its first screenshot.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Program* second = nullptr;
    while (std::chrono::steady_clock::now() < until) {
        if (Has(first.Errors(), "screenshot")) {
            second = new Program({"--host=headless"}, dir.file("second.txt"));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(second, nullptr) << first.Errors();
    EXPECT_EQ(second->Wait(30), 0) << second->Errors();
    delete second;
    EXPECT_EQ(first.Wait(0), -1) << "the first runs on";
}

TEST(CommandLine, BadOptionsAreRefused) {
    TempDir dir;
    Program bad({"--frobnicate"}, dir.file("errors.txt"));
    EXPECT_EQ(bad.Wait(30), 2);
    EXPECT_TRUE(Has(bad.Errors(), "unknown option '--frobnicate'"));
    EXPECT_TRUE(Has(bad.Errors(), "Usage: vantor"));
}

} // namespace
