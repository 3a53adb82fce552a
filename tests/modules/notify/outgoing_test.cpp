// The bubble of a call placed: events 27 and 26 bring it up and say the
// call's state in words, "Termina" hangs up through the registry, and the
// bubble closes once the call has ended. It is never a missed call.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "notify_stand_ins.h"
#include "platform/test/host.h"
#include "platform/test/kernel.h"
#include "platform/test/shell.h"
#include "platform/test/text.h"
#include "shell_system.h"

namespace {

constexpr DWORD kOutgoingId = 10003;

std::optional<platform::test::BubbleInfo> BubbleWithId(DWORD id) {
    for (auto& bubble : platform::test::Bubbles())
        if (bubble.clsid.Data1 == 0x85EE47B2 && bubble.id == id)
            return bubble;
    return std::nullopt;
}

std::optional<platform::test::BubbleInfo> OutgoingBubble() {
    return BubbleWithId(kOutgoingId);
}

std::string Narrow(const std::u16string& text) {
    return platform::Utf16ToUtf8(text.c_str());
}

class OutgoingBubbleTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        shell = &ShellSystem::Get(
            {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "libMoxS_Notify", "VT_Theme"});
        ASSERT_TRUE(shell->failed.empty());
        // The stand-ins of the other bubble's tests, when they ran first.
        contacts = static_cast<ContactsStandIn*>(shell->land.FindObject("POutlookImport"));
        engine = static_cast<EngineRecorder*>(shell->land.FindObject("eEngine"));
        if (!contacts) {
            contacts = new ContactsStandIn;
            ASSERT_EQ(shell->land.cmd(MOX_CMD_REGISTER, contacts), 1);
        }
        if (!engine) {
            engine = new EngineRecorder;
            ASSERT_EQ(shell->land.cmd(MOX_CMD_REGISTER, engine), 1);
        }
        contacts->Add(u"+393471234567", u"Anna Verdi");
        shell->ShowDesktop();
        ShellSystem::Pump();
    }
    void SetUp() override { contacts->present = true; }
    void TearDown() override {
        Say(MOX_EVENT_OUTGOING_CALL, "ENDED");
        if (OutgoingBubble())
            Press(u"Chiudi");
        engine->Take();
    }
    static void Say(long code, const char* text) {
        shell->land.Event(code, const_cast<char*>(text), nullptr);
        ShellSystem::Pump();
    }
    // The bubble's text once it holds `part`.
    static std::string TextWith(const std::string& part) {
        ShellSystem::PumpUntil([&] {
            auto bubble = OutgoingBubble();
            return bubble && Narrow(bubble->text).find(part) != std::string::npos;
        });
        auto bubble = OutgoingBubble();
        return bubble ? Narrow(bubble->text) : "(no bubble)";
    }
    static void Press(const std::u16string& label) {
        auto bubble = OutgoingBubble();
        ASSERT_TRUE(bubble);
        for (auto& button : bubble->buttons)
            if (button.label == label) {
                platform::test::Tap((button.rect.left + button.rect.right) / 2,
                                    (button.rect.top + button.rect.bottom) / 2);
                ShellSystem::Pump();
                return;
            }
        FAIL() << "no button " << Narrow(label) << " in " << Narrow(bubble->text);
    }
    static std::vector<std::u16string> Labels() {
        std::vector<std::u16string> labels;
        if (auto bubble = OutgoingBubble())
            for (auto& button : bubble->buttons)
                labels.push_back(button.label);
        return labels;
    }
    static inline ShellSystem* shell = nullptr;
    static inline ContactsStandIn* contacts = nullptr;
    static inline EngineRecorder* engine = nullptr;
};

