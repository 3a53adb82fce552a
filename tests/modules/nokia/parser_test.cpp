// What the driver makes of the bytes it receives: each case is a stream of
// lines, fed in every chunking, and the events, words and expectation that
// it must leave.
#include <gtest/gtest.h>

#include <platform/kernel.h>

#include <string>
#include <vector>

#include "event_recorder.h"
#include "nokia_probe.h"

namespace {

// The event of a call answered, as the recorder writes it.
const std::string kAnswered = std::to_string(MOX_EVENT_CALL_ANSWERED);

// One input stream with the words it starts from and the results it must leave. The same line can
// mean different things: "Nokia 6310i" raises an event while 13 is expected and nothing while 0
// is.
struct ParseCase {
    const char* name;
    long expectedBefore; // the awaited plain-text reply before the bytes arrive
    long stateBefore;
    std::string bytes;
    // Each entry is the event code, a colon and its value, in the order raised: "7:90" is event 7
    // with 90. An empty list means that no event may be raised.
    std::vector<std::string> trace;
    long expectedAfter;
    long stateAfter;
};

std::vector<ParseCase> Cases() {
    using S = std::string;
    return {
        {"signal", 0, 7, "+CSQ: 18,99\r\n", {"7:90"}, 0, 7},
        {"signal_not_detectable", 0, 7, "+CSQ: 99,99\r\n", {"7:495"}, 0, 7},
        {"signal_field_cut_to_five", 0, 7, "+CSQ: 123456,0\r\n", {"7:6170"}, 0, 7},
        {"battery", 0, 7, "+CBC: 0,80\r\n", {"8:0", "9:80"}, 0, 7},
        {"battery_single_field", 0, 7, "+CBC: 1\r\n", {"8:1", "9:0"}, 0, 7},
        {"registration", 0, 7, "+CREG: 1,\"00C3\",\"1A2B\"\r\n", {"11:00C31A2B"}, 0, 7},
        {"registration_status_only", 0, 7, "+CREG: 1\r\n", {"11:"}, 0, 7},
        {"first_ring", 0, 7, "+CRING: VOICE\r\n", {"12:VOICE"}, 0, 15},
        {"later_ring", 0, 15, "+CRING: VOICE\r\n", {}, 0, 15},
        {"ring_and_caller",
         0,
         7,
         "\r\n+CRING: VOICE\r\n\r\n+CLIP: \"+390612345678\",145,,,,0\r\n",
         {"12:VOICE", "13:+390612345678"},
         0,
         15},
        {"caller", 0, 15, "+CLIP: \"5551234\",129\r\n", {"13:5551234"}, 0, 15},
        {"operator", 0, 7, "+COPS: 0,0,\"vodafone IT\"\r\n", {"14:vodafone IT"}, 0, 7},
        {"operator_mode_only", 0, 7, "+COPS: 0\r\n", {}, 0, 7},
        {"operator_mode_only_not_a_model", 13, 7, "+COPS: 0\r\n", {}, 13, 7},
        {"model", 13, 7, "Nokia 6310i\r\n\r\nOK\r\n", {"12345:Nokia 6310i"}, 0, 7},
        {"model_up_to_comma", 13, 7, "Nokia,6310i\r\n", {"12345:Nokia"}, 0, 7},
        {"ring_count", 15, 15, "003\r\n\r\nOK\r\n", {"12345:003"}, 0, 15},
        {"text_while_count_awaited", 15, 15, "Nokia 6310i\r\n", {"12345:Nokia 6310i"}, 0, 15},
        {"reply_not_awaited", 0, 7, "Nokia 6310i\r\n", {}, 0, 7},
        {"other_expectation_drops_line", 14, 7, "354000000000000\r\n", {}, 0, 7},
        {"short_ring_ignored", 0, 7, "RING\r\n", {}, 0, 7},
        {"short_ring_not_a_model", 13, 7, "RING\r\n", {}, 13, 7},
        {"echo_ignored", 13, 7, "AT+GMM\r\nNokia 6310i\r\n", {"12345:Nokia 6310i"}, 0, 7},
        // Unsolicited reports that no prefix claims are never the awaited reply.
        {"call_state_not_a_model", 13, 7, "*ECAV: 1,2,1,,,\"0123456\",129\r\n", {}, 13, 7},
        {"call_state_not_a_count", 15, 15, "*ECAV: 1,2,1,,,\"0123456\",129\r\n", {}, 15, 15},
        {"short_call_state", 13, 7, "*ECAV: 1\r\n", {}, 13, 7},
        {"other_report_not_a_count", 15, 15, "+CCWA: \"0123\",129\r\n", {}, 15, 15},
        {"model_in_report_form", 13, 7, "+GMM: Nokia 6310i\r\n", {"12345:Nokia 6310i"}, 0, 7},
        {"model_report_not_a_count", 15, 15, "+GMM: 6310i\r\n", {}, 15, 15},
        {"count_after_a_report", 15, 15, "*ECAV: 1,2,1\r\n004\r\n\r\nOK\r\n", {"12345:004"}, 0, 15},
        {"plus_sign_number_is_a_reply", 13, 7, "+39 phone\r\n", {"12345:+39 phone"}, 0, 7},
        {"ok_clears_expectation", 13, 7, "OK\r\n", {}, 0, 7},
        {"okay_is_final", 15, 7, "OKAY\r\n", {}, 0, 7},
        {"error_clears_expectation", 13, 7, "ERROR\r\n", {}, 0, 7},
        {"short_and_empty_lines", 13, 7, "\r\n\r\nA\r\n\n\nB\r\r\r", {}, 13, 7},
        {"nul_inside_a_line", 0, 7, S("+CS\0Q: 18,99\r\n", 14), {"7:90"}, 0, 7},
        {"garbage", 0, 7, "\xff\xfe\x01 ga+rb,age\x7f\r\n+CS\r\n", {}, 0, 7},
        {"poll_replies",
         0,
         7,
         "+CSQ: 10,0\r\n\r\nOK\r\n+CBC: 0,50\r\n\r\nOK\r\n+COPS: 0,0,\"TIM\"\r\n\r\nOK\r\n",
         {"7:50", "8:0", "9:50", "14:TIM"},
         0,
         7},
        {"lf_only_lines", 0, 7, "+CSQ: 4,0\n+CBC: 1,2\n", {"7:20", "8:1", "9:2"}, 0, 7},
        // "NO CARRIER" ends a call, ringing or answered, and only a call.
        {"no_carrier_while_ringing", 0, 15, "\r\nNO CARRIER\r\n", {"12:X"}, 0, 7},
        {"no_carrier_in_an_answered_call", 0, 16, "NO CARRIER\r\n", {"12:X"}, 0, 7},
        {"no_carrier_without_a_call", 0, 7, "NO CARRIER\r\n", {}, 0, 7},
        {"ring_in_an_answered_call", 0, 16, "+CRING: VOICE\r\n", {}, 0, 16},
        {"caller_without_plus",
         0,
         15,
         "+CLIP: \"393471234567\",145\r\n",
         {"13:+393471234567"},
         0,
         15},
        {"call_list_not_asked_for", 0, 15, "+CLCC: 1,1,0,0,0,\"123\",129\r\n", {}, 0, 15},
    };
}

// Every way a phone ends a command: each clears the expectation and the
// pending command and ends the wait in DeviceTX, whatever was awaited.
struct FinalCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    const char* line;
};

