// The event log viewer turns every event into a row of its list: the
// picture and text of each kind of event, the time of day, the ten newest
// rows first, and rows raised by other threads while the window paints.
// The contacts service reads a vCard file of the test's, for the names of
// the calls placed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Mox_SmsStore.h"
#include "Mox_Toolkit.h"
#include "platform/controls.h"
#include "platform/irda.h"
#include "platform/test/host.h"
#include "platform/test/irda.h"
#include "platform/test/text.h"
#include "platform/user.h"
#include "shell_probes.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

// Raises events on the shell's registry, pumps the messages and reads the outcome back from the
// list control, texts by list messages and pictures from screen pixels. Shell, log and list are
// static and shared by the suite, so rows of earlier tests remain. Tests therefore look at row 0,
// the newest, or raise enough events to replace all ten rows. The time zone has to be set before
// the shell is created.
constexpr int kListId = 0x5020;
constexpr int kHeader = 20;
constexpr int kRowHeight = 18;

// A zone whose local time is 14:07:30 now, so that the rows of the next
// half minute are stamped 14:7. Set before the platform reads the zone.
void SetClockToSevenPastTwo() {
    long now = long(std::time(nullptr) % 86400);
    // The seconds local time must lie behind UTC, brought into 0 to 86399. At 20:07:30 UTC that is
    // 72450 - 50850 = 21600, giving "VTZ6:00:00". At 04:07:30 it is -36000, wrapped to 50400, and
    // the next step turns it back into -36000.
    long offset = ((now - (14 * 3600 + 7 * 60 + 30)) % 86400 + 86400) % 86400;
    if (offset > 43200)
        offset -= 86400; // POSIX zones lie within a day either side of UTC
    long magnitude = std::labs(offset);
    char zone[40];
    // In a POSIX zone string a positive offset lies west of Greenwich, so -36000 becomes
    // "VTZ-10:00:00", ten hours ahead of UTC.
    std::snprintf(zone, sizeof zone, "VTZ%s%ld:%02ld:%02ld", offset < 0 ? "-" : "",
                  magnitude / 3600, magnitude / 60 % 60, magnitude % 60);
    setenv("TZ", zone, 1);
}

std::u16string Wide(const std::string& text) {
    return platform::Utf8ToUtf16(text);
}

// The object that raised an event: its name goes into the row.
class Sender : public Mox_Base {
public:
    explicit Sender(const char* name) : Mox_Base(nullptr) { SetIdentity(name, "1", 0); }
};

class EventLog : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        SetClockToSevenPastTwo();
        folder = new TempDir;
        std::ofstream(folder->file("contacts.vcf"), std::ios::binary)
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Verdi;Anna;;;\r\nFN:Anna Verdi\r\n"
               "TEL;TYPE=CELL:+393471234567\r\nEND:VCARD\r\n";
        setenv("VANTOR_CONTACTS", folder->file("contacts.vcf").c_str(), 1);
        setenv("VANTOR_REGION", "IT", 1);
        shell = &ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu",
                                   "VT_EventLog", "libMoxS_Poutlook", "VT_Theme"});
        ASSERT_TRUE(shell->failed.empty());
        log = static_cast<Mox_Toolkit*>(shell->Find("EventLog"));
        ASSERT_NE(log, nullptr);
        shell->ShowDesktop();
        log->Show();
        ShellSystem::Pump();
        HWND window = reinterpret_cast<HWND>(log->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
        list = GetDlgItem(window, kListId);
        ASSERT_NE(list, nullptr);
    }
    static void Raise(long code, const void* data, Mox_Base* sender = nullptr) {
        shell->land.Event(code, const_cast<void*>(data), sender);
        ShellSystem::Pump();
    }
    static void Raise(long code, long value, Mox_Base* sender = nullptr) {
        Raise(code, reinterpret_cast<void*>(value), sender);
    }
    static int Rows() { return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
    static std::u16string Text(int row, int column) { return ListItemText(list, row, column); }
    // Which picture row `row` shows, told by the colours its icon has at two
    // places; -1 when none of the used pictures shows.
    static int PictureOf(int row) {
        POINT origin{0, 0};
        ClientToScreen(list, &origin);
        int x = origin.x + 2, y = origin.y + kHeader + row * kRowHeight + 1;
        COLORREF side = platform::test::ScreenPixel(x + 3, y + 8);
        COLORREF middle = platform::test::ScreenPixel(x + 7, y + 7);
        auto near = [](COLORREF c, int r, int g, int b) {
            return std::abs(GetRValue(c) - r) < 24 && std::abs(GetGValue(c) - g) < 24 &&
                   std::abs(GetBValue(c) - b) < 24;
        };
        if (near(side, 59, 130, 246))
            return 0;
        if (near(side, 34, 197, 94))
            return 3;
        if (near(side, 100, 116, 139))
            return 4;
        if (near(side, 186, 230, 253))
            return 5;
        if (near(middle, 74, 222, 128))
            return 6;
        return -1;
    }
    void Clear() {
        for (int i = 0; i < 10; ++i)
            Raise(MOX_EVENT_STILL_CONNECTED, "");
    }
    static inline TempDir* folder = nullptr;
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* log = nullptr;
    static inline HWND list = nullptr;
};

