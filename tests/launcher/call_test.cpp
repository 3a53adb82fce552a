// Calls placed from the command line and from links on the desktop: the
// built program, started as the desktop starts it for a tel: link, with the
// simulated phone on a TCP port of the loopback.
#include <gtest/gtest.h>
#include <signal.h>

#include <simphone/Phone.h>
#include <simphone/TcpServer.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "temp_dir.h"

namespace {

constexpr int kStartSeconds = 60;
constexpr uint64_t kPhoneWait = 60000;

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

// The state letter /proc gives a process ('T' once it is stopped).
char State(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

class CallTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
        environment = PrivatePlaces(dir.file("run"));
        std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
        std::filesystem::create_directories(dir.file("home"));
        environment["HOME"] = dir.file("home");
        environment["TMPDIR"] = dir.file("home");
    }
    std::vector<std::string> Vantor(const std::vector<std::string>& more) const {
        std::vector<std::string> arguments = {"--host=headless", "--time-scale=4",
                                              "--phone=nokia=tcp:127.0.0.1:" +
                                                  std::to_string(server.Port())};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
    size_t Dials() const {
        std::vector<std::string> log = phone.Log();
        return size_t(std::count_if(log.begin(), log.end(),
                                    [](const std::string& c) { return c.rfind("ATD", 0) == 0; }));
    }

    TempDir dir;
    simphone::Phone phone;
    simphone::TcpServer server{phone};
    std::map<std::string, std::string> environment;
};

TEST_F(CallTest, ALinkStartsVantorWhichConnectsAndDialsThenLaterStartsHandTheirNumbersOver) {
    // Each call is busy at once: the next start finds no call under way.
    phone.SetDialOutcome(simphone::DialOutcome::Busy, 1);
    Program first(Vantor({"tel:+39-347-1234567"}), dir.file("first.txt"), environment);
    ASSERT_TRUE(phone.WaitForCommand("ATD+393471234567;", kPhoneWait)) << first.Errors();

    Program second(Vantor({"--call", "0612 345-678"}), dir.file("second.txt"), environment);
    ASSERT_EQ(second.Wait(kStartSeconds), 0) << second.Errors();
    EXPECT_NE(Said(second.Errors()).find("Vantor already runs; it dials 0612345678"),
              std::string::npos)
        << second.Errors();
    EXPECT_TRUE(phone.WaitForCommand("ATD0612345678;", kPhoneWait)) << first.Errors();

    Program third(Vantor({"callto://%2B39%20347%201234567"}), dir.file("third.txt"), environment);
    ASSERT_EQ(third.Wait(kStartSeconds), 0) << third.Errors();
    EXPECT_TRUE(phone.WaitForCommand("ATD+393471234567;", kPhoneWait, 2));
    EXPECT_EQ(first.Wait(0), -1) << "the first runs on";
    EXPECT_EQ(Dials(), 3u);
    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Wait(kStartSeconds), 0) << first.Errors();
}

TEST_F(CallTest, AHostileLinkOrNumberIsRefusedAndSendsNothing) {
    Program first(Vantor({"--connect"}), dir.file("first.txt"), environment);
    ASSERT_TRUE(phone.WaitForCommand("AT+CSQ", kPhoneWait)) << first.Errors();
    const std::vector<std::string> hostile[] = {
        {"tel:0612%0DATH"},
        {"tel:0612%0D%0AAT+CMGS=1"},
        {"--call", "0612;+CMGS=\"1\""},
        {"--call=0612\rATH"},
        {"callto:0612,ATH"},
        {"--call", "+CMGS"},
        {"--call", "0612A"},
        {"tel:%3BATH"},
        {"--call", std::string(300, '1')},
    };
    int start = 0;
    for (const std::vector<std::string>& arguments : hostile) {
        Program refused(Vantor(arguments), dir.file("refused" + std::to_string(++start) + ".txt"),
                        environment);
        EXPECT_EQ(refused.Wait(kStartSeconds), 2) << refused.Errors();
        EXPECT_NE(Said(refused.Errors()).find("is not a number that can be dialled"),
                  std::string::npos)
            << refused.Errors();
        EXPECT_EQ(Said(refused.Errors()).find("already runs"), std::string::npos)
            << "nothing is handed over";
    }
    // Nothing reached the phone: a last good number is its first dial.
    Program good(Vantor({"--call=0612"}), dir.file("good.txt"), environment);
    EXPECT_EQ(good.Wait(kStartSeconds), 0) << good.Errors();
    ASSERT_TRUE(phone.WaitForCommand("ATD0612;", kPhoneWait));
    EXPECT_EQ(Dials(), 1u);
    for (const std::string& command : phone.Log())
        EXPECT_TRUE(command.find("CMGS") == std::string::npos && command != "ATH") << command;
    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Wait(kStartSeconds), 0) << first.Errors();
}

// A Vantor that does not answer may still come to and dial what it was
// sent: the start that asked neither runs as a second Vantor nor leaves the
// number behind.
TEST_F(CallTest, ARunningVantorThatDoesNotAnswerDialsNothingAndNoSecondStarts) {
    Program first(Vantor({"--connect"}), dir.file("first.txt"), environment);
    ASSERT_TRUE(phone.WaitForCommand("AT+CSQ", kPhoneWait)) << first.Errors();
    kill(first.Pid(), SIGSTOP);
    for (int tries = 0; tries < 500 && State(first.Pid()) != 'T'; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(State(first.Pid()), 'T');
    Program second(Vantor({"--call", "0612345678"}), dir.file("second.txt"), environment);
    EXPECT_EQ(second.Wait(kStartSeconds), 1) << second.Errors();
    EXPECT_EQ(Said(second.Errors()),
              "vantor: Vantor already runs but does not answer; nothing was dialled\n");
    EXPECT_EQ(server.Accepted(), 1) << "the second start made no link of its own";
    kill(first.Pid(), SIGCONT);
    // Once it runs again, a number handed over now is dialled, the one
    // given up on never.
    Program third(Vantor({"--call", "0699"}), dir.file("third.txt"), environment);
    ASSERT_EQ(third.Wait(kStartSeconds), 0) << third.Errors();
    ASSERT_TRUE(phone.WaitForCommand("ATD0699;", kPhoneWait)) << first.Errors();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(Dials(), 1u);
    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Wait(kStartSeconds), 0) << first.Errors();
}

TEST_F(CallTest, AnInvalidNumberWithNoVantorRunningEndsWithTwo) {
    Program refused(Vantor({"--call", "12;ATH"}), dir.file("refused.txt"), environment);
    EXPECT_EQ(refused.Wait(kStartSeconds), 2) << refused.Errors();
    EXPECT_EQ(Said(refused.Errors()),
              "vantor: --call: '12;ATH' is not a number that can be dialled: only digits, *, # "
              "and a leading +, at most 20 digits; nothing was dialled\n");
    EXPECT_EQ(server.Accepted(), 0) << "no link was made";
}

} // namespace
