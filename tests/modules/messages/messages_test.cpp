// "Messaggi" on the headless screen, over a message folder the test fills
// through the real store and an address book the real contacts service
// reads: conversations newest first under the contact's name, a
// conversation's messages, the form that counts characters and parts,
// records that change on the link's threads, and what the registry refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "Mox_SmsStore.h"
#include "Mox_Toolkit.h"
#include "platform/controls.h"
#include "platform/kernel.h"
#include "platform/test/host.h"
#include "platform/test/text.h"
#include "platform/test/user.h"
#include "platform/user.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr int kTop = 23; // the application window's place on the screen
constexpr int kNewId = 0x5101;
constexpr int kBackId = 0x5102;
constexpr int kReplyId = 0x5103;
constexpr int kDeleteId = 0x5104;
constexpr int kNumberId = 0x5105;
constexpr int kTextId = 0x5106;
constexpr int kSendId = 0x5107;
constexpr int kCountId = 0x5108;
constexpr int kStatusId = 0x5109;

long long Now() {
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    std::tm parts{};
    parts.tm_year = utc.wYear - 1900;
    parts.tm_mon = utc.wMonth - 1;
    parts.tm_mday = utc.wDay;
    parts.tm_hour = utc.wHour;
    parts.tm_min = utc.wMinute;
    parts.tm_sec = utc.wSecond;
    return timegm(&parts);
}

Mox_Sms::Record Message(const std::u16string& number, long long ago, const std::u16string& text,
                        Mox_Sms::Status status = Mox_Sms::Status::Received, int index = -1) {
    Mox_Sms::Record record;
    record.number = number;
    record.utcSeconds = Now() - ago;
    record.text = text;
    record.status = status;
    bool sent = status == Mox_Sms::Status::Sent || status == Mox_Sms::Status::Failed;
    record.direction = sent ? Mox_Sms::Direction::Sent : Mox_Sms::Direction::Received;
    if (status == Mox_Sms::Status::Failed)
        record.failure = u"rete non disponibile";
    if (index >= 0) {
        record.memory = "SM";
        record.index = index;
    }
    return record;
}

std::u16string TextOf(HWND control) {
    WCHAR text[512] = {};
    GetWindowTextW(control, text, 512);
    return text;
}

std::string Narrow(const std::u16string& text) {
    return platform::Utf16ToUtf8(text.c_str());
}

// Stands in for the engine: answers the registry's message commands as
// told and keeps what it was given.
class EngineStandIn : public Mox_Base {
public:
    EngineStandIn() : Mox_Base(nullptr) { SetIdentity("eEngine", "test", 0); }
    long cmd(long code, void* data) override {
        if (code == MOX_CMD_SEND_SMS && data) {
            sent.push_back(*static_cast<const Mox_Sms::Outgoing*>(data));
            return answer;
        }
        if (code == MOX_CMD_DELETE_SMS && data) {
            deleted.push_back(static_cast<const char*>(data));
            return answer;
        }
        return 0;
    }
    long answer = 1;
    std::vector<Mox_Sms::Outgoing> sent;
    std::vector<std::string> deleted;
};