TEST_F(EventLog, ClassifiesEveryCode) {
    Sender engine("eEngine");
    struct Case {
        long code;
        const char* text;
        long value;
        int picture;
        std::u16string info;
    };
    const Case cases[] = {
        {MOX_EVENT_ENGINE_STARTED, nullptr, 0, 3, u""},
        {MOX_EVENT_TRANSPORT_CREATING, nullptr, 0, 3, u""},
        {MOX_EVENT_ENGINE_STOPPED, nullptr, 0, 4, u""},
        {4, "four", 0, 4, u"four"},
        {MOX_EVENT_SEARCHING, nullptr, 0, 5, u""},
        {MOX_EVENT_DISCOVERING, nullptr, 0, 5, u""},
        {MOX_EVENT_PHONE_IN_RANGE, "Nokia 6310", 0, 6, u"Nokia 6310"},
        {MOX_EVENT_SIGNAL, nullptr, 75, 0, u"Info: 75"},
        {MOX_EVENT_POWER_SOURCE, nullptr, -3, 0, u"Info: -3"},
        {MOX_EVENT_BATTERY_LEVEL, nullptr, 0, 0, u"Info: 0"},
        {MOX_EVENT_CALL_STATE, "VOICE", 0, 0, u"VOICE"},
        {MOX_EVENT_DIALLED, "0612345678", 0, 6, u"Chiamata a 0612345678"},
        {MOX_EVENT_OUTGOING_CALL, "NO ANSWER", 0, 6, u"Nessuna risposta"},
        {-5, "negative", 0, 0, u"negative"},
        {MOX_EVENT_QUERY_REPLY, "6310i", 0, 0, u"6310i"},
    };
    for (const Case& c : cases) {
        if (c.text)
            Raise(c.code, c.text, &engine);
        else
            Raise(c.code, c.value, &engine);
        EXPECT_EQ(PictureOf(0), c.picture) << c.code;
        EXPECT_EQ(Text(0, 1), c.info) << c.code;
        EXPECT_EQ(Text(0, 2), u"eEngine") << c.code;
        EXPECT_EQ(Text(0, 3), u"") << c.code;
    }
}

TEST_F(EventLog, ThemeChangeIsLoggedWithoutSenderOrText) {
    // The data is an object here, not a string, so the log must not read it as text.
    Raise(MOX_EVENT_THEME_CHANGED, shell->Find("ThemeManager"));
    EXPECT_EQ(PictureOf(0), 0);
    EXPECT_EQ(Text(0, 1), u"");
    EXPECT_EQ(Text(0, 2), u"") << "the theme manager raises it without a sender";
}

TEST_F(EventLog, TimeOfDayWithoutLeadingZeros) {
    Raise(MOX_EVENT_SIGNAL, 10);
    EXPECT_EQ(Text(0, 0), u"14:7");
}

TEST_F(EventLog, TenRowsNewestFirst) {
    // Raises 100 to 110: row 0 then shows 110, row 9 shows 101, and 100 has dropped out.
    for (long i = 0; i < 11; ++i)
        Raise(MOX_EVENT_BATTERY_LEVEL, 100 + i);
    ASSERT_EQ(Rows(), 10) << "the eleventh row pushes out the oldest";
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(Text(row, 1), Wide("Info: " + std::to_string(110 - row))) << row;
}

