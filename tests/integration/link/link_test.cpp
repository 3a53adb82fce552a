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

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link_system.h"
#include "temp_dir.h"

namespace {

// The event of a call answered, as the recorder writes it.
const std::string kAnswered = std::to_string(MOX_EVENT_CALL_ANSWERED);

using Trace = std::vector<std::string>;

enum class Way { Sim, Tcp, Pty };

const std::vector<std::string> kInitialisation = {
    "ATZ",       "ATE0",        "AT+CNMI=2,1,2,0,0", "AT+CNMI=2,1,2,1,0", "AT+CRC=1",  "AT+CREG=2",
    "AT+CLIP=1", "AT+COPS=3,0", "AT+CMGF=0",         "AT+CPMS=\"SM\"",    "AT+CMGL=0",
};
// The queries of one poll. The first three answers come out as events 7 (signal), 8 and 9
// (battery) and 14 (operator); the model's answer is reported only when it is late.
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
            m_phone->SetAnswerDelay(0);
            m_phone->SetCallListShown(true);
            m_phone->SetAnswerNoCarrier(false);
            m_phone->SetOperatorNamedLate(false);
            m_phone->SetRingCounterShown(true);
            m_phone->SetCallStateReports(false);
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
            // Through a link of the test's own: a terminal number given back
            // may be handed at once to another program on the machine.
            m_pty.reset();
            m_pty = std::make_unique<simphone::PtyServer>(*m_phone, m_dir.file("phone"));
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
    TempDir m_dir;
    // Points either at the platform's phone or at m_own, which stays empty for Way::Sim.
    simphone::Phone* m_phone = nullptr;
    // Declared before the two servers: members are destroyed in reverse order, so the phone
    // outlives whatever still serves it.
    std::unique_ptr<simphone::Phone> m_own;
    std::unique_ptr<simphone::TcpServer> m_tcp;
    std::unique_ptr<simphone::PtyServer> m_pty;
};

class LinkBase : public testing::Test {
protected:
    void Begin(Way way) {
        platform::test::SetTimeScale(25);
        system.recorder.Clear();
        phone = std::make_unique<FarPhone>(way);
    }
    void TearDown() override {
        system.Stop();
        if (HasFailure() || getenv("VANTOR_LINK_TRACE")) {
            for (const std::string& event : CycleTrace(system.recorder.Events()))
                std::printf("  event %s\n", event.c_str());
            for (const std::string& command : Log())
                std::printf("  phone %s\n", command.c_str());
        }
        phone.reset();
        platform::test::SetTimeScale(1);
    }

    std::vector<RecordedEvent> Events() const { return system.recorder.Events(); }
    Trace Now() const { return CycleTrace(Events()); }
    // The count is a total since the recorder was cleared, not a number of new events. To wait for
    // one more, a test takes the present count and adds 1.
    bool WaitFor(long code, size_t count = 1) { return system.recorder.WaitFor(code, count); }
    // Matches the whole text of an event, so "12:X" and "12:VOICE" are counted apart.
    size_t Count(const std::string& event) const {
        Trace trace = Now();
        return size_t(std::count(trace.begin(), trace.end(), event));
    }
    std::vector<std::string> Log() { return (*phone)->Log(); }

    // The call as the listeners saw it: its state changes, its answer and
    // its callers.
    Trace CallTrace() const {
        Trace calls;
        for (const std::string& event : Now())
            if (event.rfind("12:", 0) == 0 || event.rfind("13:", 0) == 0 ||
                event.rfind("16:", 0) == 0 || event == kAnswered)
                calls.push_back(event);
        return calls;
    }
    // No query reply may be a call-state report.
    void ExpectNoReportAsReply() const {
        for (const std::string& event : Now())
            EXPECT_EQ(event.find("ECAV"), std::string::npos) << event;
    }

    LinkSystem& system = LinkSystem::Get();
    // Runs from the fixture's construction until after TearDown, so a box that appears during Stop
    // is dismissed too.
    BoxDismisser boxes;
    std::unique_ptr<FarPhone> phone;
};