class Messages : public testing::Test {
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
        store = new Mox_Sms::Store(Mox_Sms::Store::DefaultFolder());
        for (Mox_Sms::Record record :
             {Message(u"+393471234567", 7200, u"Ci vediamo alle otto?"),
              Message(u"+393471234567", 3600, u"Va bene, a dopo!", Mox_Sms::Status::Sent),
              Message(u"+39 347 123 4567", 60, u"Perfetto \U0001F600", Mox_Sms::Status::Received,
                      3),
              Message(u"3209998877", 86400 * 2, u"Il pacco è arrivato"),
              Message(u"3209998877", 86400, u"Grazie", Mox_Sms::Status::Failed),
              Message(u"TIM", 600, u"Offerta: 1000 minuti", Mox_Sms::Status::Incomplete)})
            ASSERT_TRUE(store->Save(record));
        // A long conversation, the oldest of all, whose first message alone is on the phone.
        for (int i = 0; i < 20; ++i) {
            Mox_Sms::Record line =
                Message(u"3401234567", 86400 * 40 - i * 60,
                        u"Riga numero " + platform::Utf8ToUtf16(std::to_string(i)),
                        Mox_Sms::Status::Received, i == 0 ? 7 : -1);
            ASSERT_TRUE(store->Save(line));
        }
        // Older conversations, below the first screen: 33300000nn, older as nn grows.
        for (int i = 10; i < 18; ++i) {
            Mox_Sms::Record older = Message(u"33300000" + platform::Utf8ToUtf16(std::to_string(i)),
                                            86400 * i, u"Vecchio messaggio");
            ASSERT_TRUE(store->Save(older));
        }
        shell = &ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu",
                                   "VT_Messages", "libMoxS_Poutlook", "VT_Theme"});
        ASSERT_TRUE(shell->failed.empty());
        engine = new EngineStandIn;
        ASSERT_EQ(shell->land.cmd(MOX_CMD_REGISTER, engine), 1);
        screen = static_cast<Mox_Toolkit*>(shell->Find("Messages"));
        ASSERT_NE(screen, nullptr);
        window = reinterpret_cast<HWND>(screen->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
        shell->ShowDesktop();
        // The first opening finds no index and goes through the folder on a
        // thread of its own: the rows come when it is done.
        screen->Show();
        ASSERT_TRUE(ShellSystem::PumpUntil([] {
            TapRow(0);
            bool opened = Shown(kReplyId);
            if (opened)
                Press(kBackId);
            return opened;
        }));
    }
    void SetUp() override {
        engine->answer = 1;
        engine->sent.clear();
        engine->deleted.clear();
        screen->Show();
        if (Shown(kBackId))
            Press(kBackId);
        if (Shown(kBackId))
            Press(kBackId);
        ShellSystem::Pump();
    }
    static bool Shown(int id) { return IsWindowVisible(GetDlgItem(window, id)); }
    static bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(window, id)); }
    static std::u16string Text(int id) { return TextOf(GetDlgItem(window, id)); }
    static void Press(int id) {
        SendMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0);
        ShellSystem::Pump();
    }
    static void Tap(int x, int y) {
        platform::test::Tap(x, kTop + y);
        ShellSystem::Pump();
    }
    static void TapRow(int row) { Tap(120, 30 + row * 42 + 21); }
    // The number of the conversation in row `row`, as "Rispondi" fills it in.
    static std::u16string NumberInRow(int row) {
        TapRow(row);
        if (!Shown(kReplyId))
            return u"<not opened>";
        Press(kReplyId);
        std::u16string number = Text(kNumberId);
        Press(kBackId);
        Press(kBackId);
        return number;
    }
    static void Type(int id, const std::u16string& text) {
        SetFocus(GetDlgItem(window, id));
        for (char16_t c : text)
            SendMessageW(GetDlgItem(window, id), WM_CHAR, c, 0);
        ShellSystem::Pump();
    }
    // As the engine's worker or the receive thread raises it: on a thread of
    // its own, while this one serves the windows that the handlers repaint.
    static void RaiseFromLink(long code, const Mox_Sms::Record& record) {
        std::atomic<bool> done{false};
        std::thread link([&] {
            shell->land.Event(code, const_cast<Mox_Sms::Record*>(&record), nullptr);
            done = true;
        });
        ShellSystem::PumpUntil([&] { return done.load(); });
        link.join();
        ShellSystem::Pump();
    }
    static void Shoot(const std::string& name) {
        ShellSystem::Pump();
        platform::test::SaveScreenshot(name);
    }

    static inline TempDir* folder = nullptr;
    static inline Mox_Sms::Store* store = nullptr;
    static inline ShellSystem* shell = nullptr;
    static inline EngineStandIn* engine = nullptr;
    static inline Mox_Toolkit* screen = nullptr;
    static inline HWND window = nullptr;
};

TEST_F(Messages, ConversationsAreByNumberNewestFirst) {
    Shoot("messages_list.png");
    ASSERT_TRUE(Shown(kNewId));
    // The three messages of Mario's number, written two ways, are one
    // conversation; its newest message is the newest of all.
    EXPECT_EQ(NumberInRow(0), u"+39 347 123 4567");
    EXPECT_EQ(NumberInRow(1), u"TIM");
    EXPECT_EQ(NumberInRow(2), u"3209998877");
    EXPECT_EQ(NumberInRow(3), u"3330000010");
}

