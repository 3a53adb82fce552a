#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "user_test_support.h"

using namespace usertest;

namespace {

std::string Probe() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "user_instance_probe")
        .string();
}

// A running probe: its output is read line by line. `environment` is put
// before the command, as a shell reads it ("A=1 env -u B").
class Started {
public:
    explicit Started(const std::string& environment = "", const std::string& arguments = "")
        : pipe_(popen((environment + " " + Probe() + " " + arguments).c_str(), "r")) {}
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

TEST(SingleInstance, ASecondStartHandsTheFirstDataAndHearsItsAnswer) {
    Started first;
    ASSERT_EQ(first.Line(), "running");
    {
        Started second("", "copy tel:+39347");
        EXPECT_EQ(second.Line(), "answer 110");
        EXPECT_EQ(second.Exit(), 0);
    }
    EXPECT_EQ(first.Line(), "data 90 tel:+39347");
    {
        Started empty("", "copy ''");
        EXPECT_EQ(empty.Line(), "answer 100");
    }
    EXPECT_EQ(first.Line(), "data 90 ");
    Started forwarder;
    EXPECT_EQ(forwarder.Line(), "forwarded");
    EXPECT_EQ(first.Line(), "activated");
    EXPECT_EQ(first.Exit(), 0);
    Started alone("", "copy nobody");
    EXPECT_EQ(alone.Line(), "running") << "with nobody to hand it to, the start runs itself";
    Started last;
    EXPECT_EQ(last.Line(), "forwarded");
}

// A start that heard no answer goes its own way: the data it sent must not
// reach the window later, once its thread is free again.
TEST(SingleInstance, DataNotTakenInTimeIsNeverHandedOver) {
    Started first;
    ASSERT_EQ(first.Line(), "running");
    {
        Started stall("", "copy stall");
        EXPECT_EQ(stall.Line(), "answer 105");
    }
    EXPECT_EQ(first.Line(), "data 90 stall");
    EXPECT_EQ(first.Line(), "stalling");
    {
        Started late("", "copy late");
        EXPECT_EQ(late.Line(), "answer 0");
        EXPECT_EQ(late.Exit(), 0);
    }
    EXPECT_EQ(first.Line(), "stalled");
    Started forwarder;
    EXPECT_EQ(forwarder.Line(), "forwarded");
    EXPECT_EQ(first.Line(), "activated") << "the late data stayed undelivered";
    EXPECT_EQ(first.Exit(), 0);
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

std::vector<std::string> SocketsIn(const std::string& folder) {
    std::vector<std::string> sockets;
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_socket())
            sockets.push_back(entry.path());
    return sockets;
}

// Clients of the same user that connect to every window socket in `folder`
// and send a byte every 100 ms for as long as they run, connecting again
// whenever they are cut off.
class SlowClients {
public:
    explicit SlowClients(const std::string& folder) {
        for (const std::string& path : SocketsIn(folder))
            m_threads.emplace_back([this, path] { Dribble(path); });
    }
    ~SlowClients() {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    void Dribble(const std::string& path) {
        while (!m_stop) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                while (!m_stop && send(fd, "V", 1, MSG_NOSIGNAL) == 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

TEST(SingleInstance, ASlowClientDoesNotKeepASecondStartOut) {
    Started first;
    ASSERT_EQ(first.Line(), "running");
    {
        SlowClients slow(std::string(getenv("XDG_RUNTIME_DIR")) + "/vantor");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Started second;
        EXPECT_EQ(second.Line(), "forwarded");
        EXPECT_EQ(second.Exit(), 0);
    }
    EXPECT_EQ(first.Line(), "activated");
    EXPECT_EQ(first.Exit(), 0);
}

// Without a runtime folder the rendezvous is <TMPDIR>/vantor-<uid>. When
// another user made that folder first, the user's cache folder serves, and
// the socket goes when the program ends.
TEST(SingleInstance, AFallbackFolderOfAnotherUserIsNotUsed) {
    TempDir temporary, home;
    const std::string squatted = temporary.file("vantor-" + std::to_string(getuid()));
    ASSERT_EQ(mkdir(squatted.c_str(), 0700), 0);
    if (chown(squatted.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string environment =
        "env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME TMPDIR=" + temporary.path() +
        " HOME=" + home.path();
    const std::string own = home.file(".cache/vantor");
    {
        Started first(environment);
        ASSERT_EQ(first.Line(), "running");
        EXPECT_EQ(SocketsIn(own).size(), 1u);
        struct stat folder {};
        ASSERT_EQ(lstat(own.c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        Started second(environment);
        EXPECT_EQ(second.Line(), "forwarded");
        EXPECT_EQ(second.Exit(), 0);
        EXPECT_EQ(first.Line(), "activated");
        EXPECT_EQ(first.Exit(), 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(squatted));
    EXPECT_TRUE(SocketsIn(own).empty()) << "the socket outlived its program";
}

} // namespace