class LinkTest : public LinkBase, public testing::WithParamInterface<Way> {
protected:
    void SetUp() override { Begin(GetParam()); }
};

// The result becomes part of a test's name, so it may hold only letters, digits and underscores.
std::string WayName(Way way) {
    switch (way) {
    case Way::Sim:
        return "sim";
    case Way::Tcp:
        return "tcp";
    case Way::Pty:
        return "pty";
    }
    return "";
}

// Names that begin with a dot are left out, which drops "." and "..". A folder that cannot be
// opened counts as 0.
size_t EntriesOf(const char* folder) {
    size_t count = 0;
    if (DIR* dir = opendir(folder)) {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}
// Linux keeps one entry here for each thread of the process.
size_t TaskCount() {
    return EntriesOf("/proc/self/task");
}
// The folder's own descriptor is counted too, the same each time.
size_t DescriptorCount() {
    return EntriesOf("/proc/self/fd");
}
// Threads end and descriptors close a moment after their link has gone.
bool Settles(const std::function<bool()>& done) {
    // Up to 200 checks with 250 ms between them, so 50 s on the platform's clock, and one last
    // check after the final sleep.
    for (int i = 0; i < 200; ++i) {
        if (done())
            return true;
        Sleep(250);
    }
    return done();
}

// Returns trace.size() when the event is not found, which is what the "nothing after" checks
// compare with. A start beyond the end is clamped, so the result of a failed search can be passed
// on as from.
size_t IndexOf(const Trace& trace, const std::string& event, size_t from = 0) {
    auto found = std::find(trace.begin() + long(std::min(from, trace.size())), trace.end(), event);
    return size_t(found - trace.begin());
}

TEST_P(LinkTest, ConnectsInitialisesAndPollsInOrder) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, 3));
    system.Stop();
    Trace trace = Now();
    Trace head(trace.begin(), trace.begin() + std::min<size_t>(trace.size(), 16));
    EXPECT_EQ(head,
              (Trace{"3", "0", "2", "5", "6:nokia", "15:nokia", "17:nokia", "7:100", "8:0", "9:77",
                     "14:Vantor Net", "17:nokia", "7:100", "8:0", "9:77", "14:Vantor Net"}));
    EXPECT_EQ(Count("12345:Nokia 6310i"), 0u) << "a model reply within its second is not reported";

    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), kInitialisation.size() + kPoll.size());
    const long init = long(kInitialisation.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + init), kInitialisation);
    EXPECT_EQ(std::vector<std::string>(log.begin() + init, log.begin() + init + 4), kPoll);

    std::vector<RecordedEvent> events = Events();
    std::vector<DWORD> polls;
    for (const RecordedEvent& event : events)
        if (event.code == MOX_EVENT_STILL_CONNECTED)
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
    // Two late replies are enough for the first of them and the events after it to be in the
    // trace.
    ASSERT_TRUE(WaitFor(MOX_EVENT_QUERY_REPLY, 2));
    system.Stop();
    Trace trace = Now();
    // The inner search finds the connection, so the slice begins at the first poll after it. The
    // other replies are 1.5 s late as well, yet they keep their usual places; only the model's
    // reply moves behind the next "17:nokia".
    size_t poll = IndexOf(trace, "17:nokia", IndexOf(trace, "15:nokia"));
    // The reply comes after the query's second, while the next pause runs.
    Trace cycle(trace.begin() + long(poll), trace.begin() + long(std::min(poll + 8, trace.size())));
    EXPECT_EQ(cycle, (Trace{"17:nokia", "7:100", "8:0", "9:77", "14:Vantor Net", "17:nokia",
                            "12345:Nokia 6310i", "7:100"}));
}

