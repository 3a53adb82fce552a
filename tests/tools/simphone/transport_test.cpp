// The simulated phone's ways to the computer: a TCP port that lets a second
// client wait or turns it away, a pseudo-terminal behind a path that stays
// across drops, the standalone program on both, and a serving thread that
// sleeps while nothing happens.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <simphone/Phone.h>
#include <simphone/PtyServer.h>
#include <simphone/TcpServer.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Everything `fd` gives until `until` arrived, the other end closed, or
// `patience` passed.
std::string ReadUntil(int fd, const std::string& until, bool* closed = nullptr,
                      std::chrono::milliseconds patience = 5s) {
    // The result may run past `until`, because whatever came in the same read is kept. On a
    // timeout the caller gets what there is, and `closed` is left as it was, so it must start out
    // false.
    std::string got;
    auto end = std::chrono::steady_clock::now() + patience;
    while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Short waits let the loop look at its deadline. A hangup also ends the poll, though just
        // POLLIN is asked for, and the read below then finds the close.
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[512];
        ssize_t n = read(fd, buffer, sizeof buffer);
        // End of file and a read error both count as closed, so the same test serves sockets,
        // pipes and terminals that hung up.
        if (n <= 0) {
            if (closed)
                *closed = true;
            break;
        }
        got.append(buffer, size_t(n));
    }
    return got;
}

std::string Command(int fd, const std::string& command) {
    std::string line = command + "\r";
    EXPECT_EQ(write(fd, line.data(), line.size()), ssize_t(line.size()));
    // The wait ends at the first OK. A command answered in another way costs the full five seconds
    // and then returns what came.
    return ReadUntil(fd, "OK\r\n");
}

int ConnectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system completes a connection as soon as it is in the listening queue, so success here
    // does not yet mean that the server accepted the client.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// A serial line opened the way the transport opens one: raw.
