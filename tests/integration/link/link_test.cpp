// The real transport, driver and engine against the simulated phone, in
// process, over TCP on loopback and over a pseudo-terminal (the serial path),
// on the sped-up clock. Assertions are on the events the registry delivered
// and on the commands the phone received.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>

#include <simphone/Phone.h>
#include <simphone/PtyServer.h>
#include <simphone/TcpServer.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link_system.h"

namespace {

using Trace = std::vector<std::string>;

enum class Way { Sim, Tcp, Pty };

const std::vector<std::string> kInitialisation = {
    "ATZ", "ATE0", "AT+CNMI=2,1,2,0,0", "AT+CNMI=2,1,2,1,0", "AT+CRC=1", "AT+CREG=2", "AT+CLIP=1",
};
const std::vector<std::string> kPoll = {"AT+CSQ", "AT+CBC", "AT+COPS?", "AT+GMM"};

// The phone at the other end of the link, reached the way the test asks.
class FarPhone {
public:
    explicit FarPhone(Way way) : m_way(way) {
        if (way == Way::Sim) {
            m_phone = &platform::test::SimulatedPhone("nokia");
            m_phone->Hangup();
            m_phone->SetSilent(false);
            m_phone->SetReplyDelay(0);
        } else {
            m_own = std::make_unique<simphone::Phone>(platform::test::PlatformClock());
            m_phone = m_own.get();
        }
        m_phone->SetSignal(20);
        m_phone->SetBattery(0, 77);
        m_phone->SetOperator("Vantor Net");
        m_phone->SetModel("Nokia 6310i");
        Appear();
        m_phone->ClearLog();
    }
    ~FarPhone() {
        platform::test::ResetPhones();
        m_pty.reset();
        m_tcp.reset();
    }

    simphone::Phone& operator*() { return *m_phone; }
    simphone::Phone* operator->() { return m_phone; }
    Way How() const { return m_way; }

    // The phone comes into range (again): a pseudo-terminal gets a new path.
    void Appear() {
        std::string error;
        switch (m_way) {
        case Way::Sim:
            Configure("nokia=sim");
            break;
        case Way::Tcp:
            m_tcp = std::make_unique<simphone::TcpServer>(*m_phone);
            ASSERT_TRUE(m_tcp->Listen("127.0.0.1", 0, &error)) << error;
            Configure("nokia=tcp:127.0.0.1:" + std::to_string(m_tcp->Port()));
            break;
        case Way::Pty:
            m_pty = std::make_unique<simphone::PtyServer>(*m_phone);
            ASSERT_TRUE(m_pty->Open(&error)) << error;
            Configure("nokia=serial:" + m_pty->Path());
            break;
        }
    }
    // The serial device goes away, as an unplugged cable adapter does.
    void Vanish() { m_pty.reset(); }

private:
    void Configure(const std::string& phones) {
        std::string error;
        ASSERT_TRUE(platform::test::SetPhones(phones, &error)) << error;
    }

    Way m_way;
    simphone::Phone* m_phone = nullptr;
    std::unique_ptr<simphone::Phone> m_own;
    std::unique_ptr<simphone::TcpServer> m_tcp;
    std::unique_ptr<simphone::PtyServer> m_pty;
};

class LinkTest : public testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        platform::test::SetTimeScale(25);
        system.recorder.Clear();
        phone = std::make_unique<FarPhone>(GetParam());
    }
    void TearDown() override {
        system.Stop();
        if (HasFailure() || getenv("VANTOR_LINK_TRACE"))
            for (const std::string& event : CycleTrace(system.recorder.Events()))
                std::printf("  event %s\n", event.c_str());
        phone.reset();
        platform::test::SetTimeScale(1);
    }

    std::vector<RecordedEvent> Events() const { return system.recorder.Events(); }
    Trace Now() const { return CycleTrace(Events()); }
    bool WaitFor(long code, size_t count = 1) { return system.recorder.WaitFor(code, count); }
    size_t Count(const std::string& event) const {
        Trace trace = Now();
        return size_t(std::count(trace.begin(), trace.end(), event));
    }
    std::vector<std::string> Log() { return (*phone)->Log(); }

    LinkSystem& system = LinkSystem::Get();
    BoxDismisser boxes;
    std::unique_ptr<FarPhone> phone;
};

size_t IndexOf(const Trace& trace, const std::string& event, size_t from = 0) {
    auto found = std::find(trace.begin() + long(std::min(from, trace.size())), trace.end(), event);
    return size_t(found - trace.begin());
}