TEST_F(EventLog, TextsAreCutAtFiftyCharacters) {
    std::string info(60, 'i'), name(60, 'n');
    // Puts the digits 0 to 4 at positions 0, 10, 20, 30 and 40, so a text cut at the wrong end or
    // shifted would not match.
    for (int i = 0; i < 50; i += 10)
        info[i] = char('0' + i / 10);
    Sender sender(name.c_str());
    Raise(MOX_EVENT_OPERATOR, info.c_str(), &sender);
    std::u16string expected(info.begin(), info.begin() + 50);
    EXPECT_EQ(Text(0, 1), expected);
    EXPECT_EQ(Text(0, 2).size(), 50u);
}

// A new search's row says why the last one reached no phone, in the words
// the link says it on standard error; a search after a phone was reached
// says nothing more.
TEST_F(EventLog, ASearchSaysWhyTheLastReachedNoPhone) {
    WSADATA winsock;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &winsock), 0);
    auto searchFor = [](const std::string& phones) {
        ASSERT_TRUE(platform::test::SetPhones(phones));
        SOCKET s = socket(AF_IRDA, SOCK_STREAM, 0);
        ASSERT_NE(s, INVALID_SOCKET);
        char devices[4 + 4 * sizeof(IRDA_DEVICE_INFO)] = {};
        int length = sizeof devices;
        testing::internal::CaptureStderr();
        getsockopt(s, SOL_IRLMP, IRLMP_ENUMDEVICES, devices, &length);
        testing::internal::GetCapturedStderr();
        closesocket(s);
    };
    searchFor("nokia=serial:/nonexistent/ttyACM9");
    WCHAR why[512] = {};
    ASSERT_GT(IrdaGetLinkProblem(why, 512), 0);
    Raise(MOX_EVENT_SEARCHING, nullptr);
    std::u16string said(why);
    said = said.substr(0, said.find(u'\n')).substr(0, 50);
    EXPECT_EQ(Text(0, 3), said);
    EXPECT_NE(Text(0, 3).find(u"ttyACM9"), std::u16string::npos) << "the phone is named";

    searchFor("nokia=sim");
    Raise(MOX_EVENT_SEARCHING, nullptr);
    EXPECT_EQ(Text(0, 3), u"");
    platform::test::ResetPhones();
}

// Link threads raise events while the window thread paints and adds rows of
// its own: every row keeps its own texts together, and none is lost.
TEST_F(EventLog, RowsFromOtherThreadsStayWhole) {
    Sender engine("eEngine"), nokia("eNokia");
    Sender* senders[] = {&engine, &nokia};
    std::atomic<int> running{2};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The string lives for one pass of the loop, so its characters have to be taken by
                // the time Event returns.
                std::string text = std::string(t ? "B" : "A") + std::to_string(i);
                shell->land.Event(MOX_EVENT_REGISTRATION, text.data(), senders[t]);
            }
            // Counted down after the last Event, so once the count is 0 no thread needs the window
            // thread any more and joining cannot block on it.
            --running;
        });
    // The window thread goes on serving its windows, as its message loop does.
    for (int i = 0; running > 0 || i < 20; ++i) {
        // Adds rows with neither info nor sender between those of the two threads.
        Raise(MOX_EVENT_THEME_CHANGED, nullptr);
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
    }
    for (auto& thread : threads)
        thread.join();
    ShellSystem::Pump();
    ASSERT_EQ(Rows(), 10);
    // Higher than 49, the last number sent, so the first row found of each thread passes.
    int last[2] = {100, 100};
    for (int row = 0; row < 10; ++row) {
        std::u16string info = Text(row, 1), name = Text(row, 2);
        // A row of the window thread: a sender's name in it would mean that two rows got mixed.
        if (info.empty()) {
            EXPECT_EQ(name, u"") << row;
            continue;
        }
        // Index 1 is the thread that writes B and sends as eNokia. Reading down, B49, A49, A48 is
        // in order, while A48 followed by A49 fails.
        int t = info[0] == u'B';
        EXPECT_EQ(name, t ? u"eNokia" : u"eEngine") << row;
        int number = std::stoi(std::string(info.begin() + 1, info.end()));
        EXPECT_LT(number, last[t]) << "each thread's rows newest first";
        last[t] = number;
    }
}

