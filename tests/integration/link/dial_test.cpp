// Calls placed through the registry: the engine's worker dials, the driver
// follows the call as the simulated phone tells it, on the sped-up clock.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>

#include <simphone/Phone.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link_system.h"

namespace {

using Trace = std::vector<std::string>;

class DialTest : public testing::Test {
protected:
    void SetUp() override {
        platform::test::SetTimeScale(25);
        phone.Hangup();
        phone.SetSilent(false);
        phone.SetReplyDelay(0);
        phone.SetCallListShown(true);
        phone.SetCallListSilent(false);
        phone.SetAnswerNoCarrier(false);
        phone.SetDialOutcome(simphone::DialOutcome::Answer);
        phone.SetDialReplyLate(false);
        std::string error;
        ASSERT_TRUE(platform::test::SetPhones("nokia=sim", &error)) << error;
        system.recorder.Clear();
        system.Start();
        ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_STILL_CONNECTED));
        phone.ClearLog();
        system.recorder.Clear();
    }
    void TearDown() override {
        system.Stop();
        if (HasFailure())
            for (const std::string& event : CycleTrace(system.recorder.Events()))
                std::printf("  event %s\n", event.c_str());
        phone.SetDialOutcome(simphone::DialOutcome::Answer);
        phone.SetCallListSilent(false);
        platform::test::ResetPhones();
        platform::test::SetTimeScale(1);
    }

    // The call placed as the listeners saw it.
    Trace Calls() const {
        Trace calls;
        for (const std::string& event : CycleTrace(system.recorder.Events()))
            if (event.rfind("26:", 0) == 0 || event.rfind("27:", 0) == 0 ||
                event.rfind("12:", 0) == 0 || event.rfind("13:", 0) == 0)
                calls.push_back(event);
        return calls;
    }
    bool WaitForWord(const std::string& word) {
        return system.recorder.WaitUntil([&](const std::vector<RecordedEvent>& events) {
            return std::any_of(events.begin(), events.end(), [&](const RecordedEvent& e) {
                return e.code == MOX_EVENT_OUTGOING_CALL && e.value == word;
            });
        });
    }
    bool WaitForOutgoing(size_t count) {
        return system.recorder.WaitFor(MOX_EVENT_OUTGOING_CALL, count);
    }
    size_t Dials() const {
        std::vector<std::string> log = phone.Log();
        return size_t(std::count_if(log.begin(), log.end(),
                                    [](const std::string& c) { return c.rfind("ATD", 0) == 0; }));
    }

    LinkSystem& system = LinkSystem::Get();
    BoxDismisser boxes;
    simphone::Phone& phone = platform::test::SimulatedPhone("nokia");
};

TEST_F(DialTest, ATelLinkIsDialledAndFollowedUntilTheOtherSideHangsUp) {
    phone.SetDialOutcome(simphone::DialOutcome::Answer, 6000); // alerting from 1 s to 6 s
    EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"tel:+39-347-1234567")), 1);
    ASSERT_TRUE(phone.WaitForCommand("ATD+393471234567;", 60000));
    ASSERT_TRUE(WaitForOutgoing(3));
    EXPECT_EQ(Calls(), (Trace{"27:+393471234567", "26:DIALLING", "26:ALERTING", "26:ACTIVE"}));
    phone.HangupRemote();
    ASSERT_TRUE(WaitForOutgoing(4));
    EXPECT_EQ(Calls().back(), "26:NO CARRIER");
    EXPECT_EQ(Dials(), 1u);
}

TEST_F(DialTest, EachEndingIsSaidInItsWord) {
    struct Case {
        simphone::DialOutcome outcome;
        const char* word;
    } cases[] = {
        {simphone::DialOutcome::Busy, "26:BUSY"},
        {simphone::DialOutcome::NoAnswer, "26:NO ANSWER"},
        {simphone::DialOutcome::NoDialtone, "26:NO DIALTONE"},
        {simphone::DialOutcome::Error, "26:ERROR"},
    };
    for (const Case& c : cases) {
        system.recorder.Clear();
        phone.SetDialOutcome(c.outcome, 3000);
        EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0612345678")), 1);
        ASSERT_TRUE(WaitForWord(c.word + 3)) << c.word;
        Trace calls = Calls();
        EXPECT_EQ(calls.front(), "27:0612345678");
        EXPECT_EQ(calls.back(), c.word);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& e) { return e.rfind("12:", 0) == 0; }),
                  0)
            << "a call placed is no call that rings";
    }
}