TEST_P(LinkTest, ConnectsInitialisesAndPollsInOrder) {
    system.Start();
    ASSERT_TRUE(WaitFor(17, 3));
    system.Stop();
    Trace trace = Now();
    Trace head(trace.begin(), trace.begin() + std::min<size_t>(trace.size(), 16));
    EXPECT_EQ(head,
              (Trace{"3", "0", "2", "5", "6:nokia", "15:nokia", "17:nokia", "7:100", "8:0", "9:77",
                     "14:Vantor Net", "17:nokia", "7:100", "8:0", "9:77", "14:Vantor Net"}));
    EXPECT_EQ(Count("12345:Nokia 6310i"), 0u) << "a model reply within its second is not reported";

    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), kInitialisation.size() + kPoll.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 7), kInitialisation);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 7, log.begin() + 11), kPoll);

    std::vector<RecordedEvent> events = Events();
    std::vector<DWORD> polls;
    for (const RecordedEvent& event : events)
        if (event.code == 17)
            polls.push_back(event.tick);
    ASSERT_GE(polls.size(), 3u);
    for (size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], 5000u);
        EXPECT_LT(polls[i] - polls[i - 1], 7000u);
    }
}

TEST_P(LinkTest, LateModelReplyIsReported) {
    (*phone)->SetReplyDelay(1500);
    system.Start();
    ASSERT_TRUE(WaitFor(12345, 2));
    system.Stop();
    Trace trace = Now();
    size_t poll = IndexOf(trace, "17:nokia", IndexOf(trace, "15:nokia"));
    // The reply comes after the query's second, while the next pause runs.
    Trace cycle(trace.begin() + long(poll), trace.begin() + long(std::min(poll + 8, trace.size())));
    EXPECT_EQ(cycle, (Trace{"17:nokia", "7:100", "8:0", "9:77", "14:Vantor Net", "17:nokia",
                            "12345:Nokia 6310i", "7:100"}));
}

TEST_P(LinkTest, IncomingCallAnsweredThroughTheRegistry) {
    system.Start();
    ASSERT_TRUE(WaitFor(17));
    (*phone)->Ring("0612345678");
    ASSERT_TRUE(WaitFor(13, 3));
    size_t logged = Log().size();
    EXPECT_EQ(system.land.cmd(20, nullptr), 0);
    ASSERT_TRUE((*phone)->WaitForCommand("ATA", 60000, logged));
    ASSERT_TRUE(WaitFor(12, 2));
    EXPECT_EQ((*phone)->Call(), simphone::CallState::Active);
    Trace trace = Now();
    EXPECT_EQ(Count("12:VOICE"), 1u);
    size_t voice = IndexOf(trace, "12:VOICE");
    size_t end = IndexOf(trace, "12:X");
    ASSERT_LT(voice, end);
    size_t callers = Count("13:0612345678");
    EXPECT_GE(callers, 3u);
    EXPECT_EQ(IndexOf(trace, "13:0612345678", end), trace.size()) << "no ring after the answer";

    logged = Log().size();
    EXPECT_EQ(system.land.cmd(19, nullptr), 0);
    EXPECT_TRUE((*phone)->WaitForCommand("AT+CHUP", 60000, logged));
    EXPECT_EQ((*phone)->Call(), simphone::CallState::Idle);
}

// The polls go on while the phone rings; their replies must not make the
// ring watch lose count and end a call that still rings.
TEST_P(LinkTest, LongRingingIsOneCall) {
    system.Start();
    ASSERT_TRUE(WaitFor(17));
    (*phone)->Ring("0612345678");
    ASSERT_TRUE(WaitFor(13, 12)); // about 35 s of ringing, seven polls
    EXPECT_EQ(Count("12:VOICE"), 1u);
    EXPECT_EQ(Count("12:X"), 0u) << "the call was said to end while it still rang";
    size_t logged = Log().size();
    EXPECT_EQ(system.land.cmd(19, nullptr), 0);
    ASSERT_TRUE((*phone)->WaitForCommand("AT+CHUP", 60000, logged));
    ASSERT_TRUE(WaitFor(12, 2));
    Trace trace = Now();
    size_t end = IndexOf(trace, "12:X");
    ASSERT_LT(end, trace.size());
    EXPECT_EQ(IndexOf(trace, "13:0612345678", end), trace.size()) << "no ring after the end";
}

TEST_P(LinkTest, CallerWhoGivesUpEndsTheRinging) {
    system.Start();
    ASSERT_TRUE(WaitFor(17));
    (*phone)->Ring("+39021234567", 3);
    ASSERT_TRUE(WaitFor(12, 2));
    DWORD start = Events().front().tick;
    ASSERT_TRUE(WaitFor(17, 4)); // a poll after the end, for any late event to show
    Trace trace = Now();
    EXPECT_EQ(Count("12:VOICE"), 1u);
    EXPECT_EQ(Count("12:X"), 1u);
    EXPECT_EQ(Count("13:+39021234567"), 3u);
    EXPECT_LT(IndexOf(trace, "13:+39021234567"), IndexOf(trace, "12:X"));
    (void)start;
}