int OpenTerminal(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process. A
    // failed open is returned as a negative number for the caller to check.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
        // In its usual mode the line would echo what the phone sends, turn carriage returns into
        // line feeds and hold input back until a line is complete.
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

bool Eventually(const std::function<bool()>& done) {
    // `done` runs again every few milliseconds and not once more after it returned true, so a
    // condition may have an effect, such as opening a terminal, that it must not repeat after
    // success.
    for (auto end = std::chrono::steady_clock::now() + 5s; !done();) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string LinkTarget(const std::string& path) {
    std::error_code error;
    // With an error code a missing link gives an empty string instead of an exception, so it shows
    // up as a failed comparison.
    return std::filesystem::read_symlink(path, error).string();
}

} // namespace

TEST(SimPhoneTcp, ASecondClientWaitsOrIsTurnedAway) {
    using Others = simphone::TcpServer::Others;
    for (Others others : {Others::Wait, Others::TurnAway}) {
        SCOPED_TRACE(others == Others::Wait ? "wait" : "turn away");
        simphone::Phone phone(simphone::Clock::Steady(50));
        simphone::TcpServer server(phone, others);
        // Port 0 lets the system pick a free port, which server.Port() then tells.
        ASSERT_TRUE(server.Listen("127.0.0.1", 0));
        int first = ConnectTo(server.Port());
        // The reply proves that the first client is being served before the second one connects.
        // Without it the order of the two would be left to chance.
        EXPECT_EQ(Command(first, "ATE0"), "ATE0\r\r\nOK\r\n");
        int second = ConnectTo(server.Port());
        bool closed = false;
        // This text does not come, so the call lasts until the close or the end of its patience.
        // The short patience matters for the waiting client, which sees neither data nor a close.
        ReadUntil(second, "never", &closed, 300ms);
        if (others == Others::TurnAway) {
            EXPECT_TRUE(closed) << "turned away at once";
            EXPECT_EQ(server.TurnedAway(), 1);
        } else {
            EXPECT_FALSE(closed) << "waits while the first is served";
            EXPECT_EQ(server.TurnedAway(), 0);
        }
        EXPECT_EQ(Command(first, "AT"), "\r\nOK\r\n") << "the first is served on";
        close(first);
        if (others == Others::TurnAway) {
            // The refused connection is of no more use, so a new one is needed, and it must not
            // come before the phone has let go of the first client or it would be turned away too.
            // A waiting client is already in line.
            ASSERT_TRUE(Eventually([&] { return !phone.Linked(); }));
            close(second);
            second = ConnectTo(server.Port());
        }
        // There is no echo although this client did not send ATE0: the setting belongs to the
        // phone and outlasts the connection.
        EXPECT_EQ(Command(second, "AT"), "\r\nOK\r\n") << "served once the first is gone";
        // Turning away takes an accept as well: the first, the refused and the last client make 3.
        // Links() counts 2 both times, because the refused client did not reach the phone.
        EXPECT_EQ(server.Accepted(), others == Others::Wait ? 2 : 3);
        EXPECT_EQ(phone.Links(), 2);
        close(second);
    }
}

TEST(SimPhonePty, ALinkLeadsToTheTerminalServedNow) {
    TempDir dir;
    std::string link = dir.file("phone");
    // The phone lives outside the block, so it outlasts the server that serves it and can be
    // handed to the second server below.
    simphone::Phone phone(simphone::Clock::Steady(50));
    {
        simphone::PtyServer pty(phone, link);
        ASSERT_TRUE(pty.Open());
        EXPECT_EQ(pty.Path(), link);
        EXPECT_EQ(LinkTarget(link), pty.TerminalPath());
        std::string before = pty.TerminalPath();
        int fd = OpenTerminal(link);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Command(fd, "ATE0"), "ATE0\r\r\nOK\r\n");

        ASSERT_TRUE(pty.Open()); // dropped, and back on a new terminal
        bool closed = false;
        ReadUntil(fd, "never", &closed);
        EXPECT_TRUE(closed) << "the old terminal hung up";
        close(fd);
        EXPECT_EQ(LinkTarget(link), pty.TerminalPath());
        EXPECT_NE(pty.TerminalPath(), "");
        fd = OpenTerminal(link);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Command(fd, "AT"), "\r\nOK\r\n") << "the same phone, echo still off: " << before;
        close(fd);
        // The name with the process id is that of a temporary entry beside the link. Nothing of
        // that name may stay behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("phone.tmp-" + std::to_string(getpid()))));
    }
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link goes with the server";

    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the server looks at the path.
    std::ofstream(link) << "precious";
    simphone::PtyServer refused(phone, link);
    std::string error;
    EXPECT_FALSE(refused.Open(&error));
    EXPECT_EQ(error, link + ": exists and is not a symbolic link");
    std::ifstream kept(link);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "precious");
}