// The two +CME rows differ in what follows the colon, a number or free text, so the result must be
// recognised by its start. They begin with a plus sign like the unsolicited reports, yet they must
// end the command.
const FinalCase kFinalResults[] = {
    {"ok", "OK"},
    {"error", "ERROR"},
    {"no_carrier", "NO CARRIER"},
    {"busy", "BUSY"},
    {"no_answer", "NO ANSWER"},
    {"no_dialtone", "NO DIALTONE"},
    {"cme_error", "+CME ERROR: 10"},
    {"cme_error_text", "+CME ERROR: SIM not inserted"},
    {"cms_error", "+CMS ERROR: 500"},
};

class FinalResultTest : public testing::TestWithParam<FinalCase> {};

TEST_P(FinalResultTest, EndsTheCommandAndRaisesNothing) {
    // Repeats the line with nothing, a model and a ring count awaited, so that the result text
    // cannot pass for the awaited reply.
    for (long expected : {0L, long(MOX_PHONE_MODEL), long(MOX_PHONE_RINGS)}) {
        SCOPED_TRACE("awaiting " + std::to_string(expected));
        EventRecorder recorder;
        NokiaProbe driver(&recorder);
        ASSERT_EQ(driver.OpenReplyEvent(), 1);
        // The event must exist before it can be reset; after the reset, a signal seen below comes
        // from the Write.
        ResetEvent(driver.ReplyEvent());
        driver.SetCommandWord(MOX_PHONE_ANSWER);
        driver.SetExpected(expected);
        std::string bytes = std::string("\r\n") + GetParam().line + "\r\n";
        EXPECT_EQ(driver.Write(bytes.data(), long(bytes.size())), long(bytes.size()));
        // A timeout of 0 polls without waiting, so the event must be set by the time Write
        // returns.
        EXPECT_EQ(WaitForSingleObject(driver.ReplyEvent(), 0), WAIT_OBJECT_0);
        EXPECT_EQ(driver.CommandWord(), 0);
        EXPECT_EQ(driver.Expected(), 0);
        EXPECT_TRUE(recorder.Events().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, FinalResultTest, testing::ValuesIn(kFinalResults),
                         [](const testing::TestParamInfo<FinalCase>& info) {
                             return std::string(info.param.name);
                         });

// Lines that only look like final results leave the command pending.
TEST(FinalResultLookalikes, LeaveTheCommandPending) {
    // "NO CARRIE" lacks one letter of a final result, and "+CMEE: 1" shares four characters with
    // "+CME ERROR" and then differs. Matching on too short a prefix would end the command early.
    for (const char* line : {"NO", "BUS", "+CME", "NO CARRIE", "+CMEE: 1"}) {
        SCOPED_TRACE(line);
        EventRecorder recorder;
        NokiaProbe driver(&recorder);
        ASSERT_EQ(driver.OpenReplyEvent(), 1);
        ResetEvent(driver.ReplyEvent());
        driver.SetCommandWord(MOX_PHONE_ANSWER);
        std::string bytes = std::string(line) + "\r\n";
        driver.Write(bytes.data(), long(bytes.size()));
        EXPECT_EQ(WaitForSingleObject(driver.ReplyEvent(), 0), WAIT_TIMEOUT);
        EXPECT_EQ(driver.CommandWord(), MOX_PHONE_ANSWER);
    }
}

// The final result of the command last sent: an "OK" to the answer makes
// the ringing call an answered one, an "OK" to the hang-up ends the call at
// once; "NO CARRIER" to any ends the call.
TEST(CallResults, TheAnswersFinalResultSaysWhatBecameOfTheCall) {
    struct Case {
        long command;
        long stateBefore;
        const char* line;
        std::vector<std::string> trace;
        long stateAfter;
    } cases[] = {
        {MOX_PHONE_ANSWER, 15, "OK", {kAnswered}, 16},
        {MOX_PHONE_ANSWER, 15, "ERROR", {}, 15},
        {MOX_PHONE_ANSWER, 15, "NO CARRIER", {"12:X"}, 7},
        {MOX_PHONE_ANSWER, 7, "OK", {}, 7},
        {MOX_PHONE_HANGUP, 16, "NO CARRIER", {"12:X"}, 7},
        {MOX_PHONE_HANGUP, 15, "OK", {"12:X"}, 7},
        {MOX_PHONE_HANGUP, 16, "OK", {"12:X"}, 7},
        {MOX_PHONE_HANGUP, 16, "ERROR", {}, 16},
        {MOX_PHONE_SIGNAL, 15, "OK", {}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.line);
        EventRecorder recorder;
        NokiaProbe driver(&recorder);
        driver.SetState(c.stateBefore);
        driver.SetCommandWord(c.command);
        std::string bytes = std::string("\r\n") + c.line + "\r\n";
        driver.Write(bytes.data(), long(bytes.size()));
        EXPECT_EQ(recorder.Trace(), c.trace);
        EXPECT_EQ(driver.State(), c.stateAfter);
    }
}

class ParserTest : public testing::TestWithParam<ParseCase> {};

// substr shortens the last piece, so 14 bytes in chunks of 3 arrive as 3, 3, 3, 3 and 2. The chunk
// must be above zero while bytes remain, or the loop would not advance.
void Feed(MoxP_Nokia& driver, const std::string& bytes, size_t chunk) {
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        std::string piece = bytes.substr(at, chunk);
        EXPECT_EQ(driver.Write(piece.data(), long(piece.size())), long(piece.size()));
    }
}

TEST_P(ParserTest, GivesTheSameResultsInEveryChunking) {
    const ParseCase& c = GetParam();
    // Chunks of 1 split each CR from its LF, and the last size delivers the stream in one call. A
    // fresh driver and recorder for each size keep leftovers of one pass out of the next.
    for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), c.bytes.size()}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        EventRecorder recorder;
        NokiaProbe driver(&recorder);
        driver.SetExpected(c.expectedBefore);
        driver.SetState(c.stateBefore);
        Feed(driver, c.bytes, chunk);
        EXPECT_EQ(recorder.Trace(), c.trace);
        EXPECT_EQ(driver.Expected(), c.expectedAfter);
        EXPECT_EQ(driver.State(), c.stateAfter);
        EXPECT_EQ(driver.RxLength(), 0);
        for (const RecordedEvent& event : recorder.Events())
            EXPECT_EQ(event.sender, &driver);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ParserTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             return std::string(info.param.name);
                         });