TEST_P(LinkTest, DroppedLinkDisconnectsAndReconnects) {
    system.Start();
    ASSERT_TRUE(WaitFor(17, 2));
    (*phone)->Drop();
    if (phone->How() == Way::Pty)
        phone->Appear(); // the terminal went with the link; the phone offers a new one
    ASSERT_TRUE(WaitFor(15, 2));
    ASSERT_TRUE(WaitFor(17, 4));
    system.Stop();
    std::vector<RecordedEvent> events = Events();
    Trace trace = CycleTrace(events);
    size_t down = IndexOf(trace, "16:nokia");
    ASSERT_LT(down, trace.size());
    Trace after(trace.begin() + long(down), trace.begin() + long(std::min(down + 6, trace.size())));
    EXPECT_EQ(after, (Trace{"16:nokia", "3", "2", "5", "6:nokia", "15:nokia"}));
    DWORD dropped = 0, searched = 0;
    for (const RecordedEvent& event : events) {
        if (event.code == 16)
            dropped = event.tick;
        if (event.code == 2 && dropped && !searched)
            searched = event.tick;
        if (searched)
            break;
    }
    EXPECT_GE(searched - dropped, 6000u) << "5 s, the transport's new socket, then 1 s";
    EXPECT_LT(searched - dropped, 8000u);
    std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "ATZ"), 2) << "initialised again";
}

TEST_P(LinkTest, StopStopsAtOnceAndNothingFollows) {
    system.Start();
    ASSERT_TRUE(WaitFor(17, 2));
    Sleep(1200); // inside the poll's pause
    DWORD start = GetTickCount();
    system.Stop();
    EXPECT_LT(GetTickCount() - start, 500u);
    size_t events = Events().size();
    size_t logged = Log().size();
    Sleep(15000);
    EXPECT_EQ(Events().size(), events);
    EXPECT_EQ(Log().size(), logged);
    EXPECT_EQ(Now().back(), "17:nokia") << "neither 16 nor 1";
}

TEST_P(LinkTest, BadInputNeitherBreaksNorStopsTheLink) {
    system.Start();
    ASSERT_TRUE(WaitFor(17));
    for (int i = 0; i < 50; ++i)
        (*phone)->SendGarbage();
    (*phone)->SendLongLine();
    (*phone)->SendGarbage();
    ASSERT_TRUE(WaitFor(17, 3));
    size_t signals = Count("7:100");
    ASSERT_TRUE(WaitFor(17, 4));
    EXPECT_GT(Count("7:100"), signals) << "replies are read again after the long line";
    std::vector<platform::test::MessageBoxInfo> seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, u"Errore GRAVISSIMO");

    // A phone that stops answering keeps the link: the cycle goes on, slower.
    (*phone)->SetSilent(true);
    size_t polls = Count("17:nokia");
    ASSERT_TRUE(WaitFor(17, polls + 2));
    EXPECT_EQ(Count("16:nokia"), 0u);
    (*phone)->SetSilent(false);
    signals = Count("7:100");
    ASSERT_TRUE(system.recorder.WaitUntil([&](const std::vector<RecordedEvent>& events) {
        Trace trace = CycleTrace(events);
        return size_t(std::count(trace.begin(), trace.end(), "7:100")) > signals;
    }));
}

INSTANTIATE_TEST_SUITE_P(Ways, LinkTest, testing::Values(Way::Sim, Way::Tcp, Way::Pty),
                         [](const testing::TestParamInfo<Way>& info) {
                             switch (info.param) {
                             case Way::Sim:
                                 return std::string("sim");
                             case Way::Tcp:
                                 return std::string("tcp");
                             case Way::Pty:
                                 return std::string("pty");
                             }
                             return std::string();
                         });

// The serial device disappears while connected and comes back later.
TEST(SerialLinkTest, DeviceThatDisappearsComesBack) {
    platform::test::SetTimeScale(25);
    LinkSystem& system = LinkSystem::Get();
    system.recorder.Clear();
    BoxDismisser boxes;
    {
        FarPhone phone(Way::Pty);
        system.Start();
        ASSERT_TRUE(system.recorder.WaitFor(17, 2));
        phone.Vanish();
        ASSERT_TRUE(system.recorder.WaitFor(16));
        ASSERT_TRUE(system.recorder.WaitFor(2, 4)); // searching, nobody in range
        size_t found = 0;
        for (const RecordedEvent& event : system.recorder.Events())
            found += event.code == 6;
        EXPECT_EQ(found, 1u) << "no phone in range while the device is gone";
        phone.Appear();
        ASSERT_TRUE(system.recorder.WaitFor(15, 2));
        ASSERT_TRUE(system.recorder.WaitFor(7, 2));
        system.Stop();
    }
    platform::test::SetTimeScale(1);
}

} // namespace
