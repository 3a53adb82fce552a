// A text message that arrives: a bubble "SMS da <name or number>" with its
// text, mirrored to a notification server on a private session bus as an
// im.received notification; its "Apri" and "Rispondi" bring "Messaggi"
// forward on the sender, and an answer typed in the notification itself
// goes out through the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "Mox_SmsStore.h"
#include "Mox_Toolkit.h"
#include "platform/shell.h"
#include "platform/test/host.h"
#include "platform/test/shell.h"
#include "platform/test/text.h"
#include "platform/user.h"
#include "session_bus.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr DWORD kServiceClass = 0x85EE47B2;
constexpr DWORD kMessageBubble = 10010;
constexpr int kReplyId = 0x5103; // "Messaggi"'s controls
constexpr int kNumberId = 0x5105;
constexpr int kTextId = 0x5106;

std::optional<platform::test::BubbleInfo> MessageBubble() {
    for (auto& bubble : platform::test::Bubbles())
        if (bubble.clsid.Data1 == kServiceClass && bubble.id == kMessageBubble)
            return bubble;
    return std::nullopt;
}

std::string Narrow(const std::u16string& text) {
    return platform::Utf16ToUtf8(text.c_str());
}

class EngineStandIn : public Mox_Base {
public:
    EngineStandIn() : Mox_Base(nullptr) { SetIdentity("eEngine", "test", 0); }
    long cmd(long code, void* data) override {
        if (code != MOX_CMD_SEND_SMS || !data)
            return 0;
        sent.push_back(*static_cast<const Mox_Sms::Outgoing*>(data));
        return 1;
    }
    std::vector<Mox_Sms::Outgoing> sent;
};

class MessageNotification : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        folder = new TempDir;
        setenv("XDG_DATA_HOME", folder->path().c_str(), 1);
        std::ofstream(folder->file("contacts.vcf"), std::ios::binary)
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;Mario;;;\r\nFN:Mario Rossi\r\n"
               "TEL;TYPE=CELL:+393471234567\r\nEND:VCARD\r\n";
        setenv("VANTOR_CONTACTS", folder->file("contacts.vcf").c_str(), 1);
        setenv("VANTOR_REGION", "IT", 1);
        // The bus before the shell: the platform connects once a process.
        if (SessionBus::Available()) {
            bus = new SessionBus;
            bus->StartNotificationServer("body actions inline-reply");
        }
        store = new Mox_Sms::Store(Mox_Sms::Store::DefaultFolder());
        shell =
            &ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "VT_Messages",
                               "libMoxS_Notify", "libMoxS_Poutlook", "VT_Theme"});
        ASSERT_TRUE(shell->failed.empty());
        engine = new EngineStandIn;
        ASSERT_EQ(shell->land.cmd(MOX_CMD_REGISTER, engine), 1);
        messages = shell->Find("Messages");
        ASSERT_NE(messages, nullptr);
        shell->ShowDesktop();
    }
    void TearDown() override {
        if (auto bubble = MessageBubble())
            Press(u"Nascondi");
        engine->sent.clear();
    }

    // A message as the phone driver reports it: stored, then event 30 on
    // the link's thread while this one serves the windows.
    static Mox_Sms::Record Arrives(const std::u16string& number, const std::u16string& text) {
        Mox_Sms::Record record;
        record.number = number;
        record.utcSeconds = 1767225600;
        record.text = text;
        EXPECT_TRUE(store->Save(record));
        std::atomic<bool> done{false};
        std::thread link([&] {
            shell->land.Event(MOX_EVENT_SMS_RECEIVED, &record, nullptr);
            done = true;
        });
        ShellSystem::PumpUntil([&] { return done.load() && MessageBubble().has_value(); });
        link.join();
        return record;
    }
    static void Press(const std::u16string& label) {
        auto bubble = MessageBubble();
        ASSERT_TRUE(bubble);
        for (auto& button : bubble->buttons)
            if (button.label == label) {
                platform::test::Tap((button.rect.left + button.rect.right) / 2,
                                    (button.rect.top + button.rect.bottom) / 2);
                EXPECT_TRUE(ShellSystem::PumpUntil([] { return !MessageBubble(); }));
                return;
            }
        FAIL() << "no button " << Narrow(label);
    }
    static HWND MessagesControl(int id) {
        return GetDlgItem(reinterpret_cast<HWND>(messages->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr)),
                          id);
    }
    static std::u16string TextOf(int id) {
        WCHAR text[256] = {};
        GetWindowTextW(MessagesControl(id), text, 256);
        return text;
    }
    // The server's Notify calls that hold every one of `parts`.
    static std::vector<std::string> NotifyCalls(const std::vector<std::string>& parts) {
        std::vector<std::string> all = {"Notify"};
        all.insert(all.end(), parts.begin(), parts.end());
        ShellSystem::PumpUntil([&] { return !LinesWith(bus->NotificationCalls(), all).empty(); });
        return LinesWith(bus->NotificationCalls(), all);
    }
    static unsigned NewNotifications() {
        return unsigned(LinesWith(bus->NotificationCalls(), {"Notify \"Vantor\" 0 "}).size());
    }

    static inline TempDir* folder = nullptr;
    static inline SessionBus* bus = nullptr;
    static inline Mox_Sms::Store* store = nullptr;
    static inline ShellSystem* shell = nullptr;
    static inline EngineStandIn* engine = nullptr;
    static inline Mox_Base* messages = nullptr;
};

