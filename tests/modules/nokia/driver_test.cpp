// The driver's connection states, its initialisation dialogue, the ring
// watch and disconnecting, against a transport that answers at once.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/kernel.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "event_recorder.h"
#include "nokia_probe.h"
#include "scripted_link.h"

namespace {

const std::vector<std::string> kInitialisation = {
    "ATZ\r",       "ATE0\r",           "AT+CNMI=2,1,2,0,0\r", "AT+CNMI=2,1,2,1,0\r",
    "AT+CRC=1\r",  "AT+CREG=2\r",      "AT+CLIP=1\r",         "AT+COPS=3,0\r",
    "AT+CMGF=0\r", "AT+CPMS=\"SM\"\r", "AT+CMGL=0\r",
};

class DriverTest : public testing::Test {
protected:
    void SetUp() override {
        platform::test::SetTimeScale(50);
        g_lLastRings = -1;
    }
    void TearDown() override {
        driver.cmd(2, nullptr);
        platform::test::SetTimeScale(1);
    }

    void Link() {
        driver.SetCallback(&link);
        link.SetCallback(&driver);
    }
    void Receive(const std::string& bytes) { driver.Write(bytes.data(), long(bytes.size())); }

    EventRecorder recorder;
    NokiaProbe driver{&recorder};
    ScriptedLink link;
};

TEST_F(DriverTest, IdentityAndCommandTable) {
    EXPECT_STREQ(driver.GetName(), "DriverNokia");
    EXPECT_STREQ(driver.GetVersion(), "4.0.6.4-0");
    EXPECT_EQ(driver.GetKind(), 6);
    struct Entry {
        long number;
        const char* text;
    } table[] = {{0, "ATZ\r"},
                 {1, "ATZ\r"},
                 {2, "ATE0\r"},
                 {8, "AT+CR=1\r"},
                 {9, "AT+COPS=3,0\r"},
                 {10, "AT+CSQ\r"},
                 {11, "AT+CBC\r"},
                 {12, "AT+COPS?\r"},
                 {13, "AT+GMM\r"},
                 {14, "AT+GSN\r"},
                 {15, "ATS1?\r"},
                 {16, "AT+CLCC\r"},
                 {20, "AT+CHUP\r"},
                 {21, ""},
                 {22, "ATA\r"},
                 {23, "ATA\r"},
                 {29, ""}};
    for (const Entry& entry : table)
        EXPECT_STREQ(driver.CommandText(entry.number), entry.text) << entry.number;
}

TEST_F(DriverTest, ConnectSendsTheInitialisationCommandsInOrder) {
    Link();
    EXPECT_EQ(driver.cmd(1, nullptr), 1);
    EXPECT_EQ(link.SentTexts(), kInitialisation);
    EXPECT_EQ(driver.State(), MoxP_Nokia::StateConnected);
    EXPECT_NE(driver.RingWatch(), nullptr);
    EXPECT_NE(driver.WakeEvent(), nullptr);
    EXPECT_NE(driver.ReplyEvent(), nullptr);
}

// Unanswered, each command waits for the previous reply and for its own: 5 s
// each, so the next one follows 10 s later.
TEST_F(DriverTest, UnansweredCommandsFollowEachOtherAfterTheirTimeOuts) {
    link.SetAnswer(nullptr);
    Link();
    DWORD start = GetTickCount();
    EXPECT_EQ(driver.cmd(1, nullptr), 1);
    std::vector<ScriptedLink::Sent> sent = link.SentCommands();
    ASSERT_EQ(sent.size(), kInitialisation.size());
    EXPECT_LT(sent[0].tick - start, 1000u);
    for (size_t i = 1; i < sent.size(); ++i) {
        DWORD gap = sent[i].tick - sent[i - 1].tick;
        EXPECT_GE(gap, 9900u) << i;
        EXPECT_LT(gap, 12500u) << i;
    }
}

TEST_F(DriverTest, RejectedCommandsStillCountAsDone) {
    link.SetAnswer([](const std::string&) { return std::string("\r\nERROR\r\n"); });
    Link();
    DWORD start = GetTickCount();
    EXPECT_EQ(driver.cmd(1, nullptr), 1);
    EXPECT_EQ(link.SentTexts(), kInitialisation);
    EXPECT_LT(GetTickCount() - start, 2000u);
}

TEST_F(DriverTest, ConnectFailures) {
    // No transport: state 1, nothing created.
    EXPECT_EQ(driver.cmd(1, nullptr), 0);
    EXPECT_EQ(driver.State(), 1);
    EXPECT_EQ(driver.ReplyEvent(), nullptr);
    EXPECT_EQ(driver.WakeEvent(), nullptr);
    EXPECT_EQ(driver.RingWatch(), nullptr);

    // The transport does not open: nothing is sent.
    Link();
    link.openResult = 0;
    EXPECT_EQ(driver.cmd(1, nullptr), 0);
    EXPECT_TRUE(link.SentTexts().empty());
    EXPECT_EQ(driver.RingWatch(), nullptr);

    // A command that cannot be written: the state tells the step.
    link.openResult = 1;
    link.FailWritesFrom(3);
    EXPECT_EQ(driver.cmd(1, nullptr), 0);
    EXPECT_EQ(driver.State(), 3);
    EXPECT_EQ(link.SentTexts().size(), 2u);
}

TEST_F(DriverTest, DisconnectReleasesEverythingAndCanBeRepeated) {
    Link();
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    link.closeResult = 1;
    EXPECT_EQ(driver.cmd(2, nullptr), 1);
    EXPECT_EQ(driver.State(), 0);
    EXPECT_EQ(driver.RingWatch(), nullptr);
    EXPECT_EQ(driver.RingWatchId(), 0u);
    EXPECT_EQ(driver.WakeEvent(), nullptr);
    EXPECT_EQ(driver.ReplyEvent(), nullptr);
    link.closeResult = 0;
    EXPECT_EQ(driver.cmd(2, nullptr), 0) << "the transport's Close result, again";
    EXPECT_EQ(link.closes, 2);

    driver.SetCallback(nullptr);
    EXPECT_EQ(driver.cmd(2, nullptr), 1) << "no transport";

    // The same object connects again.
    Link();
    EXPECT_EQ(driver.cmd(1, nullptr), 1);
    EXPECT_EQ(driver.State(), MoxP_Nokia::StateConnected);
}

// The link dropped in the middle of a line: the next link starts afresh.
TEST_F(DriverTest, ALineCutByADroppedLinkDoesNotSpoilTheNextLink) {
    Link();
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    Receive("\r\n+CSQ: 1");
    EXPECT_EQ(driver.cmd(2, nullptr), 1);
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    EXPECT_EQ(driver.RxLength(), 0);
    Receive("\r\n+CSQ: 5,0\r\n");
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"7:25"});
}