TEST_P(LinkTest, IncomingCallAnsweredThroughTheRegistry) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED));
    (*phone)->Ring("0612345678");
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALLER, 3));
    size_t logged = Log().size();
    EXPECT_EQ(system.land.cmd(MOX_CMD_ANSWER, nullptr), 0);
    ASSERT_TRUE((*phone)->WaitForCommand("ATA", 60000, logged));
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALL_ANSWERED));
    EXPECT_EQ((*phone)->Call(), simphone::CallState::Active);
    // The answered call lasts while the phone lists it, long after its rings.
    size_t polls = Count("17:nokia");
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, polls + 3));
    Trace trace = Now();
    EXPECT_EQ(Count("12:VOICE"), 1u);
    EXPECT_EQ(Count("12:X"), 0u);
    EXPECT_EQ(Count(kAnswered), 1u);
    size_t answered = IndexOf(trace, kAnswered);
    EXPECT_GE(Count("13:0612345678"), 3u);
    EXPECT_EQ(IndexOf(trace, "13:0612345678", answered), trace.size())
        << "no ring after the answer";

    logged = Log().size();
    EXPECT_EQ(system.land.cmd(MOX_CMD_HANGUP, nullptr), 0);
    EXPECT_TRUE((*phone)->WaitForCommand("AT+CHUP", 60000, logged));
    EXPECT_EQ((*phone)->Call(), simphone::CallState::Idle);
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALL_STATE, 2)) << "the call left the list";
    EXPECT_EQ(CallTrace().back(), "12:X");
}

// The polls go on while the phone rings; their replies must not make the
// ring watch lose count and end a call that still rings.
TEST_P(LinkTest, LongRingingIsOneCall) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED));
    (*phone)->Ring("0612345678");
    // At least twelve caller reports have to fit into one call, so each poll in between is a
    // chance to end it wrongly.
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALLER, 12)); // about 35 s of ringing, seven polls
    EXPECT_EQ(Count("12:VOICE"), 1u);
    EXPECT_EQ(Count("12:X"), 0u) << "the call was said to end while it still rang";
    size_t logged = Log().size();
    EXPECT_EQ(system.land.cmd(MOX_CMD_HANGUP, nullptr), 0);
    ASSERT_TRUE((*phone)->WaitForCommand("AT+CHUP", 60000, logged));
    // The second call state is the "X" that the hang-up brings, since the checks above found only
    // "VOICE" so far.
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALL_STATE, 2));
    Trace trace = Now();
    size_t end = IndexOf(trace, "12:X");
    ASSERT_LT(end, trace.size());
    EXPECT_EQ(IndexOf(trace, "13:0612345678", end), trace.size()) << "no ring after the end";
}

TEST_P(LinkTest, CallerWhoGivesUpEndsTheRinging) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED));
    (*phone)->Ring("+39021234567", 3);
    // Nobody answers or hangs up here: the caller stops after three rings, and the link has to
    // notice the silence by itself.
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALL_STATE, 2));
    DWORD start = Events().front().tick;
    ASSERT_TRUE(
        WaitFor(MOX_EVENT_STILL_CONNECTED, 4)); // a poll after the end, for any late event to show
    Trace trace = Now();
    EXPECT_EQ(Count("12:VOICE"), 1u);
    EXPECT_EQ(Count("12:X"), 1u);
    EXPECT_EQ(Count("13:+39021234567"), 3u);
    EXPECT_LT(IndexOf(trace, "13:+39021234567"), IndexOf(trace, "12:X"));
    (void)start;
}

TEST_P(LinkTest, DroppedLinkDisconnectsAndReconnects) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, 2));
    DWORD dropAt = GetTickCount();
    (*phone)->Drop();
    if (phone->How() == Way::Pty)
        phone->Appear(); // the terminal went with the link; the phone offers a new one
    ASSERT_TRUE(WaitFor(MOX_EVENT_CONNECTED, 2));
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, 4));
    system.Stop();
    std::vector<RecordedEvent> events = Events();
    Trace trace = CycleTrace(events);
    size_t down = IndexOf(trace, "16:nokia");
    ASSERT_LT(down, trace.size());
    Trace after(trace.begin() + long(down), trace.begin() + long(std::min(down + 6, trace.size())));
    EXPECT_EQ(after, (Trace{"16:nokia", "3", "2", "5", "6:nokia", "15:nokia"}));
    DWORD dropped = 0, searched = 0;
    for (const RecordedEvent& event : events) {
        if (event.code == MOX_EVENT_DISCONNECTED)
            dropped = event.tick;
        if (event.code == MOX_EVENT_SEARCHING && dropped && !searched)
            searched = event.tick;
        if (searched)
            break;
    }
    EXPECT_GE(searched - dropped, 6000u) << "5 s, the transport's new socket, then 1 s";
    EXPECT_LT(searched - dropped, 8000u);
    EXPECT_LT(dropped - dropAt, 5000u + 1500u) << "the first query after the drop fails at once";
    std::vector<std::string> log = Log();
    // Once at each connection; a reply late on a loaded machine may repeat it.
    EXPECT_GE(std::count(log.begin(), log.end(), "ATZ"), 2) << "initialised again";
}