TEST_F(Messages, TheListScrollsByDraggingAndStopsAtItsEnds) {
    // Up by three rows and a bit: the fourth conversation is the first that shows whole.
    platform::test::StylusDown(120, kTop + 200);
    for (int y = 200; y >= 60; y -= 20)
        platform::test::StylusMove(120, kTop + y);
    platform::test::StylusUp(120, kTop + 60);
    ShellSystem::Pump();
    EXPECT_FALSE(Shown(kReplyId)) << "a drag opens nothing";
    EXPECT_EQ(NumberInRow(0), u"3330000010");
    // Far down: the last conversation ends at the bottom of the window.
    platform::test::StylusDown(120, kTop + 230);
    for (int y = 230; y >= 35; y -= 15)
        platform::test::StylusMove(120, kTop + y);
    for (int y = 230; y >= 35; y -= 15)
        platform::test::StylusMove(120, kTop + y - 400);
    platform::test::StylusUp(120, kTop + 35 - 400);
    ShellSystem::Pump();
    Shoot("messages_scrolled.png");
    EXPECT_EQ(NumberInRow(4), u"3401234567");
    // Back to the top.
    platform::test::StylusDown(120, kTop + 40);
    platform::test::StylusMove(120, kTop + 240);
    platform::test::StylusMove(120, kTop + 900);
    platform::test::StylusUp(120, kTop + 900);
    ShellSystem::Pump();
    EXPECT_EQ(NumberInRow(0), u"+39 347 123 4567");
}

TEST_F(Messages, AConversationShowsItsMessagesAndDeletesTheChosenOneFromThePhone) {
    TapRow(0);
    ASSERT_TRUE(Shown(kReplyId));
    Shoot("messages_conversation.png");
    // Nothing chosen: nothing to delete.
    EXPECT_FALSE(Enabled(kDeleteId));
    // The newest message, at the bottom, is on the phone.
    Tap(120, 194 - 20);
    EXPECT_TRUE(Enabled(kDeleteId));
    Press(kDeleteId);
    ASSERT_EQ(engine->deleted.size(), 1u);
    Mox_Sms::Record deleted;
    ASSERT_TRUE(store->Load(engine->deleted[0], deleted));
    EXPECT_EQ(deleted.text, u"Perfetto \U0001F600");
    EXPECT_EQ(Narrow(Text(kStatusId)), "Eliminazione dal telefono in corso…");

    // The engine's worker says it is done: the record no longer names a place on the phone.
    deleted.memory.clear();
    deleted.index = -1;
    RaiseFromLink(MOX_EVENT_SMS_DELETED, deleted);
    ShellSystem::PumpUntil([] { return !Enabled(kDeleteId); });
    EXPECT_FALSE(Enabled(kDeleteId));
    EXPECT_EQ(Narrow(Text(kStatusId)), "Messaggio eliminato dal telefono");
}

TEST_F(Messages, ALongConversationOpensAtItsNewestAndScrollsBackToItsOldest) {
    std::u16string number = u"3401234567";
    ASSERT_EQ(screen->cmd(MOX_MESSAGES_OPEN, number.data()), 1);
    ShellSystem::Pump();
    Tap(120, 40); // the highest message that shows
    EXPECT_FALSE(Enabled(kDeleteId)) << "the oldest, on the phone, is out of view";
    platform::test::StylusDown(120, kTop + 60);
    for (int y = 60; y <= 3000; y += 40)
        platform::test::StylusMove(120, kTop + y);
    platform::test::StylusUp(120, kTop + 3000);
    ShellSystem::Pump();
    Shoot("messages_oldest.png");
    Tap(120, 40);
    EXPECT_TRUE(Enabled(kDeleteId)) << "scrolled back to the first message, which is on the phone";
}

