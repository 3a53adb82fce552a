// The simulated phone's dialogue, driven byte by byte on a hand-set clock.
#include <gtest/gtest.h>

#include <simphone/Responder.h>

#include <string>

using simphone::CallState;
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

} // namespace

TEST(SimPhoneResponder, AnswersCommandsAsANokiaPhone) {
    struct Case {
        const char* command;
        const char* reply;
    };
    const Case cases[] = {
        {"AT", "\r\nOK\r\n"},
        {"AT+CSQ", "\r\n+CSQ: 18,99\r\n\r\nOK\r\n"},
        {"AT+CBC", "\r\n+CBC: 0,80\r\n\r\nOK\r\n"},
        {"AT+COPS?", "\r\n+COPS: 0,0,\"I TIM\"\r\n\r\nOK\r\n"},
        {"AT+GMM", "\r\nNokia 6310i\r\n\r\nOK\r\n"},
        {"AT+GSN", "\r\n351234567890125\r\n\r\nOK\r\n"},
        {"ATS1?", "\r\n000\r\n\r\nOK\r\n"},
        {"AT+CREG?", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
        {"AT+CNMI=2,1,2,0,0", "\r\nOK\r\n"},
        {"AT+CNMI=2,1,2,1,0", "\r\nOK\r\n"},
        {"AT+CRC=1", "\r\nOK\r\n"},
        {"AT+CLIP=1", "\r\nOK\r\n"},
        {"AT+CR=1", "\r\nOK\r\n"},
        {"AT+CHUP", "\r\nOK\r\n"},
        {"ATA", "\r\nNO CARRIER\r\n"},
        {"at+csq", "\r\n+CSQ: 18,99\r\n\r\nOK\r\n"},
        {"AT +CSQ ", "\r\n+CSQ: 18,99\r\n\r\nOK\r\n"},
        {"AT+CSQ;+CBC", "\r\n+CSQ: 18,99\r\n\r\n+CBC: 0,80\r\n\r\nOK\r\n"},
        {"AT+CNMI=9", "\r\nERROR\r\n"},
        {"AT+CRC=2", "\r\nERROR\r\n"},
        {"AT+CMEE=1;+CRC=2", "\r\n+CME ERROR: 50\r\n"},
        {"AT+CMEE=2;+CSQ?", "\r\n+CME ERROR: operation not supported\r\n"},
        {"AT+FOO", "\r\nERROR\r\n"},
        {"ATX", "\r\nERROR\r\n"},
        {"AT+COPS!", "\r\nERROR\r\n"},
        {"ATS1=4", "\r\nERROR\r\n"},
        {"hello AT", "\r\nOK\r\n"},
    };
    for (const Case& c : cases) {
        Responder phone = QuietPhone();
        EXPECT_EQ(Say(phone, c.command), c.reply) << c.command;
    }
}

TEST(SimPhoneResponder, RegistrationReportsFollowTheCell) {
    Responder phone = QuietPhone();
    phone.MoveToCell("0001", "0002", 0);
    EXPECT_EQ(phone.TakeOutput(0), "") << "no reports before AT+CREG=2";
    Say(phone, "AT+CREG=2");
    EXPECT_EQ(Say(phone, "AT+CREG?"), "\r\n+CREG: 2,1,\"0001\",\"0002\"\r\n\r\nOK\r\n");
    phone.MoveToCell("00C3", "1A2B", 10);
    EXPECT_EQ(phone.TakeOutput(10), "\r\n+CREG: 1,\"00C3\",\"1A2B\"\r\n");
    Say(phone, "AT+CREG=1");
    phone.MoveToCell("00C4", "1A2C", 20);
    EXPECT_EQ(phone.TakeOutput(20), "");
}

TEST(SimPhoneResponder, EchoesUntilEchoIsTurnedOffAndAgainAfterReset) {
    Responder phone;
    EXPECT_EQ(Say(phone, "AT+CSQ"), "AT+CSQ\r\r\n+CSQ: 18,99\r\n\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "ATE0"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "AT"), "\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "ATZ"), "\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "AT"), "AT\r\r\nOK\r\n");
}

TEST(SimPhoneResponder, TakesCommandsInAnyChunksAndLogsThem) {
    Responder phone = QuietPhone();
    phone.Receive("A", 0);
    phone.Receive("T+C", 0);
    EXPECT_EQ(phone.TakeOutput(0), "");
    phone.Receive("SQ\r\n", 0);
    EXPECT_EQ(phone.TakeOutput(0), "\r\n+CSQ: 18,99\r\n\r\nOK\r\n");
    phone.Receive("noise\r\r", 0);
    EXPECT_EQ(phone.TakeOutput(0), "");
    EXPECT_EQ(phone.Log(), (std::vector<std::string>{"ATE0", "AT+CSQ"}));
    EXPECT_EQ(Say(phone, "AT" + std::string(Responder::kMaxCommandLine, 'X')), "\r\nERROR\r\n");
}

TEST(SimPhoneResponder, RingsInTheFormTheComputerAskedFor) {
    struct Case {
        const char* setup;
        const char* number;
        const char* rings;
    };
    const Case cases[] = {
        {"AT", "+391234567", "\r\nRING\r\n"},
        {"AT+CRC=1", "+391234567", "\r\n+CRING: VOICE\r\n"},
        {"AT+CRC=1;+CLIP=1", "+391234567",
         "\r\n+CRING: VOICE\r\n\r\n+CLIP: \"+391234567\",145\r\n"},
        {"AT+CLIP=1", "0612345", "\r\nRING\r\n\r\n+CLIP: \"0612345\",129\r\n"},
    };
    for (const Case& c : cases) {
        Responder phone = QuietPhone();
        Say(phone, c.setup);
        phone.Ring(c.number, 0, 100);
        EXPECT_EQ(phone.TakeOutput(100), c.rings) << c.setup;
        EXPECT_EQ(phone.TakeOutput(3099), "") << c.setup;
        EXPECT_EQ(phone.TakeOutput(3100), c.rings) << "second ring, " << c.setup;
    }
}

TEST(SimPhoneResponder, CountsRingsAndTheCallerGivesUpAfterTheLastOne) {
    Responder phone = QuietPhone();
    phone.Ring("+391234567", 3, 0);
    EXPECT_EQ(Say(phone, "ATS1?", 0), "\r\nRING\r\n\r\n001\r\n\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "ATS1?", 6000), "\r\nRING\r\n\r\nRING\r\n\r\n003\r\n\r\nOK\r\n");
    EXPECT_EQ(phone.Call(), CallState::Ringing);
    EXPECT_EQ(Say(phone, "ATS1?", 9000), "\r\n003\r\n\r\nOK\r\n");
    EXPECT_EQ(phone.Call(), CallState::Idle);
    EXPECT_EQ(phone.NextDeadline(), 6000 + Responder::kRingCounterResetMs);
    EXPECT_EQ(Say(phone, "ATS1?", 14000), "\r\n000\r\n\r\nOK\r\n");
}

TEST(SimPhoneResponder, RingsAtItsCadenceAndKeepsTheCountBetweenRings) {
    Responder phone = QuietPhone();
    phone.Ring("+391234567", 2, 0, 6000);
    EXPECT_EQ(Say(phone, "ATS1?", 5999), "\r\nRING\r\n\r\n001\r\n\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "ATS1?", 6000), "\r\nRING\r\n\r\n002\r\n\r\nOK\r\n");
    EXPECT_EQ(phone.Call(), CallState::Ringing);
    EXPECT_EQ(phone.NextDeadline(), 12000u) << "the caller gives up one period later";
    EXPECT_EQ(Say(phone, "ATA", 12000), "\r\nNO CARRIER\r\n") << "the caller has just gone";
    EXPECT_EQ(phone.Call(), CallState::Idle);
}

TEST(SimPhoneResponder, RingCounterWithoutValue) {
    Responder phone = QuietPhone();
    phone.SetRingCounterShown(false);
    phone.Ring("0612345", 0, 0);
    EXPECT_EQ(Say(phone, "ATS1?", 0), "\r\nRING\r\n\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "ATS0?", 0), "\r\n000\r\n\r\nOK\r\n");
}

TEST(SimPhoneResponder, CallStateReportsFollowTheCall) {
    Responder phone = QuietPhone();
    phone.SetCallStateReports(true);
    Say(phone, "AT+CRC=1");
    phone.Ring("0123456", 0, 0);
    EXPECT_EQ(phone.TakeOutput(0), "\r\n*ECAV: 1,2,1,,,\"0123456\",129\r\n\r\n+CRING: VOICE\r\n");
    EXPECT_EQ(Say(phone, "ATA", 1000), "\r\n*ECAV: 1,3,1\r\n\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "AT+CHUP", 2000), "\r\n*ECAV: 1,0,1\r\n\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "AT+CHUP", 3000), "\r\nOK\r\n") << "no call, no report";
}

TEST(SimPhoneResponder, AnsweringStopsTheRingingAndHangingUpEndsTheCall) {
    Responder phone = QuietPhone();
    phone.Ring("+391234567", 0, 0);
    phone.TakeOutput(0);
    EXPECT_EQ(Say(phone, "ATA", 1000), "\r\nOK\r\n");
    EXPECT_EQ(phone.Call(), CallState::Active);
    EXPECT_EQ(phone.TakeOutput(9000), "");
    EXPECT_EQ(Say(phone, "AT+CHUP", 9000), "\r\nOK\r\n");
    EXPECT_EQ(phone.Call(), CallState::Idle);

    phone.Ring("+391234567", 0, 10000);
    Say(phone, "ATA", 10000);
    phone.Hangup(11000);
    EXPECT_EQ(phone.TakeOutput(11000), "\r\nNO CARRIER\r\n");
}

TEST(SimPhoneResponder, SlowRepliesComeInOrderAfterTheirDelay) {
    Responder phone = QuietPhone();
    phone.SetReplyDelay(1500);
    phone.Receive("AT+CSQ\rAT\r", 0);
    EXPECT_EQ(phone.TakeOutput(1499), "");
    EXPECT_EQ(phone.NextDeadline(), 1500u);
    EXPECT_EQ(phone.TakeOutput(1500), "\r\n+CSQ: 18,99\r\n\r\nOK\r\n");
    EXPECT_EQ(phone.TakeOutput(2999), "");
    EXPECT_EQ(phone.TakeOutput(3000), "\r\nOK\r\n");
}

TEST(SimPhoneResponder, SilentPhoneLogsButSaysNothing) {
    Responder phone;
    phone.SetSilent(true);
    EXPECT_EQ(Say(phone, "AT+CSQ"), "");
    EXPECT_EQ(phone.Log(), std::vector<std::string>{"AT+CSQ"});
    phone.SetSilent(false);
    EXPECT_EQ(Say(phone, "AT"), "AT\r\r\nOK\r\n");
}

TEST(SimPhoneResponder, GarbageAndLongLines) {
    Responder phone = QuietPhone();
    phone.SendGarbage(0);
    std::string garbage = phone.TakeOutput(0);
    ASSERT_GT(garbage.size(), 4u);
    EXPECT_EQ(garbage.find('\0'), std::string::npos);
    EXPECT_EQ(garbage.substr(garbage.size() - 2), "\r\n");
    EXPECT_NE(garbage.find('\xff'), std::string::npos);

    phone.SendLongLine(0);
    std::string line = phone.TakeOutput(0);
    ASSERT_EQ(line.size(), 2 + Responder::kLongLineBytes + 2);
    EXPECT_EQ(line.find_first_of("\r\n", 2), 2 + Responder::kLongLineBytes);
}

// Calls as other phones report them: listed by AT+CLCC, picked up on the
// handset, ended with NO CARRIER by the caller or in reply to ATA and
// AT+CHUP, international numbers without their "+".
TEST(SimPhoneResponder, ListsItsCallsUntilTheyEnd) {
    Responder phone = QuietPhone();
    Say(phone, "AT+CRC=1;+CLIP=1");
    EXPECT_EQ(Say(phone, "AT+CLCC"), "\r\nOK\r\n");
    phone.Ring("+393471234567", 0, 0, 3000, true);
    EXPECT_EQ(phone.TakeOutput(0), "\r\n+CRING: VOICE\r\n\r\n+CLIP: \"393471234567\",145\r\n");
    EXPECT_EQ(Say(phone, "AT+CLCC"), "\r\n+CLCC: 1,1,4,0,0,\"393471234567\",145\r\n\r\nOK\r\n");
    phone.Pickup(10);
    EXPECT_EQ(phone.Call(), CallState::Active);
    EXPECT_EQ(Say(phone, "AT+CLCC", 10), "\r\n+CLCC: 1,1,0,0,0,\"393471234567\",145\r\n\r\nOK\r\n");
    EXPECT_EQ(phone.TakeOutput(5000), "") << "no rings once picked up";
    phone.HangupRemote(5000);
    EXPECT_EQ(phone.TakeOutput(5000), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(Say(phone, "AT+CLCC", 5000), "\r\nOK\r\n");
    phone.SetCallListShown(false);
    EXPECT_EQ(Say(phone, "AT+CLCC", 5000), "\r\nERROR\r\n");
}

TEST(SimPhoneResponder, CallEndsAsToldWithNoCarrier) {
    struct Case {
        const char* command; // after one ring; null: the caller hangs up
        bool noCarrierReplies;
        const char* output;
        CallState after;
    } cases[] = {
        {nullptr, false, "\r\nNO CARRIER\r\n", CallState::Idle},
        {"ATA", false, "\r\nOK\r\n", CallState::Active},
        {"ATA", true, "\r\nNO CARRIER\r\n", CallState::Idle},
        {"AT+CHUP", false, "\r\nOK\r\n", CallState::Idle},
        {"AT+CHUP", true, "\r\nNO CARRIER\r\n", CallState::Idle},
    };
    for (const Case& c : cases) {
        Responder phone = QuietPhone();
        phone.SetAnswerNoCarrier(c.noCarrierReplies);
        phone.Ring("0612345678", 0, 0);
        phone.TakeOutput(0);
        if (c.command) {
            EXPECT_EQ(Say(phone, c.command, 100), c.output) << c.command;
        } else {
            phone.HangupRemote(100);
            EXPECT_EQ(phone.TakeOutput(100), c.output);
        }
        EXPECT_EQ(phone.Call(), c.after) << (c.command ? c.command : "hangup-remote");
    }
}

TEST(SimPhoneResponder, AnswerDelayHoldsTheReplyToAta) {
    Responder phone = QuietPhone();
    phone.SetAnswerDelay(4000);
    phone.Ring("0612345678", 0, 0);
    phone.TakeOutput(0);
    phone.Receive("ATA\r", 100);
    EXPECT_EQ(phone.TakeOutput(4099), "");
    EXPECT_EQ(phone.TakeOutput(4100), "\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "AT+CSQ", 4100), "\r\n+CSQ: 18,99\r\n\r\nOK\r\n");
}

TEST(SimPhoneResponder, NamesItsOperatorOnlyAfterTheLongNameIsAsked) {
    Responder phone = QuietPhone();
    phone.SetOperatorNamedLate(true);
    EXPECT_EQ(Say(phone, "AT+COPS?"), "\r\n+COPS: 0\r\n\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "AT+COPS=3,0"), "\r\nOK\r\n");
    EXPECT_EQ(Say(phone, "AT+COPS?"), "\r\n+COPS: 0,0,\"I TIM\"\r\n\r\nOK\r\n");
    Say(phone, "ATZ");
    Say(phone, "ATE0");
    EXPECT_EQ(Say(phone, "AT+COPS?"), "\r\n+COPS: 0\r\n\r\nOK\r\n") << "ATZ forgets it";
}