TEST_P(LinkTest, StopStopsAtOnceAndNothingFollows) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, 2));
    Sleep(1200); // inside the poll's pause
    DWORD start = GetTickCount();
    system.Stop();
    // The pause lasts 5 s, so returning within 500 ms shows that Stop interrupts it and does not
    // wait for it to run out.
    EXPECT_LT(GetTickCount() - start, 500u);
    size_t events = Events().size();
    size_t logged = Log().size();
    // Long enough for about three more polls, so a worker that survived Stop would show up in the
    // events or in the phone's log.
    Sleep(15000);
    EXPECT_EQ(Events().size(), events);
    EXPECT_EQ(Log().size(), logged);
    EXPECT_EQ(Now().back(), "17:nokia") << "neither 16 nor 1";
}

TEST_P(LinkTest, BadInputNeitherBreaksNorStopsTheLink) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED));
    for (int i = 0; i < 50; ++i)
        (*phone)->SendGarbage();
    (*phone)->SendLongLine();
    (*phone)->SendGarbage();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, 3));
    // The fourth poll event follows the queries made after the third, so at least one more signal
    // reply must come between this count and the next.
    size_t signals = Count("7:100");
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, 4));
    EXPECT_GT(Count("7:100"), signals) << "replies are read again after the long line";
    std::vector<platform::test::MessageBoxInfo> seen = boxes.Seen();
    // One box for the single long line; the garbage lines before and after it raise none.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, u"Errore GRAVISSIMO");

    // A phone that stops answering keeps the link: the cycle goes on, slower.
    (*phone)->SetSilent(true);
    size_t polls = Count("17:nokia");
    // Two further polls without any reply show that missing answers are passed over and not
    // treated as a lost link.
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, polls + 2));
    EXPECT_EQ(Count("16:nokia"), 0u);
    (*phone)->SetSilent(false);
    signals = Count("7:100");
    // WaitFor counts a code whatever its value. Here the value matters too, because only a new
    // "7:100" proves that the phone's answers are being read again.
    ASSERT_TRUE(system.recorder.WaitUntil([&](const std::vector<RecordedEvent>& events) {
        Trace trace = CycleTrace(events);
        return size_t(std::count(trace.begin(), trace.end(), "7:100")) > signals;
    }));
}

TEST_P(LinkTest, AnswerAfterTheCallerLeftReturnsAtNoCarrier) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED));
    (*phone)->Ring("0612345678", 2);
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALLER, 2));
    // Waits for the phone itself to be idle, not for the link's "X". The link may still take the
    // call as ringing, which is the moment the answer has to cope with.
    ASSERT_TRUE((*phone)->WaitUntil(
        [](const simphone::Responder& r) { return r.Call() == simphone::CallState::Idle; }, 60000));
    size_t logged = Log().size();
    DWORD start = GetTickCount();
    EXPECT_EQ(system.land.cmd(MOX_CMD_ANSWER, nullptr), 0);
    EXPECT_LT(GetTickCount() - start, 1000u) << "the answer ends at NO CARRIER";
    EXPECT_TRUE((*phone)->WaitForCommand("ATA", 1000, logged));
    size_t polls = Count("17:nokia");
    // One more poll without a disconnect shows that the refused answer did not cost the link.
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, polls + 1));
    EXPECT_EQ(Count("16:nokia"), 0u);
}