// Some phones answer the dial only once the other side took the call, and
// drop it at the first character they receive before that: nothing may be
// sent while the dial waits, however long the other side takes.
TEST_F(DialTest, APhoneThatRepliesLateSaysTheOutcomeAsTheDialsReply) {
    phone.SetDialReplyLate(true);
    struct Case {
        simphone::DialOutcome outcome;
        const char* word;
        uint64_t afterMs;
    };
    const Case cases[] = {
        {simphone::DialOutcome::Busy, "BUSY", 3000},
        {simphone::DialOutcome::NoAnswer, "NO ANSWER", 20000},
        {simphone::DialOutcome::Answer, "ACTIVE", 12000},
    };
    for (const Case& c : cases) {
        system.recorder.Clear();
        phone.SetDialOutcome(c.outcome, c.afterMs);
        EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0612345678")), 1);
        ASSERT_TRUE(WaitForWord(c.word)) << c.word;
        Trace calls = Calls();
        EXPECT_EQ(calls.front(), "27:0612345678");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "26:NO CARRIER"), 0) << c.word;
    }
    phone.HangupRemote();
    ASSERT_TRUE(WaitForWord("NO CARRIER"));
}

// Each unanswered list would hold every other command up for its time-out.
TEST_F(DialTest, APhoneSilentToItsFirstListIsNotAskedAgain) {
    phone.SetCallListSilent(true);
    phone.SetDialOutcome(simphone::DialOutcome::Answer, 2000);
    EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0612345678")), 1);
    ASSERT_TRUE(phone.WaitForCommand("AT+CLCC", 60000));
    Sleep(30000);
    phone.HangupRemote();
    ASSERT_TRUE(WaitForWord("NO CARRIER"));
    std::vector<std::string> log = phone.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "AT+CLCC"), 1);
}

TEST_F(DialTest, HangingUpEndsTheCallAtOnce) {
    phone.SetDialOutcome(simphone::DialOutcome::Answer, 1000);
    EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0612345678")), 1);
    ASSERT_TRUE(WaitForWord("ACTIVE"));
    size_t logged = phone.Log().size();
    EXPECT_EQ(system.land.cmd(MOX_CMD_HANGUP, nullptr), 0);
    ASSERT_TRUE(phone.WaitForCommand("AT+CHUP", 60000, logged));
    ASSERT_TRUE(WaitForWord("ENDED"));
    EXPECT_EQ(Calls(), (Trace{"27:0612345678", "26:DIALLING", "26:ACTIVE", "26:ENDED"}));
    // Said at the hang-up's OK, not a list of calls later.
    std::vector<std::string> log = phone.Log();
    EXPECT_EQ(std::count(log.begin() + long(logged), log.end(), "AT+CLCC"), 0);
    EXPECT_EQ(phone.Call(), simphone::CallState::Idle);
}

TEST_F(DialTest, HostileNumbersSendNothing) {
    for (const char16_t* hostile :
         {u"tel:0612;%0D%0AAT+CMGS", u"tel:0612;ext=%0D%0AATH", u"tel:0612%0DATH",
          u"0612;+CMGS=\"1\"", u"0612\rATH", u"+CMGS", u"tel:0612%3BATH", u"A", u""})
        EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(hostile)), 0);
    Sleep(3000);
    EXPECT_EQ(Dials(), 0u);
    for (const std::string& command : phone.Log())
        EXPECT_EQ(command.find("CMGS"), std::string::npos) << command;
}

TEST_F(DialTest, ASecondNumberWhileACallIsPlacedIsNotSent) {
    phone.SetDialOutcome(simphone::DialOutcome::Answer, 2000);
    EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0612345678")), 1);
    EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0699")), 1);
    ASSERT_TRUE(WaitForWord("ACTIVE"));
    EXPECT_EQ(Dials(), 1u);
    Trace calls = Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& e) { return e.rfind("27:", 0) == 0; }),
              1)
        << "the second number raised nothing";
    phone.HangupRemote();
    ASSERT_TRUE(WaitForWord("NO CARRIER"));
    EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0699")), 1);
    EXPECT_TRUE(phone.WaitForCommand("ATD0699;", 60000)) << "once it is over, the next one goes";
}

// Its hang-up would end the call that rang in too.
TEST_F(DialTest, NoNumberIsDialledWhileACallRingsInOrIsAnswered) {
    phone.Ring("+393471112222");
    ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_CALLER));
    for (bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "ringing");
        if (answered) {
            EXPECT_EQ(system.land.cmd(MOX_CMD_ANSWER, nullptr), 0);
            ASSERT_TRUE(system.recorder.WaitFor(MOX_EVENT_CALL_ANSWERED));
        }
        system.recorder.Clear();
        EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0612345678")), 1);
        ASSERT_TRUE(WaitForWord("ERROR"));
        EXPECT_EQ(Calls(), (Trace{"27:0612345678", "26:ERROR"}));
    }
    EXPECT_EQ(Dials(), 0u);
    phone.HangupRemote();
}

TEST_F(DialTest, NoPhoneConnectedIsSaid) {
    system.Stop();
    EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0612345678")), -1);
    EXPECT_EQ(system.land.cmd(MOX_CMD_DIAL, const_cast<char16_t*>(u"0612;")), 0);
    Sleep(2000);
    EXPECT_EQ(Dials(), 0u);
}

} // namespace