namespace {

// vantor-simphone with `args`, its standard input and output on pipes.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int in[2], out[2];
        // dup2 clears close-on-exec on the copies, so the program keeps just its standard input
        // and output. If it inherited the write end of its own input, it would not see end of file
        // when the test closes control_.
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            std::vector<char*> argv{const_cast<char*>(SIMPHONE_PROGRAM)};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(SIMPHONE_PROGRAM, argv.data());
            // Reached when execv failed. _exit skips the exit handlers and output buffers that the
            // child copied from the test, and 127 differs from the program's own status 2 that a
            // test below expects.
            _exit(127);
        }
        // The parent gives up the child's ends. While it held the write end of the output, a
        // program that ended would not show as end of file, and Line() would sit out its patience.
        close(in[0]);
        close(out[1]);
        control_ = in[1];
        output_ = out[0];
    }
    ~Program() {
        close(control_);
        close(output_);
        // After Wait(), or a failed fork, pid_ is -1. kill must not see that value, since it would
        // signal every process this user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    void Control(const std::string& line) {
        std::string text = line + "\n";
        ASSERT_EQ(write(control_, text.data(), text.size()), ssize_t(text.size()));
    }
    // The next line the program wrote, without its end; lines that came in
    // the same read wait for the next call.
    std::string Line() {
        // A piece without a line end is kept and read on from. When nothing more comes, the loop
        // stops, and an unfinished rest or an empty string is returned.
        while (pending_.find('\n') == std::string::npos) {
            std::string more = ReadUntil(output_, "\n");
            if (more.empty())
                break;
            pending_ += more;
        }
        // With "ATE0\nAT+CSQ\n" pending, end is 4: the call returns "ATE0" and erases 5
        // characters, leaving "AT+CSQ\n" for the next call. Without a line end, substr and erase
        // both take everything.
        size_t end = pending_.find('\n');
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end == std::string::npos ? end : end + 1);
        return line;
    }
    // Waits for the program to end; its exit status.
    int Wait() {
        int status = 0;
        // The result is the raw status of waitpid. It is 0 for a normal exit with 0, but other
        // codes have to be taken out with WIFEXITED and WEXITSTATUS.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
    int control_;
    int output_;
    std::string pending_;
};

} // namespace

TEST(SimPhoneProgram, ServesATcpPortOnLoopback) {
    Program program({"--listen", "127.0.0.1:0", "--time-scale", "50"});
    // The program's first line is the port it got. If no number comes, stoi throws and the test
    // fails here.
    int port = std::stoi(program.Line());
    ASSERT_GT(port, 0);
    int fd = ConnectTo(uint16_t(port));
    EXPECT_EQ(Command(fd, "ATE0"), "ATE0\r\r\nOK\r\n");
    program.Control("signal 7");
    EXPECT_EQ(program.Line(), "ok");
    EXPECT_EQ(Command(fd, "AT+CSQ"), "\r\n+CSQ: 7,99\r\n\r\nOK\r\n");
    program.Control("log");
    EXPECT_EQ(program.Line(), "ATE0");
    EXPECT_EQ(program.Line(), "AT+CSQ");
    program.Control("drop");
    EXPECT_EQ(program.Line(), "ok");
    bool closed = false;
    ReadUntil(fd, "\x01never", &closed);
    EXPECT_TRUE(closed);
    close(fd);
}

TEST(SimPhoneProgram, ServesAPseudoTerminal) {
    Program program({"--pty"});
    std::string path = program.Line();
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    int fd = OpenTerminal(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Command(fd, "AT+GMM"), "AT+GMM\r\r\nNokia 6310i\r\n\r\nOK\r\n");
    program.Control("drop");
    EXPECT_EQ(program.Line(), "ok");
    // After "ok" the program writes the path of the new terminal as a line of its own.
    std::string next = program.Line();
    EXPECT_EQ(next.rfind("/dev/", 0), 0u) << "a dropped terminal comes back under a new path";
    close(fd);
}

TEST(SimPhoneProgram, KeepsOnePathForThePseudoTerminalAcrossDrops) {
    TempDir dir;
    std::string link = dir.file("phone");
    Program program({"--pty", "--link", link, "--time-scale", "50"});
    EXPECT_EQ(program.Line(), link);
    // Just the first round sees the echo of ATE0. The later rounds meet the same phone with echo
    // already off.
    const char* replies[] = {"ATE0\r\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n"};
    for (const char* reply : replies) {
        int fd = -1;
        // After a drop the link may not lead to a usable terminal at once, so the open is tried
        // again until it works.
        ASSERT_TRUE(Eventually([&] {
            fd = OpenTerminal(link);
            return fd >= 0;
        })) << "the phone is back behind the same path";
        EXPECT_EQ(Command(fd, "ATE0"), reply) << "the same phone, which keeps its echo setting";
        program.Control("drop");
        // With a fixed link no new path is announced after a drop: the next line read, in the next
        // round, is again an "ok".
        EXPECT_EQ(program.Line(), "ok");
        bool closed = false;
        ReadUntil(fd, "never", &closed);
        EXPECT_TRUE(closed);
        close(fd);
    }
    program.Control("quit");
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the program took its link away";
}