// The link drops while the call rings: the ringing ends with the link.
TEST_P(LinkTest, DropDuringARingEndsTheCallBeforeTheDisconnect) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED));
    (*phone)->Ring("0612345678");
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALLER));
    (*phone)->Drop();
    ASSERT_TRUE(WaitFor(MOX_EVENT_DISCONNECTED));
    (*phone)->Hangup();
    // The drop follows the first caller report, so the list holds one ring, and the "X" must stand
    // before the "16". The phone was hung up first so that it does not ring on into a new
    // connection.
    EXPECT_EQ(CallTrace(), (Trace{"12:VOICE", "13:0612345678", "12:X", "16:nokia"}));
}

// The link drops just after a poll, while the call rings: the call's end and
// the disconnect follow at once, not at the next query after the pause.
TEST_P(LinkTest, ALinkLostDuringARingIsSeenAtOnce) {
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED));
    (*phone)->Ring("0612345678");
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALLER));
    size_t polls = Count("17:nokia");
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, polls + 1));
    DWORD droppedAt = GetTickCount();
    (*phone)->Drop();
    ASSERT_TRUE(WaitFor(MOX_EVENT_DISCONNECTED));
    DWORD ended = 0, disconnected = 0;
    for (const RecordedEvent& event : Events()) {
        if (event.code == MOX_EVENT_CALL_STATE && event.value == "X")
            ended = event.tick;
        if (event.code == MOX_EVENT_DISCONNECTED)
            disconnected = event.tick;
    }
    EXPECT_LT(ended - droppedAt, 1500u) << "the poll's pause is 5000 ms";
    EXPECT_LT(disconnected - droppedAt, 1500u);
    EXPECT_EQ(Count("19:nokia"), 1u) << "the transport said the link went";
    EXPECT_EQ(CallTrace().back(), "16:nokia");
    EXPECT_EQ(CallTrace()[CallTrace().size() - 2], "12:X");
}

// The phone already rings while the driver initialises it (each reply slow,
// so the rings fall between the initialisation's commands).
TEST_P(LinkTest, ARingDuringInitialisationIsOneCall) {
    (*phone)->SetReplyDelay(1000);
    (*phone)->Ring("0612345678");
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_CONNECTED));
    // The ringing has to carry on as the same call from the initialisation into the normal cycle,
    // so three reports are awaited after the connection.
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALLER, 3));
    (*phone)->Hangup();
    (*phone)->SetReplyDelay(0);
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALL_STATE, 2));
    size_t polls = Count("17:nokia");
    // Two more polls give a stray second "VOICE" or "X" the time to appear before the counts are
    // checked.
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, polls + 2));
    Trace calls = CallTrace();
    EXPECT_EQ(Count("12:VOICE"), 1u);
    EXPECT_EQ(Count("12:X"), 1u);
    EXPECT_EQ(calls.back(), "12:X");
}

// The generator names each case after its way, so a failure reads as sim, tcp or pty and not as a
// bare index.
INSTANTIATE_TEST_SUITE_P(Ways, LinkTest, testing::Values(Way::Sim, Way::Tcp, Way::Pty),
                         [](const testing::TestParamInfo<Way>& info) {
                             return WayName(info.param);
                         });

// Phones that cannot list their calls ring at their own pace, with S1
// counting or at no value, and may report each change of the call: one call
// is one "VOICE" and one "X", after its last ring.
struct CallCase {
    Way way;
    // Time between two rings; the test multiplies it by 1000 because Ring takes milliseconds.
    int periodSeconds;
    // Whether the phone shows its ring counter. Without it the link cannot rely on the count to
    // tell that the phone still rings.
    bool counts;
};

class CallCadenceTest : public LinkBase, public testing::WithParamInterface<CallCase> {
protected:
    void SetUp() override { Begin(GetParam().way); }
};

