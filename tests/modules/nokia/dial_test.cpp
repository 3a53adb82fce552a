// The call placed, followed from what the phone says: the lines of its list
// of calls and the results that end it, each change raised in its word and
// said in one debug line.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <platform/kernel.h>

#include "Mox_Codes.h"
#include "Mox_Phone.h"
#include "NokiaDial.h"

namespace {

constexpr long kList = 16; // the driver's list-of-calls command

class DialFollower {
public:
    DialFollower()
        : dial([this](long code, const char* text) { Note(code, text); },
               [this](const char* what, const char* detail) { Said(what, detail); },
               [] { return false; }) {}

    // Each step: a command's final result ("21 OK"), a list line ("+CLCC: ..."),
    // or the end of a list ("listed").
    void Feed(const std::string& step) {
        if (step == "listed") {
            dial.ListDone();
        } else if (step.rfind("+CLCC: ", 0) == 0) {
            dial.Listed(step.c_str(), long(step.size()));
        } else {
            long command = std::stol(step);
            std::string line = step.substr(step.find(' ') + 1);
            dial.FinalResult(command, line.c_str(), long(line.size()));
        }
    }
    std::vector<std::string> Words() {
        std::lock_guard guard(lock);
        return words;
    }
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock);
        return lines;
    }

    NokiaDial dial;

private:
    void Note(long code, const char* text) {
        std::lock_guard guard(lock);
        words.push_back((code == MOX_EVENT_DIALLED ? "27:" : "26:") + std::string(text));
    }
    void Said(const char* what, const char* detail) {
        std::lock_guard guard(lock);
        lines.push_back(std::string(what) + " " + detail);
    }
    std::mutex lock;
    std::vector<std::string> words;
    std::vector<std::string> lines;
};

const std::string kDialOk = std::to_string(MOX_PHONE_DIAL) + " OK";
const std::string kListOk = std::to_string(kList) + " OK";

struct DialCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> words; // after "27:0612" and "26:DIALLING"
    std::vector<std::string> lines; // the debug lines after "dial 0612"
};

const DialCase kCases[] = {
    {"answered and hung up by the other side",
     {kDialOk, "+CLCC: 1,0,2,0,0,\"0612\",129", "listed", "+CLCC: 1,0,3,0,0,\"0612\",129", "listed",
      "+CLCC: 1,0,0,0,0,\"0612\",129", "listed", "10 NO CARRIER"},
     {"26:ALERTING", "26:ACTIVE", "26:NO CARRIER"},
     {"call placed ALERTING", "call placed ACTIVE", "call placed NO CARRIER"}},
    {"busy",
     {kDialOk, "+CLCC: 1,0,3,0,0,\"0612\",129", "listed", "11 BUSY"},
     {"26:ALERTING", "26:BUSY"},
     {"call placed ALERTING", "call placed BUSY"}},
    {"no answer", {kDialOk, "12 NO ANSWER"}, {"26:NO ANSWER"}, {"call placed NO ANSWER"}},
    {"no dial tone",
     {std::to_string(MOX_PHONE_DIAL) + " NO DIALTONE"},
     {"26:NO DIALTONE"},
     {"call placed NO DIALTONE"}},
    {"refused", {std::to_string(MOX_PHONE_DIAL) + " ERROR"}, {"26:ERROR"}, {"call placed ERROR"}},
    {"refused with a reason",
     {std::to_string(MOX_PHONE_DIAL) + " +CME ERROR: 30"},
     {"26:ERROR"},
     {"call placed ERROR, +CME ERROR: 30"}},
    {"hung up from here",
     {kDialOk, std::to_string(MOX_PHONE_HANGUP) + " OK"},
     {"26:ENDED"},
     {"call placed ENDED, hung up"}},
    {"gone from the list",
     {kDialOk, "+CLCC: 1,0,0,0,0,\"0612\",129", "listed", "listed"},
     {"26:ACTIVE", "26:ENDED"},
     {"call placed ACTIVE", "call placed ENDED, left the list of calls"}},
    {"a list before the phone took the dial ends nothing", {"listed", "10 OK", "listed"}, {}, {}},
    {"a phone that says OK once the call is up",
     {"+CLCC: 1,0,3,0,0,\"0612\",129", "listed", "13 OK", "listed"},
     {"26:ALERTING", "26:ENDED"},
     {"call placed ALERTING", "call placed ENDED, left the list of calls"}},
    {"an incoming call in the list is not this one",
     {kDialOk, "+CLCC: 2,1,4,0,0,\"0699\",129", "+CLCC: 1,0,2,0,0,\"0612\",129", "listed"},
     {},
     {}},
    {"the state never goes back",
     {kDialOk, "+CLCC: 1,0,0,0,0,\"0612\",129", "listed", "+CLCC: 1,0,2,0,0,\"0612\",129",
      "listed"},
     {"26:ACTIVE"},
     {"call placed ACTIVE"}},
    {"only one ending is said",
     {kDialOk, "11 BUSY", "10 NO CARRIER", kListOk, "listed"},
     {"26:BUSY"},
     {"call placed BUSY"}},
    {"another command's error ends nothing", {kDialOk, "10 ERROR"}, {}, {}},
};