TEST_F(DriverTest, OperationsWithoutTransportSendNothing) {
    EXPECT_EQ(driver.GetSignal(), 0);
    EXPECT_EQ(driver.GetModel(), 0);
    EXPECT_EQ(driver.Answer(), 0);
    EXPECT_EQ(driver.Expected(), 0);
    Link();
    EXPECT_EQ(driver.GetSignal(), 7);
    EXPECT_EQ(driver.Answer(), 4);
    EXPECT_EQ(driver.Hangup(), 8);
}

// The model query waits 1 s only; its answer is awaited afterwards, so a
// reply within that second is not reported and a later one is.
TEST_F(DriverTest, ModelReplyIsReportedOnlyWhenItComesLate) {
    Link();
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    link.SetAnswer([](const std::string&) { return std::string("Nokia 6310i\r\n\r\nOK\r\n"); });
    EXPECT_EQ(driver.GetModel(), 7);
    EXPECT_EQ(driver.Expected(), MOX_PHONE_MODEL);
    EXPECT_TRUE(recorder.Codes().empty());

    link.SetAnswer(nullptr);
    DWORD start = GetTickCount();
    EXPECT_EQ(driver.GetModel(), 7);
    EXPECT_LT(GetTickCount() - start, 4000u); // far below the 5000 ms of the other queries
    Receive("Nokia 6310i\r\n\r\nOK\r\n");
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"12345:Nokia 6310i"});
}