TEST_P(CallCadenceTest, OneVoiceAndOneXAfterTheLastRing) {
    const CallCase c = GetParam();
    (*phone)->SetRingCounterShown(c.counts);
    (*phone)->SetCallStateReports(true);
    (*phone)->SetCallListShown(false);
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED));
    (*phone)->Ring("0612345678", 3, uint64_t(c.periodSeconds) * 1000);
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALLER, 3));
    DWORD lastRing = Events().back().tick;
    for (const RecordedEvent& event : Events())
        if (event.code == MOX_EVENT_CALLER)
            lastRing = event.tick;
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALL_STATE, 2));
    size_t polls = Count("17:nokia");
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED, polls + 2)); // time for a second end to show
    EXPECT_EQ(CallTrace(),
              (Trace{"12:VOICE", "13:0612345678", "13:0612345678", "13:0612345678", "12:X"}));
    DWORD end = 0;
    for (const RecordedEvent& event : Events())
        if (event.code == MOX_EVENT_CALL_STATE && event.value == "X")
            end = event.tick;
    EXPECT_GT(end - lastRing, 8000u) << "the X comes after the last ring";
    ExpectNoReportAsReply();
}

// In process, three paces are run with and without the counter. The two real connections get one
// case each, at the slowest pace. Names read like "sim_2s_counting".
INSTANTIATE_TEST_SUITE_P(Paces, CallCadenceTest,
                         testing::Values(CallCase{Way::Sim, 2, true}, CallCase{Way::Sim, 4, true},
                                         CallCase{Way::Sim, 6, true}, CallCase{Way::Sim, 2, false},
                                         CallCase{Way::Sim, 4, false}, CallCase{Way::Sim, 6, false},
                                         CallCase{Way::Tcp, 6, false}, CallCase{Way::Pty, 6, true}),
                         [](const testing::TestParamInfo<CallCase>& info) {
                             return WayName(info.param.way) + "_" +
                                    std::to_string(info.param.periodSeconds) + "s_" +
                                    (info.param.counts ? "counting" : "no_count");
                         });

// Calls as phones report them: "NO CARRIER", a list of calls (AT+CLCC), a
// call picked up on the handset, a phone that cannot list its calls, a
// number without its "+", the link lost during a call. Each case acts on a
// call that rings every 6 s once its first caller line came; an answered
// call is then left for longer than the ring silence, which must not end it.
enum class Act { Answer, Reject, Pickup, RemoteHangup, QuietHangup, Drop };

// The ring silence after which a phone that cannot list its calls is taken
// to have stopped ringing.
constexpr DWORD kRingSilence = 8000;

// How the phone differs from the usual one.
enum class Manner { Usual, NoCarrierAnswers, NoCallList };

struct PhoneCallCase {
    const char* name;
    Manner manner;
    bool plusDropped;
    std::vector<Act> acts;
    Trace calls;           // the call's events, its callers left out
    DWORD endLow, endHigh; // the end ("X") after the last act, phone ms
};

using enum Act;
using enum Manner;
const Trace kEnded = {"12:VOICE", "12:X"};
const Trace kAnsweredThenEnded = {"12:VOICE", kAnswered, "12:X"};

// clang-format off
const PhoneCallCase kPhoneCalls[] = {
    {"NoCarrierWhileRinging", Usual, true, {RemoteHangup}, kEnded, 0, 1000},
    {"NoCarrierAfterAnswer", Usual, false, {Answer, RemoteHangup}, kAnsweredThenEnded, 0, 1000},
    {"PickedUpOnTheHandset", Usual, true, {Pickup, RemoteHangup}, kAnsweredThenEnded, 0, 1000},
    {"CallerLeavesTheList", Usual, false, {QuietHangup}, kEnded, 0, 6500},
    {"HungUpHereAfterAnswer", Usual, false, {Answer, Reject}, kAnsweredThenEnded, 0, 6500},
    {"AnswerGetsNoCarrier", NoCarrierAnswers, false, {Answer}, kEnded, 0, 1000},
    {"RejectGetsNoCarrier", NoCarrierAnswers, false, {Reject}, kEnded, 0, 1000},
    {"NoCallListKeepsRingSilence", NoCallList, true, {Answer}, kAnsweredThenEnded, 7000, 15000},
    // The engine's next query finds the link gone.
    {"LinkLostDuringACall", Usual, false, {Answer, Drop},
     {"12:VOICE", kAnswered, "12:X", "16:nokia"}, 0, 12000},
};
// clang-format on

