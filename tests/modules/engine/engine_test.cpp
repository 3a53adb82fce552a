// The engine's cycle and its failure paths, with the real Nokia driver as
// the phone and a scripted transport.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/kernel.h>
#include <platform/test/user.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "Mox_Engine_1.h"
#include "Mox_Land.h"
#include "event_recorder.h"
#include "nokia_probe.h"
#include "scripted_link.h"
#include "temp_dir.h"

namespace {

class EngineProbe : public Mox_Engine_1 {
public:
    using Mox_Engine_1::Mox_Engine_1;
    HANDLE Thread() const { return m_hThread; }
    DWORD ThreadId() const { return m_dwThreadId; }
};

std::string PhoneAnswers(const std::string& command) {
    if (command == "AT+CSQ\r")
        return "\r\n+CSQ: 18,99\r\n\r\nOK\r\n";
    if (command == "AT+CBC\r")
        return "\r\n+CBC: 0,80\r\n\r\nOK\r\n";
    if (command == "AT+COPS?\r")
        return "\r\n+COPS: 0,0,\"vodafone IT\"\r\n\r\nOK\r\n";
    if (command == "AT+GMM\r")
        return "\r\nNokia 6310i\r\n\r\nOK\r\n";
    return "\r\nOK\r\n";
}

// Notes when the engine's worker asked it to answer.
class AnswerTimingPhone : public NokiaProbe {
public:
    using NokiaProbe::NokiaProbe;
    long Answer() override {
        answeredAt = GetTickCount();
        return NokiaProbe::Answer();
    }
    std::atomic<DWORD> answeredAt{0};
};

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        platform::test::SetTimeScale(50);
        Mox_Engine::eDriver = nullptr;
        Mox_Engine::ePhone = nullptr;
        recorder.cmd(3, nullptr);
        engine.cmd(3, nullptr);
        link.SetAnswer(PhoneAnswers);
    }
    void TearDown() override {
        engine.cmd(2, nullptr);
        for (const platform::test::MessageBoxInfo& box : platform::test::MessageBoxes())
            platform::test::DismissMessageBox(box.id);
        Mox_Engine::eDriver = nullptr;
        Mox_Engine::ePhone = nullptr;
        platform::test::SetTimeScale(1);
    }

    void Wire() {
        EXPECT_EQ(engine.Setup(MOX_SETUP_TRANSPORT, &link), 1);
        EXPECT_EQ(engine.Setup(MOX_SETUP_PHONE, &phone), 1);
    }

    // Waits for the next box, checks and dismisses it.
    void ExpectBox(const std::u16string& text, const std::u16string& caption) {
        ASSERT_TRUE(platform::test::WaitForMessageBox(60000));
        std::vector<platform::test::MessageBoxInfo> boxes = platform::test::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(boxes[0].thread, engine.ThreadId());
        platform::test::DismissMessageBox(boxes[0].id);
    }

    static size_t IndexOf(const std::vector<RecordedEvent>& events, long code, size_t from = 0) {
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].code == code)
                return i;
        return events.size();
    }

    Mox_Land land;
    EventRecorder recorder{&land};
    EngineProbe engine{&land};
    NokiaProbe phone{&land};
    ScriptedLink link;
};

TEST_F(EngineTest, IdentityAndRegistration) {
    EXPECT_STREQ(engine.GetName(), "eEngine");
    EXPECT_STREQ(engine.GetVersion(), "4.0.1.6-0");
    EXPECT_EQ(engine.GetKind(), 0);
    EXPECT_EQ(land.FindObject("eEngine"), &engine);
    EXPECT_EQ(engine.cmd(3, nullptr), 1);
    EXPECT_EQ(engine.Thread(), nullptr);
    EXPECT_EQ(engine.ThreadId(), 0u);
}

TEST_F(EngineTest, WithoutDriverAndPhoneTwoBoxesThenTheThreadEnds) {
    ASSERT_EQ(engine.cmd(1, nullptr), 1);
    ExpectBox(u"Non Attivato", u"Driver");
    ExpectBox(u"Non Attivato", u"Phone");
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_ENGINE_STOPPED));
    EXPECT_EQ(recorder.Codes(), (std::vector<long>{0, 1}));
}

