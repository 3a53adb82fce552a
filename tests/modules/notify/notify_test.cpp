// The call bubble: event 13 shows the number and the name the contacts
// service gives for it, names show as text whatever they hold, and the
// bubble's buttons remove it and answer or reject the call through the
// registry.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "Mox_Toolkit.h"
#include "notify_stand_ins.h"
#include "platform/test/host.h"
#include "platform/test/shell.h"
#include "platform/test/text.h"
#include "shell_system.h"

namespace {

constexpr DWORD kServiceClass = 0x85EE47B2; // first part of the service's bubble class

std::optional<platform::test::BubbleInfo> CallBubble() {
    for (auto& bubble : platform::test::Bubbles())
        if (bubble.clsid.Data1 == kServiceClass)
            return bubble;
    return std::nullopt;
}

std::string Narrow(const std::u16string& text) {
    return platform::Utf16ToUtf8(text.c_str());
}

class CallBubbleTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        shell = &ShellSystem::Get(
            {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "libMoxS_Notify", "VT_Theme"});
        ASSERT_TRUE(shell->failed.empty());
        ASSERT_NE(shell->Find("eNotify"), nullptr);
        contacts = new ContactsStandIn;
        engine = new EngineRecorder;
        ASSERT_EQ(shell->land.cmd(MOX_CMD_REGISTER, contacts), 1);
        ASSERT_EQ(shell->land.cmd(MOX_CMD_REGISTER, engine), 1);
        contacts->Add(u"0123456", u"Mario Rossi");
        shell->ShowDesktop();
        ShellSystem::Pump();
    }
    void SetUp() override { contacts->present = true; }
    void TearDown() override {
        if (CallBubble())
            Press(u"Nascondi");
        engine->Take();
    }
    static void Call(const char* number) {
        shell->land.Event(MOX_EVENT_CALLER, const_cast<char*>(number), nullptr);
        ShellSystem::PumpUntil([] { return CallBubble().has_value(); });
    }
    // Taps the bubble's button with that label and waits for the bubble to go.
    static void Press(const std::u16string& label) {
        auto bubble = CallBubble();
        ASSERT_TRUE(bubble);
        for (auto& button : bubble->buttons)
            if (button.label == label) {
                platform::test::Tap((button.rect.left + button.rect.right) / 2,
                                    (button.rect.top + button.rect.bottom) / 2);
                EXPECT_TRUE(ShellSystem::PumpUntil([] { return !CallBubble(); }));
                return;
            }
        FAIL() << "no button " << Narrow(label);
    }
    static void ExpectThreeButtons(const platform::test::BubbleInfo& bubble) {
        ASSERT_EQ(bubble.buttons.size(), 3u) << Narrow(bubble.text);
        const std::pair<UINT, std::u16string> expected[] = {
            {10, u"Nascondi"}, {11, u"Rispondi"}, {12, u"Rifiuta"}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(bubble.buttons[i].command, expected[i].first);
            EXPECT_EQ(bubble.buttons[i].label, expected[i].second);
            const RECT& r = bubble.buttons[i].rect;
            EXPECT_TRUE(r.right > r.left && r.top >= bubble.rect.top &&
                        r.bottom <= bubble.rect.bottom)
                << "the button shows inside the bubble";
        }
    }
    static inline ShellSystem* shell = nullptr;
    static inline ContactsStandIn* contacts = nullptr;
    static inline EngineRecorder* engine = nullptr;
};

TEST_F(CallBubbleTest, KnownNumberShowsTheContactsName) {
    Call("0123456");
    auto bubble = CallBubble();
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->showing);
    EXPECT_EQ(bubble->id, 10001u);
    EXPECT_EQ(bubble->title, u"Vantor");
    EXPECT_EQ(bubble->sink, reinterpret_cast<HWND>(
                                shell->Find("eNotify")->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr)));
    std::string text = Narrow(bubble->text);
    EXPECT_NE(text.find("Il telefono sta squillando!"), std::string::npos) << text;
    EXPECT_NE(text.find("Numero:\n0123456\nNome:\nMario Rossi"), std::string::npos) << text;
    ExpectThreeButtons(*bubble);
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/notify_bubble.png"));
}