class ParserWordsTest : public testing::Test {
protected:
    // Declared before the driver, which is given its address: members are built in this order and
    // destroyed in reverse, so the recorder outlives the driver.
    EventRecorder recorder;
    NokiaProbe driver{&recorder};

    void Write(const std::string& bytes) {
        EXPECT_EQ(driver.Write(bytes.data(), long(bytes.size())), long(bytes.size()));
    }
};

TEST_F(ParserWordsTest, StoresSignalBatteryAndRingCount) {
    Write("+CSQ: 18,99\r\n+CBC: 1,64\r\n");
    EXPECT_EQ(driver.SignalWord(), 90);
    EXPECT_EQ(driver.BatteryStatusWord(), 1);
    EXPECT_EQ(driver.BatteryLevelWord(), 64);
    driver.SetExpected(MOX_PHONE_RINGS);
    Write("12\r\n");
    EXPECT_EQ(driver.Rings(), 12);
    // The expectation is set anew before each reply because the line that answers it also clears
    // it. The 7 must not replace the stored 12.
    driver.SetExpected(MOX_PHONE_MODEL);
    Write("7\r\n");
    EXPECT_EQ(driver.Rings(), 12) << "a model reply is not a ring count";
    driver.SetExpected(MOX_PHONE_RINGS);
    Write("Nokia 6310i\r\n");
    EXPECT_EQ(driver.Rings(), 12) << "nor is text that comes while a count is awaited";
}