TEST_F(EngineTest, WithoutPhoneOneBox) {
    engine.Setup(MOX_SETUP_TRANSPORT, &link);
    ASSERT_EQ(engine.cmd(1, nullptr), 1);
    ExpectBox(u"Non Attivato", u"Phone");
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_ENGINE_STOPPED));
    EXPECT_EQ(recorder.Codes(), (std::vector<long>{0, 1}));
    EXPECT_EQ(link.discoveries, 0);
}

TEST_F(EngineTest, NoPhoneInRangeSearchesAboutEverySecond) {
    Wire();
    link.inRange = false;
    ASSERT_EQ(engine.cmd(1, nullptr), 1);
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_SEARCHING, 4));
    engine.cmd(2, nullptr);
    std::vector<RecordedEvent> events = recorder.Events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0].code, 0);
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(events[i].code, 2);
        EXPECT_GE(events[i].tick - events[i - 1].tick, 990u);
        EXPECT_LT(events[i].tick - events[i - 1].tick, 2500u);
    }
}

TEST_F(EngineTest, ConnectsPollsAndReportsEachCycle) {
    Wire();
    ASSERT_EQ(engine.cmd(1, nullptr), 1);
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_STILL_CONNECTED, 3));
    engine.cmd(2, nullptr);
    std::vector<std::string> trace = recorder.Trace();
    std::vector<std::string> head(trace.begin(), trace.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"0", "2", "15:Nokia 6310i", "17:Nokia 6310i"}));
    std::vector<std::string> cycle(trace.begin() + 4, trace.begin() + 9);
    EXPECT_EQ(cycle, (std::vector<std::string>{"7:90", "8:0", "9:80", "14:vodafone IT",
                                               "17:Nokia 6310i"}));
    // Answered at once, the model reply comes within its second: not reported.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "12345:Nokia 6310i"), 0);
    std::vector<RecordedEvent> events = recorder.Events();
    size_t first = IndexOf(events, MOX_EVENT_STILL_CONNECTED);
    size_t second = IndexOf(events, MOX_EVENT_STILL_CONNECTED, first + 1);
    // The pause, then four queries answered at once. A loaded machine may
    // add a few real milliseconds, each worth 50 here; a query that waited
    // out its 5 s time-out would give 10 s or more.
    EXPECT_GE(events[second].tick - events[first].tick, 5000u);
    EXPECT_LT(events[second].tick - events[first].tick, 10000u);
    std::vector<ScriptedLink::Sent> sent = link.SentCommands();
    std::vector<std::string> polled;
    for (const ScriptedLink::Sent& command : sent)
        if (command.tick > events[first].tick && command.tick <= events[second].tick)
            polled.push_back(command.text);
    EXPECT_EQ(polled, (std::vector<std::string>{"AT+CSQ\r", "AT+CBC\r", "AT+COPS?\r", "AT+GMM\r"}));
    EXPECT_EQ(phone.State(), 0) << "the stop disconnected the phone";
}

TEST_F(EngineTest, LinkThatDiesAtOnceDisconnectsAndSearchesAgainSixSecondsLater) {
    Wire();
    link.FailWritesFrom(9); // the eight initialisation commands go out, then nothing
    ASSERT_EQ(engine.cmd(1, nullptr), 1);
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_SEARCHING, 2));
    engine.cmd(2, nullptr);
    std::vector<RecordedEvent> events = recorder.Events();
    std::vector<long> codes = recorder.Codes();
    std::vector<long> head(codes.begin(), codes.begin() + 6);
    EXPECT_EQ(head, (std::vector<long>{0, 2, 15, 17, 16, 2}));
    EXPECT_EQ(events[4].value, "Nokia 6310i");
    DWORD pause = events[5].tick - events[4].tick;
    EXPECT_GE(pause, 6000u);
    EXPECT_LT(pause, 8000u);
    EXPECT_EQ(link.prepares, 1) << "a fresh transport for the next attempt";
}

TEST_F(EngineTest, PhoneThatRefusesInitialisationIsPolledAllTheSame) {
    Wire();
    link.openResult = 0;
    ASSERT_EQ(engine.cmd(1, nullptr), 1);
    ExpectBox(u"Errore connessione", u"Telefono");
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_STILL_CONNECTED));
    engine.cmd(2, nullptr);
    std::vector<long> codes = recorder.Codes();
    std::vector<long> head(codes.begin(), codes.begin() + 4);
    EXPECT_EQ(head, (std::vector<long>{0, 2, 15, 17}));
}