// With debug output asked for, each ring, caller, answer and reject is one
// line that names the phone; without it, nothing is said.
TEST_F(DriverTest, DebugOutputSaysEachStepOfACallWithThePhonesName) {
    EXPECT_EQ(driver.Setup(MOX_PHONE_SETUP_NAME, const_cast<char*>("Nokia 6310i")), 1);
    auto call = [this] {
        testing::internal::CaptureStderr();
        Receive("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"393471234567\",145\r\n");
        driver.Answer();
        driver.Hangup();
        Receive("\r\nNO CARRIER\r\n");
        return testing::internal::GetCapturedStderr();
    };
    unsetenv("VANTOR_DEBUG");
    EXPECT_EQ(call(), "");
    setenv("VANTOR_DEBUG", "1", 1);
    driver.SetState(MoxP_Nokia::StateConnected);
    EXPECT_EQ(call(), "Nokia 6310i: ring VOICE\n"
                      "Nokia 6310i: caller +393471234567\n"
                      "Nokia 6310i: answer\n"
                      "Nokia 6310i: reject\n"
                      "Nokia 6310i: call over NO CARRIER\n");
    unsetenv("VANTOR_DEBUG");
}

// A call placed is said the same way: the dial, each state the phone's list
// shows, the hang-up and how the call ended.
TEST_F(DriverTest, DebugOutputSaysEachStepOfACallPlacedWithThePhonesName) {
    EXPECT_EQ(driver.Setup(MOX_PHONE_SETUP_NAME, const_cast<char*>("Nokia 6310i")), 1);
    std::atomic<int> lists{0};
    link.SetAnswer([&lists](const std::string& command) {
        if (command != "AT+CLCC\r")
            return std::string("\r\nOK\r\n");
        const char* state = ++lists == 1 ? "3" : "0"; // alerting, then active
        return std::string("\r\n+CLCC: 1,0,") + state + ",0,0,\"0612\",129\r\n\r\nOK\r\n";
    });
    Link();
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    setenv("VANTOR_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_GT(driver.Dial("0612"), 0);
    bool active = recorder.WaitUntil([](const std::vector<RecordedEvent>& events) {
        return std::any_of(events.begin(), events.end(), [](const RecordedEvent& e) {
            return e.code == MOX_EVENT_OUTGOING_CALL && e.value == "ACTIVE";
        });
    });
    driver.Hangup();
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("VANTOR_DEBUG");
    ASSERT_TRUE(active);
    EXPECT_EQ(said, "Nokia 6310i: dial 0612\n"
                    "Nokia 6310i: call placed ALERTING\n"
                    "Nokia 6310i: call placed ACTIVE\n"
                    "Nokia 6310i: hang up\n"
                    "Nokia 6310i: call placed ENDED, hung up\n");
}

// A phone that cannot list its calls: the ring watch goes by the rings.
std::string AnswerWithoutCallList(const std::string& command) {
    return command == "AT+CLCC\r" ? "\r\nERROR\r\n" : "\r\nOK\r\n";
}

class RingWatchTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        link.SetAnswer([this](const std::string& command) {
            if (command == "ATS1?\r")
                return Count() + "\r\n\r\nOK\r\n";
            return AnswerWithoutCallList(command);
        });
        Link();
        ASSERT_EQ(driver.cmd(1, nullptr), 1);
    }
    // The counter as the phone gives it: three digits.
    std::string Count() const {
        char text[8];
        std::snprintf(text, sizeof text, "%03ld", rings.load());
        return text;
    }
    void Ring() {
        ++rings;
        Receive("\r\n+CRING: VOICE\r\n\r\n+CLIP: \"0612345678\",129\r\n");
    }
    std::atomic<long> rings{0};
};