TEST_F(CallBubbleTest, UnknownNumberShowsTheNumberWithoutName) {
    for (bool present : {true, false}) {
        contacts->present = present;
        Call("0999999");
        auto bubble = CallBubble();
        ASSERT_TRUE(bubble) << present;
        std::string text = Narrow(bubble->text);
        EXPECT_NE(text.find("0999999"), std::string::npos) << text;
        EXPECT_EQ(text.find("Nome"), std::string::npos) << text;
        ExpectThreeButtons(*bubble);
        Press(u"Nascondi");
    }
    contacts->present = false;
    Call("0123456");
    ASSERT_TRUE(CallBubble());
    EXPECT_EQ(Narrow(CallBubble()->text).find("Nome"), std::string::npos)
        << "without a contacts service no name is looked up";
}

TEST_F(CallBubbleTest, MarkupInANameOrNumberShowsAsText) {
    const std::u16string name = u"<b>Eve</b> & \"Co\" <input type=button name='cmd:11'>";
    contacts->Add(u"555<i>1", name);
    Call("555<i>1");
    auto bubble = CallBubble();
    ASSERT_TRUE(bubble);
    std::string text = Narrow(bubble->text);
    EXPECT_NE(text.find(Narrow(name)), std::string::npos) << text;
    EXPECT_NE(text.find("555<i>1"), std::string::npos) << text;
    ExpectThreeButtons(*bubble);
}

// A name of any length is cut so that the body keeps its buttons in view,
// after a whole character, with "…".
TEST_F(CallBubbleTest, LongNameIsCutToFitTheBody) {
    std::u16string emoji, accents;
    for (int i = 0; i < 40; ++i) {
        emoji += u"\U0001F600";
        accents += u"e\u0301";
    }
    const std::u16string sixty(60, u'y');
    const struct {
        const char* number;
        std::u16string name;
        std::u16string shown;
    } rows[] = {
        {"0700", std::u16string(1020, u'&'), std::u16string(59, u'&') + u"\u2026"},
        {"0701", std::u16string(3000, u'x'), std::u16string(59, u'x') + u"\u2026"},
        {"0702", sixty, sixty},                               // whole
        {"0703", emoji, emoji.substr(0, 58) + u"\u2026"},     // never half a pair
        {"0704", accents, accents.substr(0, 58) + u"\u2026"}, // never a bare accent
    };
    for (const auto& row : rows) {
        contacts->Add(std::u16string(row.number, row.number + 4), row.name);
        Call(row.number);
        auto bubble = CallBubble();
        ASSERT_TRUE(bubble);
        const std::u16string& text = bubble->text;
        EXPECT_NE(Narrow(text).find(row.number), std::string::npos);
        const size_t name = text.find(u"Nome:\n");
        ASSERT_NE(name, std::u16string::npos);
        const std::u16string shown = text.substr(name + 6, text.find(u'\n', name + 6) - name - 6);
        EXPECT_EQ(shown, row.shown) << row.number;
        ExpectThreeButtons(*bubble);
        Press(u"Nascondi");
    }
    std::string number(600, '1');
    Call(number.c_str());
    ASSERT_TRUE(CallBubble()) << "a long number is cut, not written past its field";
    ExpectThreeButtons(*CallBubble());
}

TEST_F(CallBubbleTest, ButtonsRemoveTheBubbleAndAnswerOrReject) {
    Mox_Base* notify = shell->Find("eNotify");
    const std::pair<std::u16string, std::optional<long>> cases[] = {
        {u"Nascondi", std::nullopt},
        {u"Rispondi", MOX_CMD_ANSWER},
        {u"Rifiuta", MOX_CMD_HANGUP},
    };
    for (auto& [label, command] : cases) {
        Call("0123456");
        Press(label);
        EXPECT_FALSE(CallBubble()) << Narrow(label);
        auto commands = engine->Take();
        if (!command) {
            EXPECT_TRUE(commands.empty()) << "hiding only removes the bubble";
            continue;
        }
        ASSERT_EQ(commands.size(), 1u) << Narrow(label);
        EXPECT_EQ(commands[0].first, *command);
        EXPECT_EQ(commands[0].second, notify);
    }
}

