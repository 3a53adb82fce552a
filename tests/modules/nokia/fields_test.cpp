// Result prefixes, final results and the field scanners, line by line.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "NokiaFields.h"
#include "NokiaResults.h"

namespace {

long Len(const char* line) {
    return long(std::strlen(line));
}

TEST(ResultTables, FinalResultsByTheirFirstWords) {
    struct Case {
        const char* line;
        bool final;
    } cases[] = {
        {"OK", true},          {"OKAY", true},           {"ERROR", true},
        {"ERRORS 3", true},    {"ERRO", false},          {"O", false},
        {"ok", false},         {"+CME ERROR: 10", true}, {"+CMS ERROR: 304", true},
        {"+CME ERROR", false}, {" OK", false},           {"NO CARRIER", true},
        {"NO CARRIE", false},  {"BUSY", true},           {"NO ANSWER", true},
        {"NO DIALTONE", true}, {"NO DIAL", false},       {"no carrier", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nokia::IsFinalResult(c.line, Len(c.line)), c.final) << c.line;
}

TEST(ResultTables, ReportWords) {
    struct Case {
        const char* line;
        const char* word;
        long valueStart;
    } cases[] = {
        {"*ECAV: 1,2,1", "ECAV", 7},
        {"+GMM: Nokia", "GMM", 6},
        {"+CCWA:x", "CCWA", 6},
        {"+CSQ:  18", "CSQ", 7},
        {"+:", "", 0},
        {"+39 1234", "", 0},
        {"*", "", 0},
        {"ECAV: 1", "", 0},
        {"+CME ERROR: 3", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nokia::ReportWord(c.line, Len(c.line)), c.word) << c.line;
        if (*c.word) {
            EXPECT_EQ(nokia::ReportValueStart(c.line, Len(c.line)), c.valueStart) << c.line;
        }
    }
}

TEST(ResultTables, PrefixesNeedTheBlankAfterTheColon) {
    struct Case {
        const char* line;
        const char* prefix; // null: none
    } cases[] = {
        {"+CSQ: 18,99", "+CSQ: "},
        {"+CSQ:18,99", nullptr},
        {"+CBC: 0,80", "+CBC: "},
        {"+CREG: 1", "+CREG: "},
        {"+CRING: VOICE", "+CRING: "},
        {"+CRING:", nullptr},
        {"+CLIP: \"1\"", "+CLIP: "},
        {"+COPS: 0", "+COPS: "},
        {"+CMTI: \"SM\",1", nullptr},
        {"RING", nullptr},
        {"+CS", nullptr},
    };
    for (const Case& c : cases) {
        const nokia::PrefixEntry* entry = nokia::FindResultPrefix(c.line, Len(c.line));
        EXPECT_STREQ(entry ? entry->text : nullptr, c.prefix) << c.line;
    }
}

TEST(ResultTables, EchoIsALineStartingWithAt) {
    EXPECT_TRUE(nokia::IsEcho("AT+CSQ", 6));
    EXPECT_TRUE(nokia::IsEcho("ATZ", 3));
    EXPECT_FALSE(nokia::IsEcho("A", 1));
    EXPECT_FALSE(nokia::IsEcho("+CSQ: 1", 7));
}

TEST(ScanNumber, BlanksSignDigits) {
    struct Case {
        const char* text;
        long value;
    } cases[] = {
        {"18", 18},
        {" 18", 18},
        {"\t 7x", 7},
        {"-12", -12},
        {"+5", 5},
        {"", 0},
        {"abc", 0},
        {"- 3", 0},
        {"00C3", 0},
        {"99999999999999999999999", LONG_MAX},
        {"-99999999999999999999999", LONG_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nokia::ScanNumber(c.text), c.value) << c.text;
}

TEST(ScanSignal, ValueTimesFive) {
    struct Case {
        const char* line;
        long signal;
    } cases[] = {
        {"+CSQ: 18,99", 90}, {"+CSQ: 99,99", 495},         {"+CSQ: 0,0", 0},   {"+CSQ: 31", 155},
        {"+CSQ: ", 0},       {"+CSQ: 123456,0", 1234 * 5}, {"+CSQ: -1,0", -5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nokia::ScanSignal(c.line, Len(c.line)), c.signal) << c.line;
}

TEST(ScanBattery, TwoFieldsAndTheirCuts) {
    struct Case {
        const char* line;
        long status;
        long level;
    } cases[] = {
        {"+CBC: 0,80", 0, 80}, {"+CBC: 1", 1, 0},         {"+CBC: 1,", 1, 0},
        {"+CBC: ,55", 0, 55},  {"+CBC: 2,100,7", 2, 100}, {"+CBC: 1234567,5", 12345, 5},
    };
    for (const Case& c : cases) {
        nokia::Battery battery = nokia::ScanBattery(c.line, Len(c.line));
        EXPECT_EQ(battery.status, c.status) << c.line;
        EXPECT_EQ(battery.level, c.level) << c.line;
    }
}

// The text scanners, each with the field its prefix fills.
struct TextCase {
    const char* line;
    const char* text;
};

template <typename Scan> void ExpectTexts(Scan scan, std::initializer_list<TextCase> cases) {
    for (const TextCase& c : cases) {
        nokia::TextField field;
        std::memset(field, 'z', sizeof field);
        scan(c.line, Len(c.line), field);
        EXPECT_STREQ(field, c.text) << c.line;
    }
}

TEST(ScanTexts, Registration) {
    ExpectTexts(nokia::ScanRegistration,
                {{"+CREG: 1,\"00C3\",\"1A2B\"", "00C31A2B"},
                 {"+CREG: 1", ""},
                 {"+CREG: 2,1,\"00C3\",\"1A2B\"", "100C31A2B"},
                 {"+CREG: 1,\"0123456789\",\"ABCDEFGHIJKLMN\"", "0123456789ABCDEFGHI"}});
}

TEST(ScanTexts, RingType) {
    ExpectTexts(nokia::ScanRingType,
                {{"+CRING: VOICE", "VOICE"},
                 {"+CRING: ASYNC,9600", "ASYNC"},
                 {"+CRING: ", ""},
                 {"+CRING: ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRS"}});
}

TEST(ScanTexts, Caller) {
    ExpectTexts(nokia::ScanCaller,
                {{"+CLIP: \"+390612345678\",145", "+390612345678"},
                 {"+CLIP: 5551234", "5551234"},
                 {"+CLIP: \"\",128", ""},
                 {"+CLIP: \"12\"34\"", "1234"},
                 {"+CLIP: \"123456789012345678901234\",129", "1234567890123456789"},
                 // International numbers as many phones send them: without the "+".
                 {"+CLIP: \"393471234567\",145", "+393471234567"},
                 {"+CLIP: \"393471234567\",145,,,,0", "+393471234567"},
                 {"+CLIP: \"393471234567\",129", "393471234567"},
                 {"+CLIP: \"393471234567\"", "393471234567"},
                 {"+CLIP: \"\",145", ""},
                 {"+CLIP: \"123456789012345678901234\",145", "+123456789012345678"}});
}

TEST(ScanCallState, TheThirdField) {
    struct Case {
        const char* line;
        long state;
    } cases[] = {
        {"+CLCC: 1,1,4,0,0,\"+393471234567\",145", 4},
        {"+CLCC: 1,1,0,0,0", 0},
        {"+CLCC: 2,0,3,0,0,\"123\",129", 3},
        {"+CLCC: 1,1", -1},
        {"+CLCC: 1,1,", -1},
        {"+CLCC: 1,1,x,0,0", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nokia::ScanCallState(c.line, Len(c.line)), c.state) << c.line;
}

TEST(ScanTexts, OperatorNeedsThreeFields) {
    ExpectTexts(
        [](const char* line, long length, nokia::TextField& text) {
            EXPECT_TRUE(nokia::ScanOperator(line, length, text)) << line;
        },
        {{"+COPS: 0,0,\"vodafone IT\"", "vodafone IT"},
         {"+COPS: 0,2,22210,7", "22210"},
         {"+COPS: 0,0,", ""}});
    nokia::TextField text;
    EXPECT_FALSE(nokia::ScanOperator("+COPS: 0", 8, text));
    EXPECT_FALSE(nokia::ScanOperator("+COPS: 0,0", 10, text));
}

TEST(ScanReplyText, UpToTheFirstCommaAtMostFiftyBytes) {
    nokia::ReplyText text;
    nokia::ScanReplyText("Nokia 6310i", 11, text);
    EXPECT_STREQ(text, "Nokia 6310i");
    nokia::ScanReplyText("003,x", 5, text);
    EXPECT_STREQ(text, "003");
    std::string longLine(80, 'm');
    nokia::ScanReplyText(longLine.c_str(), long(longLine.size()), text);
    EXPECT_EQ(std::string(text), std::string(50, 'm'));
}

TEST(CopyField, StopsAtTheLineEndEvenWithoutAStopByte) {
    const char buffer[] = "+CBC: 1\r85\r";
    nokia::Battery battery = nokia::ScanBattery(buffer, 7); // the line, not what follows it
    EXPECT_EQ(battery.status, 1);
    EXPECT_EQ(battery.level, 0);
}

} // namespace