TEST_F(RingWatchTest, CallThatStopsRingingEndsWithX) {
    DWORD start = GetTickCount();
    for (int i = 0; i < 4; ++i) {
        Ring();
        Sleep(2500); // rings come faster than the checks
    }
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_CALL_STATE, 2));
    std::vector<RecordedEvent> events = recorder.Events();
    std::vector<std::string> calls;
    for (const RecordedEvent& event : events)
        if (event.code == MOX_EVENT_CALL_STATE || event.code == MOX_EVENT_CALLER)
            calls.push_back(std::to_string(event.code) + ":" + event.value);
    EXPECT_EQ(calls, (std::vector<std::string>{"12:VOICE", "13:0612345678", "13:0612345678",
                                               "13:0612345678", "13:0612345678", "12:X"}));
    std::vector<std::string> trace = recorder.Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "12345:004"), trace.end())
        << "the counts were read";
    const RecordedEvent& end = events.back();
    EXPECT_EQ(end.value, "X");
    EXPECT_NE(end.thread, GetCurrentThreadId());
    // The last ring came at about 7.5 s; the call ends at the first check
    // that finds no sign of ringing for longer than 8 s.
    EXPECT_GT(end.tick - start, 7500u + MoxP_Nokia::RingSilence);
    EXPECT_LT(end.tick - start, 7500u + MoxP_Nokia::RingSilence + 6000u);
    EXPECT_EQ(driver.State(), MoxP_Nokia::StateConnected);
    EXPECT_EQ(driver.Rings(), 0);
    EXPECT_EQ(g_lLastRings, -1);
    int queries = 0;
    for (const std::string& text : link.SentTexts())
        queries += text == "ATS1?\r";
    EXPECT_GE(queries, 2);
}

std::vector<std::string> CallEvents(const EventRecorder& recorder) {
    std::vector<std::string> calls;
    for (const RecordedEvent& event : recorder.Events())
        if (event.code == MOX_EVENT_CALL_STATE || event.code == MOX_EVENT_CALLER)
            calls.push_back(std::to_string(event.code) + ":" + event.value);
    return calls;
}

// Phones ring at their own pace, and some keep S1 at no value ("ATS1?" gives
// a bare "OK"): one call is one "VOICE" and one "X", after its last ring.
struct Cadence {
    DWORD period;
    bool counts;
};

class RingCadenceTest : public RingWatchTest, public testing::WithParamInterface<Cadence> {};

TEST_P(RingCadenceTest, OneCallIsOneVoiceAndOneXAfterTheLastRing) {
    const Cadence cadence = GetParam();
    if (!cadence.counts)
        link.SetAnswer(AnswerWithoutCallList);
    DWORD lastRing = 0;
    for (int i = 0; i < 4; ++i) {
        if (i)
            Sleep(cadence.period);
        lastRing = GetTickCount();
        Ring();
    }
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_CALL_STATE, 2));
    Sleep(MoxP_Nokia::RingSilence); // time for a second end to show
    EXPECT_EQ(CallEvents(recorder),
              (std::vector<std::string>{"12:VOICE", "13:0612345678", "13:0612345678",
                                        "13:0612345678", "13:0612345678", "12:X"}));
    DWORD end = recorder.Events().back().tick;
    for (const RecordedEvent& event : recorder.Events())
        if (event.code == MOX_EVENT_CALL_STATE && event.value == "X")
            end = event.tick;
    EXPECT_GT(end - lastRing, MoxP_Nokia::RingSilence);
    EXPECT_LT(end - lastRing, MoxP_Nokia::RingSilence + 6000u);
    EXPECT_EQ(driver.State(), MoxP_Nokia::StateConnected);
}

INSTANTIATE_TEST_SUITE_P(Paces, RingCadenceTest,
                         testing::Values(Cadence{2000, true}, Cadence{4000, true},
                                         Cadence{6000, true}, Cadence{2000, false},
                                         Cadence{4000, false}, Cadence{6000, false}),
                         [](const testing::TestParamInfo<Cadence>& info) {
                             return std::to_string(info.param.period / 1000) + "s_" +
                                    (info.param.counts ? "counting" : "no_count");
                         });

// A phone that sends the short ring result: its rings keep the call too.
TEST_F(RingWatchTest, ShortRingLinesKeepTheCallRinging) {
    Ring();
    for (int i = 0; i < 3; ++i) {
        Sleep(6000);
        Receive("\r\nRING\r\n");
    }
    DWORD lastRing = GetTickCount();
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_CALL_STATE, 2));
    EXPECT_EQ(CallEvents(recorder),
              (std::vector<std::string>{"12:VOICE", "13:0612345678", "12:X"}));
    EXPECT_GT(recorder.Events().back().tick - lastRing, MoxP_Nokia::RingSilence);
}