class PhoneCallTest : public LinkBase, public testing::WithParamInterface<PhoneCallCase> {
protected:
    void SetUp() override { Begin(Way::Sim); }

    void Do(Act act) {
        switch (act) {
        case Act::Answer:
            system.land.cmd(MOX_CMD_ANSWER, nullptr);
            break;
        case Act::Reject:
            system.land.cmd(MOX_CMD_HANGUP, nullptr);
            break;
        case Act::Pickup:
            (*phone)->Pickup();
            break;
        case Act::RemoteHangup:
            (*phone)->HangupRemote();
            break;
        case Act::QuietHangup:
            (*phone)->Hangup();
            break;
        case Act::Drop:
            (*phone)->Drop();
            break;
        }
    }
    DWORD TickOf(const std::string& event) const {
        for (const RecordedEvent& e : Events())
            if (CycleTrace({e}).front() == event)
                return e.tick;
        return 0;
    }
};

TEST_P(PhoneCallTest, TheCallEndsWhenThePhoneSaysSo) {
    const PhoneCallCase& c = GetParam();
    (*phone)->SetAnswerNoCarrier(c.manner == NoCarrierAnswers);
    (*phone)->SetCallListShown(c.manner != NoCallList);
    system.Start();
    ASSERT_TRUE(WaitFor(MOX_EVENT_STILL_CONNECTED));
    const std::string number = "+393471234567";
    (*phone)->Ring(number, 0, 6000, c.plusDropped);
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALLER));
    DWORD lastAct = 0;
    for (Act act : c.acts) {
        lastAct = GetTickCount();
        Do(act);
        if ((act == Answer || act == Pickup) && c.calls[1] == kAnswered) {
            ASSERT_TRUE(WaitFor(MOX_EVENT_CALL_ANSWERED));
            Sleep(kRingSilence + 4000); // the answered call goes on
        }
    }
    ASSERT_TRUE(WaitFor(MOX_EVENT_CALL_STATE, 2));
    if (c.acts.back() == Drop) {
        ASSERT_TRUE(WaitFor(MOX_EVENT_DISCONNECTED));
    }
    (*phone)->Hangup();
    Trace calls;
    for (const std::string& event : CallTrace()) {
        if (event.rfind("13:", 0) == 0)
            EXPECT_EQ(event, "13:" + number) << "an international number keeps its +";
        else
            calls.push_back(event);
    }
    EXPECT_EQ(calls, c.calls);
    DWORD end = TickOf("12:X") - lastAct;
    EXPECT_GE(end, c.endLow);
    EXPECT_LT(end, c.endHigh);
}

INSTANTIATE_TEST_SUITE_P(Calls, PhoneCallTest, testing::ValuesIn(kPhoneCalls),
                         [](const testing::TestParamInfo<PhoneCallCase>& info) {
                             return std::string(info.param.name);
                         });

// A phone that names its operator only once asked for the long name.
TEST(OperatorNameTest, NamedAfterTheLongNameIsAsked) {
    platform::test::SetTimeScale(25);
    LinkSystem& system = LinkSystem::Get();
    system.recorder.Clear();
    BoxDismisser boxes;
    {
        FarPhone phone(Way::Sim);
        phone->SetOperatorNamedLate(true);
        system.Start();
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_OPERATOR));
        system.Stop();
        std::vector<std::string> log = phone->Log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "AT+COPS=3,0"), 1);
        EXPECT_LT(std::find(log.begin(), log.end(), "ATZ"),
                  std::find(log.begin(), log.end(), "AT+COPS=3,0"));
        Trace trace = CycleTrace(system.recorder.Events());
        auto named = std::find_if(trace.begin(), trace.end(),
                                  [](const std::string& e) { return e.rfind("14:", 0) == 0; });
        ASSERT_NE(named, trace.end());
        EXPECT_EQ(*named, "14:Vantor Net");
    }
    platform::test::SetTimeScale(1);
}

