// One Vantor a user, always said: the built program started twice, with
// its single-instance folder right, wrong in each way it can be, or held
// by a program that does not answer; and the signals that end it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStartSeconds = 60;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What the program itself said: its lines, without what a sanitizer adds.
std::string Said(const std::string& errors) {
    std::string said;
    for (size_t start = 0; start < errors.size();) {
        size_t end = std::min(errors.find('\n', start), errors.size());
        if (errors.compare(start, 7, "vantor:") == 0)
            said += errors.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return said;
}

int LinesWith(const std::string& text, const std::string& part) {
    int lines = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++lines;
    return lines;
}

std::vector<std::string> SocketsIn(const std::string& folder) {
    std::vector<std::string> sockets;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_socket())
            sockets.push_back(entry.path().filename());
    }
    return sockets;
}

// The state letter of a process, as /proc shows it (T: stopped).
char State(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0)
            return line.size() > 7 ? line[7] : '?';
    }
    return '?';
}

bool WaitUntil(const std::function<bool()>& done, int seconds = kStartSeconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program's own places under one test folder: settings, runtime folder,
// temporary folder and home, none of them the user's.
struct Places {
    TempDir dir;
    std::string Runtime() const { return dir.file("run"); }
    std::string Fallback() const { return dir.file("tmp/vantor-" + std::to_string(getuid())); }
    std::map<std::string, std::string> Environment() const {
        fs::create_directories(dir.file("tmp"));
        fs::create_directories(dir.file("home"));
        return {{"XDG_RUNTIME_DIR", Runtime()},
                {"VANTOR_CONFIG_HOME", dir.file("config")},
                {"TMPDIR", dir.file("tmp")},
                {"HOME", dir.file("home")},
                {"XDG_CACHE_HOME", ""}};
    }
    void MakeRuntime() const {
        fs::create_directories(Runtime());
        chmod(Runtime().c_str(), 0700);
    }
};

// The name of the launcher's socket, as the first start makes it.
// The sockets a start publishes (one for each window a second start may
// look for).
const std::vector<std::string>& SocketNames() {
    static const std::vector<std::string> names = [] {
        Places places;
        places.MakeRuntime();
        Program first({"--host=headless"}, places.dir.file("errors.txt"), places.Environment());
        std::string folder = places.Runtime() + "/vantor";
        EXPECT_TRUE(WaitUntil([&] { return !SocketsIn(folder).empty(); })) << first.Errors();
        std::vector<std::string> sockets = SocketsIn(folder);
        kill(first.Pid(), SIGTERM);
        EXPECT_EQ(first.Wait(kStartSeconds), 0) << first.Errors();
        return sockets;
    }();
    return names;
}

TEST(SingleInstance, ASecondStartSaysThatTheFirstWasBroughtForward) {
    Places places;
    places.MakeRuntime();
    Program first({"--host=headless"}, places.dir.file("first.txt"), places.Environment());
    ASSERT_TRUE(WaitUntil([&] { return !SocketsIn(places.Runtime() + "/vantor").empty(); }))
        << first.Errors();
    Program second({"--host=headless"}, places.dir.file("second.txt"), places.Environment());
    ASSERT_EQ(second.Wait(kStartSeconds), 0) << second.Errors();
    EXPECT_EQ(Said(second.Errors()),
              "vantor: Vantor already runs; its window was brought forward\n");
    EXPECT_EQ(first.Wait(0), -1) << "the first runs on";
    EXPECT_EQ(Said(first.Errors()), "");
}

// Each way the folder of the sockets can be wrong is said in one line, and
// the fallback folder serves both starts: never two instances unsaid.
TEST(SingleInstance, AWrongInstanceFolderIsSaidAndTheFallbackServes) {
    struct Case {
        const char* name;
        std::function<void(const Places&)> spoil;
        const char* said;
    } cases[] = {
        {"a file",
         [](const Places& p) {
             p.MakeRuntime();
             std::ofstream(p.Runtime() + "/vantor") << "x";
         },
         "is not a folder"},
        {"a symbolic link",
         [](const Places& p) {
             p.MakeRuntime();
             fs::create_directories(p.dir.file("elsewhere"));
             chmod(p.dir.file("elsewhere").c_str(), 0700);
             fs::create_directory_symlink(p.dir.file("elsewhere"), p.Runtime() + "/vantor");
         },
         "is a symbolic link"},
        {"another user's folder",
         [](const Places& p) {
             p.MakeRuntime();
             fs::create_directories(p.Runtime() + "/vantor");
             chmod((p.Runtime() + "/vantor").c_str(), 0700);
             if (chown((p.Runtime() + "/vantor").c_str(), 65534, 65534) != 0)
                 GTEST_SKIP() << "giving a folder to another user needs root";
         },
         "belongs to user 65534"},
        {"open to everyone",
         [](const Places& p) {
             p.MakeRuntime();
             fs::create_directories(p.Runtime() + "/vantor");
             chmod((p.Runtime() + "/vantor").c_str(), 0777);
         },
         "is open to others (mode 0777)"},
        {"no runtime folder", [](const Places&) {}, "$XDG_RUNTIME_DIR is not set"},
        {"a folder in the socket's place",
         [](const Places& p) {
             p.MakeRuntime();
             for (const std::string& name : SocketNames())
                 fs::create_directories(p.Runtime() + "/vantor/" + name);
             chmod((p.Runtime() + "/vantor").c_str(), 0700);
         },
         "is taken by something that is no socket"},
        {"a path too long for a socket address", [](const Places& p) { p.MakeRuntime(); },
         "is too long for a socket address"},
    };
    ASSERT_FALSE(SocketNames().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Places places;
        c.spoil(places);
        if (testing::Test::IsSkipped())
            return;
        std::map<std::string, std::string> environment = places.Environment();
        if (std::string(c.name) == "no runtime folder")
            environment["XDG_RUNTIME_DIR"] = "";
        if (Has(c.name, "too long")) {
            std::string deep = places.Runtime() + "/" + std::string(100, 'r');
            fs::create_directories(deep);
            chmod(deep.c_str(), 0700);
            environment["XDG_RUNTIME_DIR"] = deep;
        }
        Program first({"--host=headless"}, places.dir.file("first.txt"), environment);
        ASSERT_TRUE(WaitUntil([&] { return !SocketsIn(places.Fallback()).empty(); }))
            << first.Errors();
        Program second({"--host=headless"}, places.dir.file("second.txt"), environment);
        ASSERT_EQ(second.Wait(kStartSeconds), 0) << second.Errors();
        EXPECT_TRUE(Has(second.Errors(), "its window was brought forward")) << second.Errors();
        for (const std::string& errors : {first.Errors(), second.Errors()}) {
            EXPECT_EQ(LinesWith(errors, "single-instance"), 1) << errors;
            EXPECT_TRUE(Has(errors, c.said)) << errors;
            EXPECT_TRUE(Has(errors, "the single-instance check uses " + places.Fallback()))
                << errors;
        }
        kill(first.Pid(), SIGTERM);
        EXPECT_EQ(first.Wait(kStartSeconds), 0) << first.Errors();
        EXPECT_TRUE(SocketsIn(places.Fallback()).empty());
        if (Has(c.name, "open")) {
            struct stat folder {};
            lstat((places.Runtime() + "/vantor").c_str(), &folder);
            EXPECT_EQ(folder.st_mode & 07777, 0777u) << "the folder is not Vantor's to change";
        }
    }
}

// A socket that takes a connection and never answers: what a stopped or
// hung program leaves.
class SilentListener {
public:
    explicit SilentListener(const std::string& path) : m_fd(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_fd, 4), 0);
    }
    ~SilentListener() { close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

private:
    int m_fd;
};