TEST_F(OutgoingBubbleTest, ShowsWhoIsCalledAndEachStateInWords) {
    Say(MOX_EVENT_DIALLED, "+393471234567");
    Say(MOX_EVENT_OUTGOING_CALL, "DIALLING");
    std::string text = TextWith("Composizione del numero");
    EXPECT_NE(text.find("Chiamata in corso"), std::string::npos) << text;
    EXPECT_NE(text.find("Nome:\nAnna Verdi"), std::string::npos) << text;
    EXPECT_NE(text.find("Numero:\n+393471234567"), std::string::npos) << text;
    EXPECT_EQ(Labels(), std::vector<std::u16string>{u"Termina"});
    EXPECT_EQ(OutgoingBubble()->title, u"Vantor");
    Say(MOX_EVENT_OUTGOING_CALL, "ALERTING");
    EXPECT_NE(TextWith("Squilla").find("Squilla"), std::string::npos);
    Say(MOX_EVENT_OUTGOING_CALL, "ACTIVE");
    EXPECT_NE(TextWith("In conversazione").find("Anna Verdi"), std::string::npos);

    const std::pair<const char*, const char*> endings[] = {
        {"BUSY", "Occupato"},
        {"NO ANSWER", "Nessuna risposta"},
        {"NO CARRIER", "Chiamata interrotta"},
        {"NO DIALTONE", "Nessuna linea"},
        {"ERROR", "Il telefono ha rifiutato la chiamata"},
        {"ENDED", "Chiamata terminata"},
    };
    for (const auto& [word, said] : endings) {
        Say(MOX_EVENT_DIALLED, "0699");
        text = TextWith("0699");
        EXPECT_NE(text.find("0699"), std::string::npos) << word;
        Say(MOX_EVENT_OUTGOING_CALL, word);
        text = TextWith(said);
        EXPECT_NE(text.find(said), std::string::npos) << word << ": " << text;
        EXPECT_NE(text.find("Chiamata terminata"), std::string::npos) << word << ": " << text;
        EXPECT_EQ(text.find("Nome"), std::string::npos) << "nobody has that number";
        EXPECT_EQ(Labels(), std::vector<std::u16string>{u"Chiudi"}) << word;
        Say(MOX_EVENT_OUTGOING_CALL, "ACTIVE");
        EXPECT_EQ(TextWith(said).find("In conversazione"), std::string::npos)
            << "an ended call stays ended";
    }
}

TEST_F(OutgoingBubbleTest, TheBubbleClosesByItselfAfterTheEnd) {
    Say(MOX_EVENT_DIALLED, "0612345678");
    ASSERT_TRUE(ShellSystem::PumpUntil([] { return OutgoingBubble().has_value(); }));
    Say(MOX_EVENT_OUTGOING_CALL, "ENDED");
    EXPECT_NE(TextWith("Chiamata terminata").find("Chiamata terminata"), std::string::npos);
    // Said for a few seconds, then gone by itself; no missed call follows.
    platform::test::SetTimeScale(20);
    EXPECT_FALSE(ShellSystem::PumpUntil([] { return !OutgoingBubble(); }, 3000));
    EXPECT_TRUE(ShellSystem::PumpUntil([] { return !OutgoingBubble(); }, 20000));
    platform::test::SetTimeScale(1);
    EXPECT_FALSE(BubbleWithId(10002)) << "a call placed is no missed call";
}

TEST_F(OutgoingBubbleTest, TerminaSendsTheHangUpToTheRegistry) {
    Mox_Base* notify = shell->Find("eNotify");
    engine->Take();
    Say(MOX_EVENT_DIALLED, "0612345678");
    ASSERT_TRUE(ShellSystem::PumpUntil([] { return OutgoingBubble().has_value(); }));
    Press(u"Termina");
    std::vector<std::pair<long, void*>> commands;
    ShellSystem::PumpUntil([&] {
        auto more = engine->Take();
        commands.insert(commands.end(), more.begin(), more.end());
        return !commands.empty();
    });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, MOX_CMD_HANGUP);
    EXPECT_EQ(commands[0].second, notify);
    EXPECT_TRUE(OutgoingBubble()) << "the bubble stays until the phone says the call ended";
}

} // namespace