// The call rings in while the phone is being initialised: it is still one
// call, and its watch ends it.
TEST_F(RingWatchTest, ARingDuringInitialisationIsOneWatchedCall) {
    driver.cmd(2, nullptr);
    recorder.Clear();
    link.SetAnswer([this](const std::string& command) {
        if (command == "AT+CNMI=2,1,2,1,0\r") {
            ++rings;
            return std::string("\r\nOK\r\n\r\n+CRING: VOICE\r\n");
        }
        if (command == "ATS1?\r")
            return Count() + "\r\n\r\nOK\r\n";
        return AnswerWithoutCallList(command);
    });
    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    EXPECT_EQ(driver.State(), MoxP_Nokia::StateRinging);
    Ring();
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_CALL_STATE, 2));
    Sleep(MoxP_Nokia::RingSilence);
    EXPECT_EQ(CallEvents(recorder),
              (std::vector<std::string>{"12:VOICE", "13:0612345678", "12:X"}));
    EXPECT_EQ(driver.State(), MoxP_Nokia::StateConnected);
}

// A drop in the middle of a call ends the ringing with the link, and the
// next link counts its rings afresh.
TEST_F(RingWatchTest, ADropWhileRingingEndsTheCallAndTheCountsStartAfresh) {
    Ring();
    Ring();
    rings = 5;
    Sleep(9000); // a check has read the count 5
    ASSERT_EQ(g_lLastRings, 5);
    EXPECT_EQ(driver.cmd(2, nullptr), 1);
    EXPECT_EQ(CallEvents(recorder),
              (std::vector<std::string>{"12:VOICE", "13:0612345678", "13:0612345678", "12:X"}));
    EXPECT_EQ(recorder.Events().back().thread, GetCurrentThreadId()) << "raised by the drop";
    EXPECT_EQ(driver.cmd(2, nullptr), 1);
    EXPECT_EQ(CallEvents(recorder).size(), 4u) << "said once";

    ASSERT_EQ(driver.cmd(1, nullptr), 1);
    EXPECT_EQ(driver.Rings(), 0);
    EXPECT_EQ(g_lLastRings, -1);
}

TEST_F(RingWatchTest, ANewCallAfterTheFirstRaisesVoiceAgain) {
    Ring();
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_CALL_STATE, 2));
    Ring();
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_CALL_STATE, 4));
    std::vector<std::string> states;
    for (const RecordedEvent& event : recorder.Events())
        if (event.code == MOX_EVENT_CALL_STATE)
            states.push_back(event.value);
    EXPECT_EQ(states, (std::vector<std::string>{"VOICE", "X", "VOICE", "X"}));
}

TEST_F(RingWatchTest, DisconnectStopsTheWatchAtOnce) {
    Ring();
    Sleep(2500); // the watch is in its pause before the first check
    size_t sent = link.SentTexts().size();
    EXPECT_EQ(driver.cmd(2, nullptr), 1);
    Sleep(15000);
    EXPECT_EQ(link.SentTexts().size(), sent);
    EXPECT_EQ(recorder.Trace(), (std::vector<std::string>{"12:VOICE", "13:0612345678", "12:X"}));
}

// A phone that says nothing to AT+CLCC is asked once, and keeps the ring
// silence: an unanswered list would hold every command up for 5 s.
TEST_F(RingWatchTest, APhoneSilentToTheCallListIsAskedOnce) {
    link.SetAnswer([this](const std::string& command) {
        if (command == "AT+CLCC\r")
            return std::string();
        if (command == "ATS1?\r")
            return Count() + "\r\n\r\nOK\r\n";
        return std::string("\r\nOK\r\n");
    });
    Ring();
    Sleep(2500);
    Ring();
    DWORD lastRing = GetTickCount();
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_CALL_STATE, 2));
    EXPECT_EQ(CallEvents(recorder),
              (std::vector<std::string>{"12:VOICE", "13:0612345678", "13:0612345678", "12:X"}));
    EXPECT_GT(recorder.Events().back().tick - lastRing, MoxP_Nokia::RingSilence);
    std::vector<std::string> sent = link.SentTexts();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "AT+CLCC\r"), 1);
}

TEST_F(RingWatchTest, RingCounterQueryThatCannotBeWrittenEndsTheWatch) {
    link.FailWritesFrom(long(link.SentTexts().size()) + 1);
    Ring();
    Sleep(8000);
    EXPECT_EQ(driver.State(), MoxP_Nokia::StateRinging);
    EXPECT_EQ(recorder.Trace(), (std::vector<std::string>{"12:VOICE", "13:0612345678"}));
}

} // namespace