// The final result of a reply ends the pending command once, as soon as its
// line is complete: the O, then the K and the CR, then the LF.
TEST_F(ParserWordsTest, FinalResultSignalsTheReplyEventWhenItsLineCompletes) {
    ASSERT_EQ(driver.OpenReplyEvent(), 1);
    HANDLE reply = driver.ReplyEvent();
    ResetEvent(reply);
    driver.SetCommandWord(MOX_PHONE_SIGNAL);
    driver.SetExpected(MOX_PHONE_MODEL);
    Write("O");
    EXPECT_EQ(WaitForSingleObject(reply, 0), WAIT_TIMEOUT);
    EXPECT_EQ(driver.CommandWord(), MOX_PHONE_SIGNAL);
    Write("K\r");
    EXPECT_EQ(WaitForSingleObject(reply, 0), WAIT_OBJECT_0);
    EXPECT_EQ(driver.CommandWord(), 0);
    EXPECT_EQ(driver.Expected(), 0);
    // Without this reset the event would still be signalled from the CR, and a second signal from
    // the LF could not be told apart.
    ResetEvent(reply);
    Write("\n");
    EXPECT_EQ(WaitForSingleObject(reply, 0), WAIT_TIMEOUT) << "the LF is no second result";
    EXPECT_EQ(driver.RxLength(), 0);
}

TEST_F(ParserWordsTest, AnIncompleteLineWaitsInTheBuffer) {
    Write("+CSQ: 1");
    EXPECT_EQ(driver.RxLength(), 7);
    EXPECT_STREQ(driver.RxBuffer(), "+CSQ: 1");
    EXPECT_TRUE(recorder.Events().empty());
    // The CR completes the line without an LF, and the joined field 18 gives 5 * 18 = 90.
    Write("8,99\r");
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"7:90"});
    EXPECT_EQ(driver.RxLength(), 0);
}

TEST_F(ParserWordsTest, ZeroAndNegativeLengthsTakeNothing) {
    EXPECT_EQ(driver.Write("OK\r\n", 0), 0);
    EXPECT_EQ(driver.Write("OK\r\n", -3), 0);
    // A null pointer with a positive length is reported as fully taken, though no byte is stored;
    // lengths of 0 and -3 answer 0.
    EXPECT_EQ(driver.Write(nullptr, 4), 4);
    EXPECT_EQ(driver.RxLength(), 0);
}

} // namespace
