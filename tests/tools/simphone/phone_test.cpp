// The simulated phone on a live link: a socket pair and the control lines.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <simphone/ControlLine.h>
#include <simphone/Phone.h>
#include <string>

using namespace std::chrono_literals;

namespace {

// The computer's end of a link: write commands, read until a text shows up.
class Wire {
public:
    explicit Wire(int fd) : fd_(fd) {}
    ~Wire() {
        if (fd_ >= 0)
            close(fd_);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Everything read until `until` arrived (or 5 s passed).
    std::string ReadUntil(const std::string& until) {
        auto end = std::chrono::steady_clock::now() + 5s;
        while (received_.find(until) == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            received_.append(buffer, size_t(n));
        }
        size_t at = received_.find(until);
        std::string out =
            at == std::string::npos ? received_ : received_.substr(0, at + until.size());
        received_.erase(0, out.size());
        return out;
    }
    std::string Command(const std::string& command) {
        Send(command + "\r");
        return ReadUntil("\r\nOK\r\n");
    }
    bool Closed() {
        ReadUntil("\x01never");
        return closed_;
    }
    int fd() const { return fd_; }

private:
    int fd_;
    std::string received_;
    bool closed_ = false;
};

struct PhoneOnSocketPair {
    PhoneOnSocketPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        phone.Attach(fds[1]);
        wire = std::make_unique<Wire>(fds[0]);
    }
    simphone::Phone phone{simphone::Clock::Steady(50)};
    std::unique_ptr<Wire> wire;
};

} // namespace

TEST(SimPhone, ControlLinesChangeWhatThePhoneReports) {
    PhoneOnSocketPair p;
    EXPECT_EQ(p.wire->Command("ATE0"), "ATE0\r\r\nOK\r\n");
    struct Case {
        const char* control;
        const char* command;
        const char* reply;
    };
    const Case cases[] = {
        {"signal 20", "AT+CSQ", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
        {"battery 1 55", "AT+CBC", "\r\n+CBC: 1,55\r\n\r\nOK\r\n"},
        {"operator I WIND", "AT+COPS?", "\r\n+COPS: 0,0,\"I WIND\"\r\n\r\nOK\r\n"},
        {"model Nokia 6210", "AT+GMM", "\r\nNokia 6210\r\n\r\nOK\r\n"},
        {"imei 490154203237518", "AT+GSN", "\r\n490154203237518\r\n\r\nOK\r\n"},
        {"s1 off", "ATS1?", "\r\nOK\r\n"},
        {"s1 on", "ATS1?", "\r\n000\r\n\r\nOK\r\n"},
        {"opname late", "AT+COPS?", "\r\n+COPS: 0\r\n\r\nOK\r\n"},
        {"opname always", "AT+COPS?", "\r\n+COPS: 0,0,\"I WIND\"\r\n\r\nOK\r\n"},
        {"clcc off", "AT+CLCC", "\r\nERROR\r\n"},
        {"clcc on", "AT+CLCC", "\r\nOK\r\n"},
        {"nocarrier on", "AT+CHUP", "\r\nNO CARRIER\r\n"},
        {"nocarrier off", "AT+CHUP", "\r\nOK\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(simphone::RunControlLine(p.phone, c.control), "ok") << c.control;
        EXPECT_EQ(p.wire->Command(c.command), c.reply) << c.control;
    }
    const char* refused[] = {"signal 40",  "battery 4 10",   "operator I \"TIM\"", "ring abc",
                             "ring 123 x", "cell 12G4 0001", "silent maybe",       "slow -1",
                             "what",       "ring 123 2 0",   "ring 123 2 61",      "ring 123 2 4 5",
                             "s1",         "callstate yes",  "clcc maybe",         "opname soon",
                             "nocarrier",  "answer-delay x", "pickup now",         "ring noplus"};
    for (const char* control : refused)
        EXPECT_EQ(simphone::RunControlLine(p.phone, control).rfind("error: ", 0), 0u) << control;
    EXPECT_EQ(p.wire->Command("AT+CSQ"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    EXPECT_EQ(simphone::RunControlLine(p.phone, "log"),
              "ATE0\nAT+CSQ\nAT+CBC\nAT+COPS?\nAT+GMM\nAT+GSN\nATS1?\nATS1?\nAT+COPS?\nAT+COPS?\n"
              "AT+CLCC\nAT+CLCC\nAT+CHUP\nAT+CHUP\nAT+CSQ");
}

TEST(SimPhone, RingsOnItsClockUntilTheCallerGivesUp) {
    PhoneOnSocketPair p;
    p.wire->Command("ATE0;+CRC=1;+CLIP=1");
    uint64_t start = p.phone.GetClock().now();
    EXPECT_EQ(simphone::RunControlLine(p.phone, "ring +391234567 2"), "ok");
    const std::string ring = "\r\n+CRING: VOICE\r\n\r\n+CLIP: \"+391234567\",145\r\n";
    EXPECT_EQ(p.wire->ReadUntil(ring), ring);
    EXPECT_EQ(p.wire->ReadUntil(ring), ring);
    EXPECT_GE(p.phone.GetClock().now() - start, simphone::Responder::kRingPeriodMs);
    EXPECT_TRUE(p.phone.WaitUntil(
        [](const simphone::Responder& r) { return r.Call() == simphone::CallState::Idle; },
        100000));
    EXPECT_EQ(p.wire->Command("ATS1?"), "\r\n002\r\n\r\nOK\r\n");
}

TEST(SimPhone, RingsAtTheCadenceItIsGiven) {
    PhoneOnSocketPair p;
    p.wire->Command("ATE0;+CRC=1");
    EXPECT_EQ(simphone::RunControlLine(p.phone, "callstate on"), "ok");
    uint64_t start = p.phone.GetClock().now();
    EXPECT_EQ(simphone::RunControlLine(p.phone, "ring 0123456 2 6"), "ok");
    const std::string ring = "\r\n+CRING: VOICE\r\n";
    EXPECT_EQ(p.wire->ReadUntil(ring), "\r\n*ECAV: 1,2,1,,,\"0123456\",129\r\n" + ring);
    EXPECT_EQ(p.wire->ReadUntil(ring), ring);
    EXPECT_GE(p.phone.GetClock().now() - start, 6000u);
    EXPECT_EQ(p.wire->ReadUntil("\r\n*ECAV: 1,0,1\r\n"), "\r\n*ECAV: 1,0,1\r\n")
        << "the caller gives up one period after the last ring";
    EXPECT_GE(p.phone.GetClock().now() - start, 12000u);
    p.wire->Send("ATA\r");
    EXPECT_EQ(p.wire->ReadUntil("\r\nNO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
}

TEST(SimPhone, DropBreaksTheLinkAndTheNextLinkIsServed) {
    PhoneOnSocketPair p;
    p.wire->Command("ATE0");
    EXPECT_TRUE(p.phone.WaitForCommand("ATE0", 1000));
    EXPECT_EQ(simphone::RunControlLine(p.phone, "drop"), "ok");
    EXPECT_TRUE(p.wire->Closed());
    EXPECT_EQ(p.phone.Links(), 1);

    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    p.phone.Attach(fds[1]);
    Wire second(fds[0]);
    EXPECT_EQ(second.Command("AT"), "\r\nOK\r\n") << "the phone keeps its settings";
    EXPECT_EQ(p.phone.Log().size(), 2u);
}
