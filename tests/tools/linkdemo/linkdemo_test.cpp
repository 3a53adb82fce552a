// vantor-linkdemo as a person runs it: its options, the clock speed it
// takes from the environment or its option, and message boxes shown on the
// terminal and dismissed with "ok".
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <simphone/Phone.h>
#include <simphone/TcpServer.h>

namespace {

// The program with its standard output and error on one pipe and its
// standard input on another.
class Demo {
public:
    Demo(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            for (const std::string& setting : environment)
                putenv(const_cast<char*>(setting.c_str()));
            std::vector<char*> argv{const_cast<char*>(LINKDEMO_PROGRAM)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    ~Demo() {
        if (m_input >= 0)
            close(m_input);
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }

    void Type(const std::string& line) {
        std::string text = line + "\n";
        ASSERT_EQ(write(m_input, text.data(), text.size()), ssize_t(text.size()));
    }

    // Reads until a line holding `wanted` has come (true) or the program
    // ended or hung for `guardMs` of real time (false); the lines read
    // before it are in `Seen()`.
    bool WaitFor(const std::string& wanted, int guardMs = 20000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
        for (;;) {
            size_t end;
            while ((end = m_pending.find('\n')) != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                m_seen += line + "\n";
                if (line.find(wanted) != std::string::npos)
                    return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{m_output, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, int(left.count())) <= 0)
                return false;
            char buffer[4096];
            ssize_t got = read(m_output, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            m_pending.append(buffer, size_t(got));
        }
    }

    int Exit() {
        close(std::exchange(m_input, -1));
        WaitFor("\x01never", 20000);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Seen() const { return m_seen; }

private:
    pid_t m_pid = -1;
    int m_input = -1, m_output = -1;
    bool m_exited = false;
    std::string m_pending, m_seen;
};

TEST(LinkDemo, OptionsItDoesNotKnowOrCannotUseEndItWithUsage) {
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        const char* said;
    } cases[] = {
        {{"--help"}, 0, "usage: vantor-linkdemo"},
        {{"--bogus"}, 2, "unknown option \"--bogus\""},
        {{"--time-scale"}, 2, "--time-scale needs a value"},
        {{"--time-scale", "fast"}, 2, "needs a positive number, not \"fast\""},
        {{"--time-scale=0"}, 2, "needs a positive number, not \"0\""},
        {{"--time-scale", "-3"}, 2, "needs a positive number"},
    };
    for (const Case& c : cases) {
        Demo demo(c.arguments, {});
        EXPECT_EQ(demo.Exit(), c.exit) << c.arguments[0];
        EXPECT_NE(demo.Seen().find(c.said), std::string::npos) << demo.Seen();
        if (c.exit == 2) {
            EXPECT_NE(demo.Seen().find("usage:"), std::string::npos) << demo.Seen();
        }
    }
}

// The phone polls every 5000 ms of the platform's clock. At 50 times
// the speed two polls take 200 ms; the real-time guard of 5 s is only
// reached when the speed asked for is not the speed the clock runs at.
TEST(LinkDemo, TheClockRunsAtTheSpeedAskedForAndABoxWaitsForOk) {
    struct Case {
        const char* variable;
        std::vector<std::string> arguments;
    } cases[] = {
        {"VANTOR_TIME_SCALE=50", {}},
        {"VANTOR_TIME_SCALE=1", {"--time-scale", "50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        simphone::Phone phone;
        simphone::TcpServer server(phone);
        ASSERT_TRUE(server.Listen("127.0.0.1", 0));
        Demo demo(c.arguments, {c.variable, "VANTOR_PHONES=nokia=tcp:127.0.0.1:" +
                                                std::to_string(server.Port())});
        ASSERT_TRUE(demo.WaitFor("connected")) << demo.Seen();
        ASSERT_TRUE(demo.WaitFor("still connected")) << demo.Seen();
        EXPECT_TRUE(demo.WaitFor("still connected", 5000)) << demo.Seen();
        EXPECT_TRUE(demo.WaitFor("still connected", 5000)) << demo.Seen();

        phone.SendLongLine();
        ASSERT_TRUE(demo.WaitFor("message box")) << demo.Seen();
        EXPECT_NE(demo.Seen().find("\"Errore GRAVISSIMO\""), std::string::npos) << demo.Seen();
        demo.Type("ok");
        demo.Type("ok");
        EXPECT_TRUE(demo.WaitFor("no message box is showing")) << demo.Seen();
        demo.Type("quit");
        EXPECT_EQ(demo.Exit(), 0);
    }
}

} // namespace