TEST_F(EngineTest, StopDuringThePollSleepStopsAtOnce) {
    Wire();
    ASSERT_EQ(engine.cmd(1, nullptr), 1);
    ASSERT_TRUE(recorder.WaitFor(MOX_EVENT_STILL_CONNECTED));
    Sleep(1000);
    size_t sent = link.SentTexts().size();
    DWORD start = GetTickCount();
    EXPECT_EQ(engine.cmd(2, nullptr), 1);
    // The sleep had 4 s left; a loaded machine may take a little of the clock.
    EXPECT_LT(GetTickCount() - start, 2500u);
    EXPECT_EQ(engine.Thread(), nullptr);
    EXPECT_EQ(engine.ThreadId(), 0u);
    EXPECT_EQ(link.stops, 1);
    EXPECT_EQ(link.closes, 1) << "the phone closed its transport";
    size_t events = recorder.Events().size();
    Sleep(20000);
    EXPECT_EQ(recorder.Events().size(), events) << "neither 16 nor 1, nor anything else";
    EXPECT_EQ(link.SentTexts().size(), sent);
    EXPECT_EQ(recorder.Codes().back(), 17);
}

// A phone whose disconnect takes a while, as when its ring watch is slow to
// stop: it says when the stop has reached it.
class SlowToStopPhone : public NokiaProbe {
public:
    using NokiaProbe::NokiaProbe;
    long cmd(long code, void* data) override {
        if (code == MOX_DEVICE_CLOSE && !stopReached.exchange(true)) {
            SetEvent(reached);
            Sleep(3000);
        }
        return NokiaProbe::cmd(code, data);
    }
    std::atomic<bool> stopReached{false};
    HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// The stop begins while the engine is between two queries: none follows,
// however long the phone takes to disconnect.
TEST_F(EngineTest, StopBetweenTwoQueriesSendsNothingMore) {
    SlowToStopPhone slow(&land);
    HANDLE signalSent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    link.SetAnswer([&](const std::string& command) {
        if (command == "AT+CSQ\r") {
            SetEvent(signalSent);
            WaitForSingleObject(slow.reached, 60000);
        }
        return PhoneAnswers(command);
    });
    engine.Setup(MOX_SETUP_TRANSPORT, &link);
    engine.Setup(MOX_SETUP_PHONE, &slow);
    ASSERT_EQ(engine.cmd(1, nullptr), 1);
    ASSERT_EQ(WaitForSingleObject(signalSent, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(engine.cmd(2, nullptr), 1);
    std::vector<std::string> sent = link.SentTexts();
    EXPECT_EQ(sent.back(), "AT+CSQ\r") << "nothing after the query under way";
    Sleep(12000);
    EXPECT_EQ(link.SentTexts().size(), sent.size());
    Mox_Engine::ePhone = nullptr;
    CloseHandle(signalSent);
    CloseHandle(slow.reached);
}

TEST_F(EngineTest, StopRightAfterStart) {
    Wire();
    link.inRange = false;
    EXPECT_EQ(engine.cmd(1, nullptr), 1);
    EXPECT_EQ(engine.cmd(2, nullptr), 1);
    EXPECT_EQ(engine.Thread(), nullptr);
    EXPECT_EQ(engine.ThreadId(), 0u);
    size_t events = recorder.Events().size();
    Sleep(5000);
    EXPECT_EQ(recorder.Events().size(), events);
}

TEST_F(EngineTest, AnswerAndHangUpGoToThePhone) {
    EXPECT_EQ(engine.cmd(MOX_CMD_ANSWER, nullptr), 0);
    EXPECT_EQ(engine.cmd(MOX_CMD_HANGUP, nullptr), 0);
    Wire();
    phone.SetCallback(&link);
    EXPECT_EQ(land.cmd(MOX_CMD_ANSWER, nullptr), 0);
    EXPECT_EQ(land.cmd(MOX_CMD_HANGUP, nullptr), 0);
    // A worker sends them, in the order asked.
    for (int i = 0; i < 100 && link.SentTexts().size() < 2; ++i)
        Sleep(100);
    EXPECT_EQ(link.SentTexts(), (std::vector<std::string>{"ATA\r", "AT+CHUP\r"}));
}

// The asking thread never waits for the phone: with no reply at all, each
// command costs the worker up to 10 s, and the asker nothing.
TEST_F(EngineTest, AnswerAndHangUpReturnAtOnceWhileThePhoneIsSilent) {
    Wire();
    link.SetAnswer(nullptr);
    phone.SetCallback(&link);
    ASSERT_EQ(phone.OpenReplyEvent(), 1);
    DWORD start = GetTickCount();
    EXPECT_EQ(land.cmd(MOX_CMD_ANSWER, nullptr), 0);
    EXPECT_EQ(land.cmd(MOX_CMD_HANGUP, nullptr), 0);
    EXPECT_LT(GetTickCount() - start, 100u);
    for (int i = 0; i < 300 && link.SentTexts().size() < 2; ++i)
        Sleep(100);
    std::vector<ScriptedLink::Sent> sent = link.SentCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].text, "AT+CHUP\r");
    EXPECT_GE(sent[1].tick - sent[0].tick, 9900u) << "the hang-up waited for the answer's reply";
}

// Messages go out on a worker of their own: with one waiting for the network
// and more behind it, an answer is carried out at once, not after them and
// not dropped. The phone is busy with the message, so the answer is not
// written into that exchange.
TEST_F(EngineTest, AnAnswerDoesNotWaitBehindMessagesBeingSent) {
    TempDir data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    link.SetAnswer([](const std::string& command) -> std::string {
        if (command.rfind("AT+CMGS=", 0) == 0)
            return "\r\n> ";
        if (!command.empty() && command.back() == '\x1a')
            return ""; // the network never answers
        return PhoneAnswers(command);
    });
    AnswerTimingPhone busy{&land};
    EXPECT_EQ(engine.Setup(MOX_SETUP_TRANSPORT, &link), 1);
    EXPECT_EQ(engine.Setup(MOX_SETUP_PHONE, &busy), 1);
    busy.SetCallback(&link);
    link.SetCallback(&busy);
    ASSERT_EQ(busy.cmd(1, nullptr), 1);
    Mox_Sms::Outgoing message{u"+393471234567", u"ciao"};
    size_t queued = 0;
    for (int i = 0; i < 5; ++i)
        queued += land.cmd(MOX_CMD_SEND_SMS, &message) == 1;
    for (int i = 0; i < 100 && link.SentTexts().back().back() != '\x1a'; ++i)
        Sleep(100);
    DWORD asked = GetTickCount();
    EXPECT_EQ(land.cmd(MOX_CMD_ANSWER, nullptr), 0);
    for (int i = 0; i < 20 && busy.answeredAt == 0; ++i)
        Sleep(100);
    EXPECT_NE(busy.answeredAt.load(), 0u);
    EXPECT_LT(busy.answeredAt - asked, 1000u);
    for (int i = 0; i < 100 && busy.SkippedSends() == 0; ++i)
        Sleep(100);
    EXPECT_EQ(busy.SkippedSends(), 1);
    std::vector<std::string> sent = link.SentTexts();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ATA\r"), 0);
    // The link goes: the message waiting ends, those behind it fail at once.
    busy.cmd(2, nullptr);
    auto sendsDone = [&] {
        std::vector<RecordedEvent> events = recorder.Events();
        return size_t(std::count_if(events.begin(), events.end(), [](const RecordedEvent& event) {
            return event.code == MOX_EVENT_SMS_SENT;
        }));
    };
    for (int i = 0; i < 300 && sendsDone() < queued; ++i)
        Sleep(NokiaMessages::SendTimeout / 100);
    EXPECT_EQ(sendsDone(), queued);
    Mox_Engine::ePhone = nullptr;
    Sleep(100); // the last job returns from the phone
    unsetenv("XDG_DATA_HOME");
}

TEST_F(EngineTest, SetupPassesOtherCodesOn) {
    EXPECT_EQ(engine.Setup(3, nullptr), 1);
    EXPECT_EQ(engine.Setup(MOX_SETUP_TRANSPORT, &link), 1);
    EXPECT_EQ(Mox_Engine::eDriver.load(), &link);
    EXPECT_EQ(engine.Setup(MOX_SETUP_PHONE, &phone), 1);
    EXPECT_EQ(Mox_Engine::ePhone.load(), &phone);
}

} // namespace