TEST(NokiaDialTest, EachChangeAndOneEndingAreSaidInWords) {
    for (const DialCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DialFollower follower;
        follower.dial.Begin("0612");
        for (const std::string& step : c.steps)
            follower.Feed(step);
        std::vector<std::string> expected = {"27:0612", "26:DIALLING"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(follower.Words(), expected);
        std::vector<std::string> lines = {"dial 0612"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(follower.Lines(), lines);
    }
}

TEST(NokiaDialTest, ALostLinkEndsTheCallAndAnIncomingListLineIsLeftAlone) {
    DialFollower follower;
    const char* incoming = "+CLCC: 1,1,4,0,0,\"0699\",129";
    EXPECT_FALSE(follower.dial.Listed(incoming, long(std::strlen(incoming))));
    follower.dial.LinkEnded();
    EXPECT_TRUE(follower.Words().empty()) << "no call, nothing to end";
    follower.dial.Begin("0612");
    const char* placed = "+CLCC: 1,0,2,0,0,\"0612\",129";
    EXPECT_TRUE(follower.dial.Listed(placed, long(std::strlen(placed))));
    follower.dial.LinkEnded();
    EXPECT_FALSE(follower.dial.Placing());
    EXPECT_EQ(follower.Words(), (std::vector<std::string>{"27:0612", "26:DIALLING", "26:ENDED"}));
    EXPECT_EQ(follower.Lines().back(), "call placed ENDED, link lost");
}

// The link may go while the dial starts, its ending said before the bubble
// was up: the dial that then cannot be written still says how it ended.
TEST(NokiaDialTest, ADialNotSentIsAlwaysSaid) {
    DialFollower follower;
    follower.dial.Begin("0612");
    follower.dial.LinkEnded();
    follower.dial.NotSent();
    EXPECT_EQ(follower.Words(),
              (std::vector<std::string>{"27:0612", "26:DIALLING", "26:ENDED", "26:ERROR"}));
    follower.dial.Refused("0699");
    EXPECT_EQ(follower.Words().back(), "26:ERROR");
    EXPECT_FALSE(follower.dial.Placing());
}

// A list being asked for when the watch is stopped is answered first: the
// watch never ends while it holds the line.
TEST(NokiaDialTest, StoppingTheWatchLetsTheListBeingAskedForFinish) {
    std::atomic<int> asked{0};
    std::atomic<int> answered{0};
    {
        NokiaDial dial([](long, const char*) {}, [](const char*, const char*) {},
                       [&] {
                           ++asked;
                           Sleep(300);
                           ++answered;
                           return true;
                       });
        dial.Begin("0612");
        dial.FinalResult(MOX_PHONE_DIAL, "OK", 2);
        while (asked == 0)
            Sleep(10);
    }
    EXPECT_EQ(answered.load(), asked.load());
}

} // namespace