// A text message's events carry its record, never a text: the row says
// whose message it is and what became of it.
TEST_F(EventLog, TextMessagesSayWhoseAndWhatBecameOfThem) {
    Sender driver("DriverNokia");
    Mox_Sms::Record message;
    message.number = u"+393471234567";
    message.text = u"Ci vediamo alle otto davanti al cinema, porta i biglietti";
    Raise(MOX_EVENT_SMS_RECEIVED, &message, &driver);
    EXPECT_EQ(Text(0, 1), u"SMS da +393471234567: Ci vediamo alle otto davanti");
    EXPECT_EQ(Text(0, 2), u"DriverNokia");
    message.direction = Mox_Sms::Direction::Sent;
    message.status = Mox_Sms::Status::Failed;
    message.failure = u"rete occupata";
    Raise(MOX_EVENT_SMS_SENT, &message, &driver);
    EXPECT_EQ(Text(0, 1), u"SMS a +393471234567 non inviato: rete occupata");
    message.status = Mox_Sms::Status::Sent;
    Raise(MOX_EVENT_SMS_SENT, &message, &driver);
    EXPECT_EQ(Text(0, 1), u"SMS a +393471234567 inviato");
    Raise(MOX_EVENT_SMS_DELETED, &message, &driver);
    EXPECT_EQ(Text(0, 1), u"SMS di +393471234567 eliminato dal telefono");
    int rows = Rows();
    Raise(MOX_EVENT_SMS_RECEIVED, nullptr, &driver);
    EXPECT_EQ(Rows(), rows) << "no record, no row";
}

// A call placed reads as its bubble says it: whom it calls, by the
// contact's name too where the address book has the number, then each state
// in the bubble's words. A word no driver raises shows as it came.
TEST_F(EventLog, ACallPlacedSaysWhomItCallsAndEachStateInWords) {
    Sender driver("DriverNokia");
    struct Case {
        long code;
        const char* text;
        std::u16string info;
    };
    const Case cases[] = {
        {MOX_EVENT_DIALLED, "+393471234567", u"Chiamata a +393471234567 (Anna Verdi)"},
        {MOX_EVENT_DIALLED, "3471234567", u"Chiamata a 3471234567 (Anna Verdi)"},
        {MOX_EVENT_DIALLED, "*#06#", u"Chiamata a *#06#"},
        {MOX_EVENT_OUTGOING_CALL, "DIALLING", u"Composizione del numero"},
        {MOX_EVENT_OUTGOING_CALL, "ALERTING", u"Squilla"},
        {MOX_EVENT_OUTGOING_CALL, "ACTIVE", u"In conversazione"},
        {MOX_EVENT_OUTGOING_CALL, "ENDED", u"Chiamata terminata"},
        {MOX_EVENT_OUTGOING_CALL, "BUSY", u"Occupato"},
        {MOX_EVENT_OUTGOING_CALL, "NO CARRIER", u"Chiamata interrotta"},
        {MOX_EVENT_OUTGOING_CALL, "NO DIALTONE", u"Nessuna linea: il telefono non è in rete"},
        {MOX_EVENT_OUTGOING_CALL, "ERROR", u"Il telefono ha rifiutato la chiamata"},
        {MOX_EVENT_OUTGOING_CALL, "HELD", u"HELD"},
        {MOX_EVENT_OUTGOING_CALL, nullptr, u""},
    };
    for (const Case& c : cases) {
        Raise(c.code, c.text, &driver);
        EXPECT_EQ(PictureOf(0), 6) << c.code;
        EXPECT_EQ(Text(0, 1), c.info) << (c.text ? c.text : "null");
        EXPECT_EQ(Text(0, 2), u"DriverNokia");
        EXPECT_EQ(Text(0, 3), u"");
    }
}

TEST_F(EventLog, Screenshot) {
    Sender engine("eEngine"), nokia("eNokia");
    // Ten events fill the list, so no row of an earlier test is left in the picture.
    Raise(MOX_EVENT_ENGINE_STARTED, nullptr, &engine);
    Raise(MOX_EVENT_SEARCHING, nullptr, &engine);
    Raise(MOX_EVENT_DISCOVERING, nullptr, &engine);
    Raise(MOX_EVENT_PHONE_IN_RANGE, "Nokia 6310i", &engine);
    Raise(MOX_EVENT_CONNECTED, "Nokia 6310i", &engine);
    Raise(MOX_EVENT_SIGNAL, 75, &nokia);
    Raise(MOX_EVENT_BATTERY_LEVEL, 60, &nokia);
    Raise(MOX_EVENT_OPERATOR, "I TIM", &nokia);
    Raise(MOX_EVENT_CALL_STATE, "VOICE", &nokia);
    Raise(MOX_EVENT_ENGINE_STOPPED, nullptr, &engine);
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/eventlog.png"));
}

} // namespace