TEST_F(MessageNotification, ABubbleSaysWhoWroteAndWhatWithItsThreeButtons) {
    struct Case {
        std::u16string number, text;
        std::string who, shown;
    };
    const Case cases[] = {
        {u"+393471234567", u"Ci sei stasera?", "SMS da Mario Rossi", "Ci sei stasera?"},
        {u"3209998877", u"<b>1 & 2</b>", "SMS da 3209998877", "<b>1 & 2</b>"},
        {u"3209998877", std::u16string(400, u'W'), "SMS da 3209998877", ""},
    };
    for (const Case& c : cases) {
        Arrives(c.number, c.text);
        auto bubble = MessageBubble();
        ASSERT_TRUE(bubble);
        EXPECT_TRUE(bubble->showing);
        if (!c.shown.empty()) {
            EXPECT_EQ(Narrow(bubble->text), c.who + "\n" + c.shown) << "markup shows as text";
        }
        ASSERT_EQ(bubble->buttons.size(), 3u);
        for (const auto& button : bubble->buttons)
            EXPECT_TRUE(button.rect.bottom <= bubble->rect.bottom && button.rect.bottom <= 320)
                << "a long text leaves the buttons on the screen";
        EXPECT_EQ(bubble->buttons[0].label, u"Rispondi");
        EXPECT_EQ(bubble->buttons[1].label, u"Apri");
        EXPECT_EQ(bubble->buttons[2].label, u"Nascondi");
        if (c.number == u"+393471234567")
            platform::test::SaveScreenshot("message_bubble.png");
        if (c.shown.empty())
            platform::test::SaveScreenshot("message_bubble_long.png");
        Press(u"Nascondi");
    }
}

TEST_F(MessageNotification, ApriAndRispondiBringMessaggiForwardOnTheSender) {
    Arrives(u"+393471234567", u"Ci sei stasera?");
    Press(u"Apri");
    ShellSystem::Pump();
    EXPECT_TRUE(IsWindowVisible(MessagesControl(kReplyId))) << "the conversation shows";
    EXPECT_EQ(Mox_Toolkit::WndLast, messages);

    Arrives(u"+393471234567", u"Rispondimi!");
    Press(u"Rispondi");
    ShellSystem::Pump();
    EXPECT_TRUE(IsWindowVisible(MessagesControl(kTextId))) << "the answer is begun";
    EXPECT_EQ(TextOf(kNumberId), u"+393471234567");
}

TEST_F(MessageNotification, OnTheDesktopItIsAnImNotificationAnsweredInPlace) {
    if (!bus)
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    Arrives(u"+393471234567", u"A che ora?");
    auto notify = NotifyCalls({"\"SMS da Mario Rossi\" \"A che ora?\""});
    ASSERT_EQ(notify.size(), 1u) << (bus->NotificationCalls().empty()
                                         ? ""
                                         : bus->NotificationCalls().back());
    for (const char* part :
         {"[\"inline-reply\", \"Rispondi\", \"open\", \"Apri\", \"default\", \"\"]",
          "\"category\": \"im.received\"", "\"urgency\": 1"})
        EXPECT_NE(notify[0].find(part), std::string::npos) << part << " in " << notify[0];

    // The server numbers its new notifications from 1.
    ASSERT_TRUE(bus->Reply(NewNotifications(), "Alle nove"));
    ASSERT_TRUE(ShellSystem::PumpUntil([] { return !engine->sent.empty(); }));
    ASSERT_EQ(engine->sent.size(), 1u);
    EXPECT_EQ(engine->sent[0].number, u"+393471234567");
    EXPECT_EQ(engine->sent[0].text, u"Alle nove");
    EXPECT_TRUE(ShellSystem::PumpUntil([] { return !MessageBubble(); })) << "answered: it goes";
}

// A message from someone else is a new notification, not the one shown
// replaced: the answer typed to the first sender can reach nobody else.
TEST_F(MessageNotification, AnotherSendersMessageIsANotificationOfItsOwn) {
    if (!bus)
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    Arrives(u"+393471234567", u"Dove sei?");
    ASSERT_EQ(NotifyCalls({"\"SMS da Mario Rossi\" \"Dove sei?\""}).size(), 1u);
    const unsigned first = NewNotifications();
    Arrives(u"+393339876543", u"Ci sei?");
    ASSERT_EQ(NotifyCalls({"\"Ci sei?\""}).size(), 1u);
    const unsigned second = NewNotifications();
    EXPECT_EQ(second, first + 1) << "the first notification is not replaced";

    bus->Reply(first, "Alle nove");
    ASSERT_TRUE(bus->Reply(second, "Sì"));
    ASSERT_TRUE(ShellSystem::PumpUntil([] { return !engine->sent.empty(); }));
    ShellSystem::Pump();
    ASSERT_EQ(engine->sent.size(), 1u);
    EXPECT_EQ(engine->sent[0].number, u"+393339876543");
    EXPECT_EQ(engine->sent[0].text, u"Sì");
}

} // namespace