TEST(SimPhoneProgram, RefusesOptionsThatDoNotGoTogether) {
    // The first set names its type because the loop deduces the element type from it. Bare braces
    // alone would give it none.
    for (std::vector<std::string> args : {std::vector<std::string>{"--listen", "0", "--link", "x"},
                                          {"--pty", "--one-client"},
                                          {"--pty", "--link", ""}}) {
        Program program(args);
        int status = program.Wait();
        // WIFEXITED rules out death by a signal, and the code 2 rules out the 127 of a program
        // that could not be started.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args[0] << " " << args[1];
    }
}

TEST(SimPhoneProgram, TurnsAwayASecondClientWhenAskedTo) {
    Program program({"--listen", "127.0.0.1:0", "--one-client"});
    int port = std::stoi(program.Line());
    int first = ConnectTo(uint16_t(port));
    EXPECT_EQ(Command(first, "AT"), "AT\r\r\nOK\r\n");
    int second = ConnectTo(uint16_t(port));
    bool closed = false;
    ReadUntil(second, "never", &closed);
    EXPECT_TRUE(closed);
    // Echo was left on here, so the reply repeats the command. It shows that refusing the second
    // client did not disturb the first.
    EXPECT_EQ(Command(first, "AT"), "AT\r\r\nOK\r\n");
    close(first);
    close(second);
}

namespace {

std::vector<std::string> Threads() {
    std::vector<std::string> threads;
    DIR* tasks = opendir("/proc/self/task");
    // The system keeps one directory per thread here, named by the thread's id. If the directory
    // cannot be opened the list stays empty, and the idle test then fails at its check for serving
    // threads.
    while (dirent* task = tasks ? readdir(tasks) : nullptr) {
        if (task->d_name[0] != '.')
            threads.push_back(task->d_name);
    }
    if (tasks)
        closedir(tasks);
    return threads;
}

// How often the threads went to sleep so far (voluntary context switches).
long SleepsSoFar(const std::vector<std::string>& threads) {
    long total = 0;
    for (const std::string& thread : threads) {
        std::ifstream status("/proc/self/task/" + thread + "/status");
        for (std::string line; std::getline(status, line);) {
            // The match has to be at the start of the line, because "nonvoluntary_ctxt_switches:"
            // contains the same words further on. A thread that has ended in the meantime has no
            // file and adds nothing.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

} // namespace

TEST(SimPhoneIdle, AServedPhoneSleepsUntilSomethingHappens) {
    simphone::Phone phone(simphone::Clock::Steady(1));
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // Taken before Attach, so that the threads found later and missing here are those that serve
    // the link.
    std::vector<std::string> before = Threads();
    phone.Attach(fds[1]);
    // The answered command makes sure the serving thread is up before the threads are listed
    // again.
    EXPECT_EQ(Command(fds[0], "AT"), "AT\r\r\nOK\r\n");
    std::vector<std::string> serving;
    for (const std::string& thread : Threads()) {
        if (std::find(before.begin(), before.end(), thread) == before.end())
            serving.push_back(thread);
    }
    ASSERT_FALSE(serving.empty());
    std::this_thread::sleep_for(100ms); // what was due is done
    // The counter rises each time a thread goes to sleep, so one that stays blocked for the whole
    // second adds nothing. The test compares two readings because the totals include the start and
    // the first command.
    long sleeps = SleepsSoFar(serving);
    std::this_thread::sleep_for(1s);
    EXPECT_LE(SleepsSoFar(serving) - sleeps, 2) << "a thread that polls wakes 20 times a second";
    EXPECT_EQ(Command(fds[0], "AT"), "AT\r\r\nOK\r\n") << "and wakes for what comes";
    close(fds[0]);
}