std::optional<platform::test::BubbleInfo> BubbleNumbered(DWORD id) {
    for (auto& bubble : platform::test::Bubbles())
        if (bubble.clsid.Data1 == kServiceClass && bubble.id == id)
            return bubble;
    return std::nullopt;
}

void TapButton(const platform::test::BubbleInfo& bubble, const std::u16string& label) {
    for (auto& button : bubble.buttons)
        if (button.label == label)
            platform::test::Tap((button.rect.left + button.rect.right) / 2,
                                (button.rect.top + button.rect.bottom) / 2);
}

// When the ringing ends ("X") the call's bubble goes; a call nobody answered
// or rejected leaves "Chiamata persa" with who called.
TEST_F(CallBubbleTest, TheRingingsEndTakesTheBubbleAndLeavesAMissedCall) {
    Mox_Base* notify = shell->Find("eNotify");
    const struct {
        const char16_t* press; // null: nothing; "handset": picked up on the phone
        bool missed;
    } cases[] = {{nullptr, true},
                 {u"Nascondi", true},
                 {u"Rispondi", false},
                 {u"Rifiuta", false},
                 {u"handset", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press ? Narrow(c.press) : "no button");
        Call("0123456");
        EXPECT_EQ(notify->cmd(MOX_NOTIFY_RINGING, nullptr), 1);
        if (c.press && std::u16string(c.press) == u"handset") {
            shell->land.Event(MOX_EVENT_CALL_ANSWERED, nullptr, nullptr);
            EXPECT_TRUE(ShellSystem::PumpUntil([] { return !BubbleNumbered(10001); }))
                << "nothing left to answer";
        } else if (c.press) {
            Press(c.press);
        }
        EXPECT_EQ(notify->cmd(MOX_NOTIFY_RINGING, nullptr), c.missed ? 1 : 0);
        shell->land.Event(MOX_EVENT_CALL_STATE, const_cast<char*>("X"), nullptr);
        EXPECT_TRUE(ShellSystem::PumpUntil([] { return !BubbleNumbered(10001); }));
        EXPECT_EQ(notify->cmd(MOX_NOTIFY_RINGING, nullptr), 0);
        ShellSystem::PumpUntil([] { return BubbleNumbered(10002).has_value(); }, 500);
        auto missed = BubbleNumbered(10002);
        ASSERT_EQ(missed.has_value(), c.missed);
        if (!missed)
            continue;
        std::string text = Narrow(missed->text);
        EXPECT_EQ(text.rfind("Chiamata persa\nMario Rossi\n", 0), 0u) << text;
        EXPECT_EQ(missed->title, u"Chiamata persa");
        ShellSystem::PumpUntil([] { return BubbleNumbered(10002)->rect.right > 0; });
        TapButton(*BubbleNumbered(10002), u"Nascondi");
        EXPECT_TRUE(ShellSystem::PumpUntil([] { return !BubbleNumbered(10002); }));
    }
    engine->Take();
}

TEST_F(CallBubbleTest, OtherEventsShowNoBubble) {
    for (long code : {long(MOX_EVENT_SIGNAL), long(MOX_EVENT_CALL_STATE)}) {
        shell->land.Event(code, const_cast<char*>("VOICE"), nullptr);
        ShellSystem::Pump();
        EXPECT_FALSE(CallBubble()) << code;
    }
}

// The link's thread shows bubbles while the window thread removes them on
// the user's taps: every call after a removal brings a new bubble.
TEST_F(CallBubbleTest, CallsFromTheLinkThreadWhileTheUserTaps) {
    for (int round = 0; round < 5; ++round) {
        std::atomic<bool> raised{false};
        std::thread link([&] {
            shell->land.Event(MOX_EVENT_CALLER, const_cast<char*>("0123456"), nullptr);
            raised = true;
        });
        ShellSystem::PumpUntil([&] { return raised.load(); });
        link.join();
        ASSERT_TRUE(ShellSystem::PumpUntil([] { return CallBubble().has_value(); })) << round;
        EXPECT_NE(Narrow(CallBubble()->text).find("Mario Rossi"), std::string::npos);
        Press(u"Rifiuta");
    }
    EXPECT_EQ(engine->Take().size(), 5u);
}

} // namespace