// A first that does not answer makes the second say so and run on its own
// once the answer time is up; two more starts find it just as silent.
TEST(SingleInstance, AFirstThatDoesNotAnswerLeavesTheSecondToRunOnItsOwn) {
    ASSERT_FALSE(SocketNames().empty());
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "a stopped first instance" : "a socket that never answers");
        Places places;
        places.MakeRuntime();
        const std::string folder = places.Runtime() + "/vantor";
        std::unique_ptr<Program> first;
        std::vector<std::unique_ptr<SilentListener>> silent;
        if (stopped) {
            first = std::make_unique<Program>(std::vector<std::string>{"--host=headless"},
                                              places.dir.file("first.txt"), places.Environment());
            ASSERT_TRUE(WaitUntil([&] { return !SocketsIn(folder).empty(); })) << first->Errors();
            kill(first->Pid(), SIGSTOP);
            ASSERT_TRUE(WaitUntil([&] { return State(first->Pid()) == 'T'; }));
        } else {
            fs::create_directories(folder);
            chmod(folder.c_str(), 0700);
            for (const std::string& name : SocketNames())
                silent.push_back(std::make_unique<SilentListener>(folder + "/" + name));
        }
        std::vector<std::unique_ptr<Program>> later;
        for (int start = 0; start < 3; ++start) {
            later.push_back(std::make_unique<Program>(
                std::vector<std::string>{"--host=headless"},
                places.dir.file("later" + std::to_string(start) + ".txt"), places.Environment()));
            Program& program = *later.back();
            ASSERT_TRUE(WaitUntil([&] { return Has(program.Errors(), "does not answer"); }))
                << program.Errors();
            EXPECT_EQ(Said(program.Errors()),
                      "vantor: Vantor already runs but does not answer; this start runs on its "
                      "own\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (auto& program : later) {
            EXPECT_EQ(program->Wait(0), -1) << "it runs on: " << program->Errors();
            kill(program->Pid(), SIGTERM);
            EXPECT_EQ(program->Wait(kStartSeconds), 0) << program->Errors();
        }
        if (first) {
            kill(first->Pid(), SIGCONT);
            kill(first->Pid(), SIGTERM);
            EXPECT_EQ(first->Wait(kStartSeconds), 0) << first->Errors();
        }
    }
}

// The signals that ask a program to end end Vantor as "Exit" does: the exit
// code is the loop's, and the socket goes with the program.
TEST(Signals, TermIntAndHupEndVantorAsExitDoes) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        Places places;
        places.MakeRuntime();
        const std::string folder = places.Runtime() + "/vantor";
        Program program({"--host=headless"}, places.dir.file("errors.txt"), places.Environment());
        ASSERT_TRUE(WaitUntil([&] { return !SocketsIn(folder).empty(); })) << program.Errors();
        kill(program.Pid(), number);
        EXPECT_EQ(program.Wait(kStartSeconds), 0) << program.Errors();
        EXPECT_TRUE(SocketsIn(folder).empty()) << "the socket outlived its program";
        EXPECT_EQ(Said(program.Errors()), "");
    }
}

} // namespace
