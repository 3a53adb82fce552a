#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "user_test_support.h"

using namespace usertest;

namespace {

std::string Probe() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "user_instance_probe")
        .string();
}

// A running probe: its output is read line by line.
class Started {
public:
    Started() : pipe_(popen(Probe().c_str(), "r")) {}
    ~Started() {
        if (pipe_)
            pclose(pipe_);
    }
    std::string Line() {
        char buffer[128] = {};
        if (!pipe_ || !fgets(buffer, sizeof buffer, pipe_))
            return "";
        std::string line(buffer);
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    int Exit() {
        int status = pclose(std::exchange(pipe_, nullptr));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    FILE* pipe_;
};

TEST(SingleInstance, ASecondStartBringsTheFirstForwardAndEnds) {
    Started first;
    ASSERT_EQ(first.Line(), "running");
    {
        Started second;
        EXPECT_EQ(second.Line(), "forwarded");
        EXPECT_EQ(second.Exit(), 0);
    }
    EXPECT_EQ(first.Line(), "activated");
    EXPECT_EQ(first.Exit(), 0);
    // Once the first has ended, a new start is the running instance again.
    Started again;
    EXPECT_EQ(again.Line(), "running");
    Started forwarder;
    EXPECT_EQ(forwarder.Line(), "forwarded");
    EXPECT_EQ(again.Line(), "activated");
}

TEST(SingleInstance, TheRendezvousIsPrivateToTheUser) {
    HWND hwnd = MakeWindow(0, 0, 0, 240, 320, nullptr, u"Private");
    ASSERT_TRUE(hwnd);
    struct stat folder {};
    std::string path = std::string(getenv("XDG_RUNTIME_DIR")) + "/vantor";
    ASSERT_EQ(lstat(path.c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    for (auto& entry : std::filesystem::directory_iterator(path)) {
        struct stat socket {};
        lstat(entry.path().c_str(), &socket);
        EXPECT_TRUE(S_ISSOCK(socket.st_mode));
        EXPECT_EQ(socket.st_mode & 0077, 0u) << entry.path();
    }
    // Found in this process first (hidden windows count), not found when gone.
    EXPECT_EQ(FindWindowW(u"recorder", u"Private"), hwnd);
    EXPECT_EQ(FindWindowW(u"Recorder", u"private"), nullptr);
    DestroyAll();
    EXPECT_EQ(FindWindowW(u"Recorder", u"Private"), nullptr);
}

} // namespace
