// Calls placed on the simulated phone: ATD<number>; and how the other side
// takes them, on a hand-set clock.
#include <gtest/gtest.h>

#include <simphone/ControlLine.h>
#include <simphone/Phone.h>
#include <simphone/Responder.h>

#include <string>

using simphone::CallState;
using simphone::DialOutcome;
using simphone::Responder;

namespace {

std::string Say(Responder& phone, const std::string& command, uint64_t now = 0) {
    phone.Receive(command + "\r", now);
    return phone.TakeOutput(now);
}

Responder QuietPhone() {
    Responder phone;
    Say(phone, "ATE0");
    return phone;
}

const std::string kOk = "\r\nOK\r\n";

} // namespace

TEST(SimPhoneDial, AnsweredCallIsListedAsItGoesAndEndsAsTold) {
    Responder phone = QuietPhone();
    phone.SetDialOutcome(DialOutcome::Answer, 3000);
    EXPECT_EQ(Say(phone, "ATD+393471234567;", 0), kOk);
    EXPECT_EQ(phone.Dialled(), "+393471234567");
    EXPECT_EQ(phone.Call(), CallState::Dialling);
    EXPECT_EQ(Say(phone, "AT+CLCC", 500), "\r\n+CLCC: 1,0,2,0,0,\"+393471234567\",145\r\n" + kOk);
    EXPECT_EQ(Say(phone, "AT+CLCC", 1500), "\r\n+CLCC: 1,0,3,0,0,\"+393471234567\",145\r\n" + kOk);
    EXPECT_EQ(Say(phone, "AT+CLCC", 3000), "\r\n+CLCC: 1,0,0,0,0,\"+393471234567\",145\r\n" + kOk);
    EXPECT_EQ(phone.Call(), CallState::Active);
    phone.HangupRemote(5000);
    EXPECT_EQ(phone.TakeOutput(5000), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(Say(phone, "AT+CLCC", 5000), kOk);
}

TEST(SimPhoneDial, EachOutcomeIsSaidAsAPhoneSaysIt) {
    struct Case {
        DialOutcome outcome;
        const char* reply; // to ATD
        const char* later; // at the outcome's time
    } cases[] = {
        {DialOutcome::Busy, "\r\nOK\r\n", "\r\nBUSY\r\n"},
        {DialOutcome::NoAnswer, "\r\nOK\r\n", "\r\nNO ANSWER\r\n"},
        {DialOutcome::NoDialtone, "\r\nNO DIALTONE\r\n", ""},
        {DialOutcome::Error, "\r\nERROR\r\n", ""},
    };
    for (const Case& c : cases) {
        Responder phone = QuietPhone();
        phone.SetDialOutcome(c.outcome, 2000);
        EXPECT_EQ(Say(phone, "ATD0612345678;", 0), c.reply) << int(c.outcome);
        EXPECT_EQ(phone.TakeOutput(1999), "");
        EXPECT_EQ(phone.TakeOutput(2000), c.later) << int(c.outcome);
        EXPECT_EQ(phone.Call(), CallState::Idle);
    }
}

TEST(SimPhoneDial, APhoneThatRepliesLateSaysTheOutcomeAsTheDialsReply) {
    const std::pair<DialOutcome, std::string> cases[] = {
        {DialOutcome::Answer, kOk},
        {DialOutcome::Busy, "\r\nBUSY\r\n"},
        {DialOutcome::NoAnswer, "\r\nNO ANSWER\r\n"},
    };
    for (const auto& [outcome, reply] : cases) {
        Responder phone = QuietPhone();
        phone.SetDialReplyLate(true);
        phone.SetDialOutcome(outcome, 2000);
        EXPECT_EQ(Say(phone, "ATD0612;", 0), "");
        EXPECT_EQ(phone.TakeOutput(1999), "");
        EXPECT_EQ(phone.TakeOutput(2000), reply) << reply;
        EXPECT_EQ(phone.Call(),
                  outcome == DialOutcome::Answer ? CallState::Active : CallState::Idle);
        EXPECT_EQ(Say(phone, "AT+CSQ", 2100), "\r\n+CSQ: 18,99\r\n" + kOk);
    }
}

// As on a real phone, any character before the dial's reply gives up the
// call: NO CARRIER at once, and the character is lost.
TEST(SimPhoneDial, ACommandWhileALateDialReplyWaitsEndsTheCall) {
    for (DialOutcome outcome : {DialOutcome::Answer, DialOutcome::Busy}) {
        Responder phone = QuietPhone();
        phone.SetDialReplyLate(true);
        phone.SetDialOutcome(outcome, 2000);
        EXPECT_EQ(Say(phone, "ATD0612;", 0), "");
        EXPECT_EQ(Say(phone, "AT+CLCC", 500), "\r\nNO CARRIER\r\n");
        EXPECT_EQ(phone.Call(), CallState::Idle);
        EXPECT_EQ(phone.TakeOutput(5000), "") << "the dial's own reply never comes";
        EXPECT_EQ(Say(phone, "AT+CSQ", 5000), "\r\n+CSQ: 18,99\r\n" + kOk);
    }
}

TEST(SimPhoneDial, HangupEndsTheCallAndOnlyVoiceNumbersAreDialled) {
    Responder phone = QuietPhone();
    EXPECT_EQ(Say(phone, "ATD0612;", 0), kOk);
    EXPECT_EQ(Say(phone, "ATD0699;", 10), "\r\nERROR\r\n") << "one call at a time";
    EXPECT_EQ(Say(phone, "AT+CHUP", 100), kOk);
    EXPECT_EQ(phone.Call(), CallState::Idle);
    EXPECT_EQ(phone.TakeOutput(10000), "") << "a call hung up says nothing more";
    for (const char* bad :
         {"ATD0612", "ATD;", "ATD06A2;", "ATD+;", "ATD>1;", "ATD123456789012345678901;"})
        EXPECT_EQ(Say(phone, bad, 20000), "\r\nERROR\r\n") << bad;
    EXPECT_EQ(phone.Call(), CallState::Idle);
}

TEST(SimPhoneDial, ControlLineChoosesTheOutcome) {
    simphone::Phone phone;
    EXPECT_EQ(simphone::RunControlLine(phone, "dial busy 1500"), "ok");
    EXPECT_EQ(simphone::RunControlLine(phone, "dial nodialtone"), "ok");
    EXPECT_EQ(simphone::RunControlLine(phone, "dial-reply late"), "ok");
    EXPECT_EQ(simphone::RunControlLine(phone, "dial-reply soon").rfind("error: ", 0), 0u);
    EXPECT_EQ(simphone::RunControlLine(phone, "dial maybe").rfind("error: ", 0), 0u);
    EXPECT_EQ(simphone::RunControlLine(phone, "dial busy 0").rfind("error: ", 0), 0u);
}