// A line far longer than the receive buffer, then the usual traffic and five
// drops, while nobody dismisses the warning: the link goes on, the warning
// shows once, and the threads and descriptors come back to what they were.
class OverlongLineTest : public testing::TestWithParam<Way> {
protected:
    // Sets up the same things as LinkBase but without its BoxDismisser, which would close the
    // warning this test needs to keep open.
    void SetUp() override {
        platform::test::SetTimeScale(25);
        system.recorder.Clear();
        phone = std::make_unique<FarPhone>(GetParam());
    }
    void TearDown() override {
        // A box still showing, for instance after a failed ASSERT, would otherwise be counted by
        // the next test.
        for (const platform::test::MessageBoxInfo& box : platform::test::MessageBoxes())
            platform::test::DismissMessageBox(box.id);
        system.Stop();
        phone.reset();
        platform::test::SetTimeScale(1);
    }
    // Counts signal events whatever their value. The total plus 1 is what WaitFor needs to wait
    // for the next one.
    size_t Signals() {
        size_t count = 0;
        for (const RecordedEvent& event : system.recorder.Events())
            count += event.code == MOX_EVENT_SIGNAL;
        return count;
    }

    LinkSystem& system = LinkSystem::Get();
    std::unique_ptr<FarPhone> phone;
};

TEST_P(OverlongLineTest, TheLinkGoesOnAndNothingLeaksAcrossDrops) {
    system.Start();
    ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_STILL_CONNECTED, 2));
    (*phone)->SendLongLine(5000);
    ASSERT_TRUE(platform::test::WaitForMessageBox(60000));
    ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_SIGNAL, Signals() + 1))
        << "the replies after the long line are read while the warning shows";
    // Counted while the warning shows, so its thread is part of the figure. The last check of the
    // test depends on that.
    const size_t threads = TaskCount(), descriptors = DescriptorCount();
    for (size_t drop = 1; drop <= 5; ++drop) {
        (*phone)->Drop();
        if (phone->How() == Way::Pty)
            phone->Appear(); // the terminal went with the link; the phone offers a new one
        // The first connection is in the total, so drop 1 waits for the second and drop 5 for the
        // sixth.
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_CONNECTED, drop + 1));
        // A connection alone is not enough: a new signal reply shows that the receiver works again
        // before the link is dropped once more.
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_SIGNAL, Signals() + 1));
    }
    // Each drop replaces the link's threads, and one left behind each time would add five by now.
    // Fewer than before is accepted.
    EXPECT_TRUE(Settles([&] { return TaskCount() <= threads; }))
        << TaskCount() << " threads, " << threads << " before";
    EXPECT_TRUE(Settles([&] { return DescriptorCount() <= descriptors; }))
        << DescriptorCount() << " descriptors, " << descriptors << " before";
    std::vector<platform::test::MessageBoxInfo> showing = platform::test::MessageBoxes();
    // Still the one warning from before the drops: reconnecting neither closed it nor raised
    // another.
    ASSERT_EQ(showing.size(), 1u);
    EXPECT_EQ(showing[0].caption, u"Errore GRAVISSIMO");
    platform::test::DismissMessageBox(showing[0].id);
    // Strictly fewer this time, because the earlier figure included the thread that held the
    // warning.
    EXPECT_TRUE(Settles([&] { return TaskCount() < threads; })) << "the warning's thread ends";
}

INSTANTIATE_TEST_SUITE_P(Ways, OverlongLineTest, testing::Values(Way::Sim, Way::Tcp, Way::Pty),
                         [](const testing::TestParamInfo<Way>& info) {
                             return WayName(info.param);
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
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_STILL_CONNECTED, 2));
        phone.Vanish();
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_DISCONNECTED));
        // Only what comes after the loss counts: on a loaded machine the first
        // connection may take a second search.
        size_t gone = system.recorder.Events().size();
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_SEARCHING, 4)); // searching, nobody in range
        std::vector<RecordedEvent> events = system.recorder.Events();
        size_t found = 0;
        for (size_t i = gone; i < events.size(); ++i)
            found += events[i].code == MOX_EVENT_PHONE_IN_RANGE;
        EXPECT_EQ(found, 0u) << "no phone in range while the device is gone";
        phone.Appear();
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_CONNECTED, 2));
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_SIGNAL, 2));
        system.Stop();
    }
    platform::test::SetTimeScale(1);
}

} // namespace