TEST_F(Messages, TheFormCountsCharactersAndParts) {
    Press(kNewId);
    ASSERT_TRUE(Shown(kNumberId));
    EXPECT_FALSE(Enabled(kSendId));
    struct Case {
        std::u16string text;
        std::string count;
    };
    const Case cases[] = {
        {u"Ciao", "4 caratteri, 1 SMS, ancora 156"},
        {u"Costa 5€", "8 caratteri, 1 SMS, ancora 151"}, // € takes two septets
        {std::u16string(161, u'a'), "161 caratteri, 2 SMS, ancora 145"},
        {u"Ciao \U0001F600", "6 caratteri, 1 SMS, ancora 63 · Unicode"},
    };
    for (const Case& c : cases) {
        SetWindowTextW(GetDlgItem(window, kTextId), u"");
        Type(kTextId, c.text);
        EXPECT_EQ(Narrow(Text(kCountId)), c.count) << Narrow(c.text);
    }
    Type(kNumberId, u"3331234567");
    EXPECT_TRUE(Enabled(kSendId));
    Shoot("messages_compose.png");
}

TEST_F(Messages, ANewMessageIsSentAndItsResultShown) {
    Press(kNewId);
    Type(kNumberId, u"3331234567");
    Type(kTextId, u"Arrivo tra poco");
    Press(kSendId);
    ASSERT_EQ(engine->sent.size(), 1u);
    EXPECT_EQ(engine->sent[0].number, u"3331234567");
    EXPECT_EQ(engine->sent[0].text, u"Arrivo tra poco");
    ASSERT_TRUE(Shown(kReplyId)) << "the conversation opens";
    EXPECT_EQ(Narrow(Text(kStatusId)), "Invio in corso…");

    Mox_Sms::Record sent = Message(u"3331234567", 0, u"Arrivo tra poco", Mox_Sms::Status::Failed);
    sent.failure = u"numero non valido";
    ASSERT_TRUE(store->Save(sent));
    RaiseFromLink(MOX_EVENT_SMS_SENT, sent);
    ShellSystem::PumpUntil([] { return Text(kStatusId) != u"Invio in corso…"; });
    EXPECT_EQ(Narrow(Text(kStatusId)), "Messaggio non inviato: numero non valido");
    Shoot("messages_failed.png");
    Press(kBackId);
    EXPECT_EQ(NumberInRow(0), u"3331234567") << "the newest conversation";
}

TEST_F(Messages, ARefusedMessageIsSaidAndTheTextStays) {
    for (long answer : {0L, -1L}) {
        engine->answer = answer;
        Press(kNewId);
        SetWindowTextW(GetDlgItem(window, kTextId), u"");
        Type(kNumberId, u"333");
        Type(kTextId, u"Prova");
        // The message box is modal: a thread reads and dismisses it as the user would.
        std::u16string said;
        std::thread user([&said] {
            if (!platform::test::WaitForMessageBox(20000))
                return;
            auto boxes = platform::test::MessageBoxes();
            said = boxes[0].text;
            platform::test::DismissMessageBox(boxes[0].id);
        });
        Press(kSendId);
        user.join();
        EXPECT_EQ(Narrow(said), answer == 0 ? "Messaggio non inviato: numero o testo non valido"
                                            : "Nessun telefono connesso");
        EXPECT_TRUE(Shown(kSendId)) << answer;
        EXPECT_EQ(Text(kTextId), u"Prova") << answer;
        Press(kBackId);
    }
}

TEST_F(Messages, AMessageThatArrivesOnAnotherThreadJoinsItsConversation) {
    Mox_Sms::Record record = Message(u"3209998877", 0, u"Sei a casa?");
    ASSERT_TRUE(store->Save(record));
    RaiseFromLink(MOX_EVENT_SMS_RECEIVED, record);
    ShellSystem::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(NumberInRow(0), u"3209998877");
}

TEST_F(Messages, TheNotificationOpensTheConversationOrTheAnswer) {
    std::u16string number = u"TIM";
    EXPECT_EQ(screen->cmd(MOX_MESSAGES_OPEN, number.data()), 1);
    ShellSystem::Pump();
    EXPECT_TRUE(Shown(kReplyId));
    EXPECT_EQ(screen->cmd(MOX_MESSAGES_REPLY, number.data()), 1);
    ShellSystem::Pump();
    EXPECT_TRUE(Shown(kSendId));
    EXPECT_EQ(Text(kNumberId), u"TIM");
    EXPECT_EQ(screen->cmd(MOX_MESSAGES_OPEN, nullptr), 0);
}

} // namespace
