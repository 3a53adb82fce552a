// Vantor as a whole: the real launcher, started from an application folder
// with its module list, plug-ins and themes, runs on a thread of its own;
// the test's thread plays the person with taps on the tray icon, the menus
// and the call's bubble; the phone is the simulated one that the infrared
// link reaches. The launcher runs once a process, so CTest gives every test
// a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/test/host.h>
#include <platform/test/irda.h>
#include <platform/test/kernel.h>
#include <platform/test/shell.h>
#include <platform/test/sound.h>
#include <platform/test/text.h>
#include <platform/test/user.h>
#include <simphone/Phone.h>
#include <simphone/SmsPdu.h>

#include "Launcher.h"
#include "Mox_SmsDecoder.h"
#include "app_folder.h"
#include "launcher_run.h"
#include "program.h"
#include "screen_reader.h"
#include "session_bus.h"
#include "temp_dir.h"
#include "user.h"

namespace test = platform::test;

namespace {

constexpr const char* kPhoneName = "Nokia 6310i";
constexpr double kTimeScale = 10;
constexpr DWORD kPollPeriod = 5000;
// How long a menu whose grayed item was tapped is watched for closing.
constexpr DWORD kMenuStaysOpen = 5000;

// Where the phone screen, a component window at y 23, draws its pictures.
constexpr int kTop = 23;
constexpr POINT kSignalAt{15, kTop + 1};
constexpr POINT kBatteryAt{130, kTop};
constexpr POINT kStatusAt{15, kTop + 145};
constexpr POINT kOperatorAt{85, kTop + 140};
const std::vector<std::string> kSignals = {"signal_0", "signal_10", "signal_50", "signal_75",
                                           "signal_100"};
const std::vector<std::string> kBatteries = {"batt_0",   "batt_10",  "batt_50",
                                             "batt_100", "batt_150", "batt_200"};
const std::vector<std::string> kStatuses = {"phone_normal", "phone_incoming"};
const std::vector<std::string> kOperators = {"operator", "I TIM", "I WIND", "Vantor Net"};

// The lists of the event log and of the plug-in list; their rows begin
// with a time or a number, then a text and an object's name.
constexpr int kEventList = 0x5020;
constexpr int kPluginList = 0x5004;
constexpr int kListColumns = 3;

struct Contact {
    const char* first;
    const char* last;
    const char* mobile;
};
const Contact kContacts[] = {{"Anna", "Verdi", "+393401112222"}, {"Luca", "Neri", "+393409998888"}};

// Exit is to end the program within a second, on the real clock.
// Sanitizer builds run several times slower, so there the bound is ten.
#if VANTOR_SANITIZED
constexpr auto kExitGoal = std::chrono::seconds(10);
#else
constexpr auto kExitGoal = std::chrono::seconds(1);
#endif

std::string Narrow(const std::u16string& text) {
    return platform::Utf16ToUtf8(text.c_str());
}

std::u16string Wide(const std::string& text) {
    return platform::Utf8ToUtf16(text);
}

int ThreadCount() {
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return int(std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)));
}

std::string ShippedModuleList() {
    std::ifstream in(std::string(VANTOR_APP_DIR) + "/VantorPreLoad.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `list` with `line` put in front of the line `before`.
std::string Inserted(std::string list, const std::string& line, const std::string& before) {
    size_t at = list.find(before + "\n");
    return at == std::string::npos ? list : list.insert(at, line + "\n");
}

std::string Removed(std::string list, const std::string& line) {
    size_t at = list.find(line + "\n");
    return at == std::string::npos ? list : list.erase(at, line.size() + 1);
}

using Rows = std::vector<std::vector<std::u16string>>;

bool HasRow(const Rows& rows, const std::u16string& text, const std::u16string& sender) {
    for (const auto& row : rows)
        if (row[1] == text && row[2] == sender)
            return true;
    return false;
}

int CountRows(const Rows& rows, const std::u16string& text, const std::u16string& sender) {
    int count = 0;
    for (const auto& row : rows)
        count += row[1] == text && row[2] == sender;
    return count;
}

std::string Describe(const Rows& rows) {
    std::string out;
    for (const auto& row : rows)
        out += "[" + Narrow(row[1]) + " | " + Narrow(row[2]) + "] ";
    return out;
}

// Where the bubbles that show cover the screen.
RECT BubblesNow() {
    RECT covered{};
    for (const test::BubbleInfo& bubble : test::Bubbles()) {
        if (!bubble.showing || bubble.rect.right <= bubble.rect.left)
            continue;
        if (covered.right <= covered.left) {
            covered = bubble.rect;
            continue;
        }
        covered.left = std::min(covered.left, bubble.rect.left);
        covered.top = std::min(covered.top, bubble.rect.top);
        covered.right = std::max(covered.right, bubble.rect.right);
        covered.bottom = std::max(covered.bottom, bubble.rect.bottom);
    }
    return covered;
}

size_t SoundsPlayed(const std::string& file) {
    size_t count = 0;
    for (const test::PlayedSound& sound : test::PlayedSounds())
        count += std::filesystem::path(sound.path).filename() == file;
    return count;
}

bool Logged(const std::vector<std::string>& log, const std::string& command) {
    return std::find(log.begin(), log.end(), command) != log.end();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + " ";
    return out;
}

class Session : public testing::Test {
protected:
    Session() : m_screen(std::string(VANTOR_APP_DIR) + "/themes/default") {}

    void SetUp() override {
        if (s_launcherRan)
            FAIL() << "the launcher runs once a process: run one test a process "
                      "(--gtest_filter), as CTest does";
    }

    void TearDown() override {
        if (!m_launcher)
            return;
        if (!m_launcher->Ended()) {
            m_user.CloseMenu();
            m_user.Choose(u"Exit");
            EXPECT_TRUE(m_launcher->WaitForEnd(std::chrono::seconds(120)));
        }
        for (const std::u16string& box : m_user.MessageBoxesSeen())
            ADD_FAILURE() << "message box " << Narrow(box);
    }

    // A test with a module list of its own runs again from a folder of its
    // own; true in the run that started that one, which has nothing more to do.
    bool RunFromOwnFolder(const std::string& moduleList) {
        if (AppFolder::RunningInOne())
            return false;
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        AppFolder folder(moduleList);
        EXPECT_EQ(folder.Run(std::string(info->test_suite_name()) + "." + info->name()), 0)
            << "the run from its own folder failed; its output is above";
        return true;
    }

    // The person's address book, the phone in range and the sped-up clock
    // are the platform's settings; the launcher starts with them.
    void StartLauncher(const char16_t* commandLine = u"") {
        s_launcherRan = true;
        StartDesktop();
        std::ofstream contacts(m_home.file("contacts.vcf"));
        for (const Contact& c : kContacts)
            contacts << "BEGIN:VCARD\nVERSION:3.0\nN:" << c.last << ";" << c.first
                     << ";;;\nFN:" << c.first << " " << c.last << "\nTEL;TYPE=CELL:" << c.mobile
                     << "\nEND:VCARD\n";
        contacts.close();
        setenv("VANTOR_CONTACTS", m_home.file("contacts.vcf").c_str(), 1);
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1); // the messages it keeps
        setenv("VANTOR_PHONES", (std::string(kPhoneName) + "=sim").c_str(), 1);
        test::SetTimeScale(kTimeScale);
        m_launcher = std::make_unique<LauncherRun>(commandLine);
        ASSERT_TRUE(m_user.WaitFor([] { return User::LauncherTrayIcon().has_value(); }));
    }

    // The desktop the program meets: the test's own bus when it made one;
    // VANTOR_TEST_DESKTOP "bus" (a bus, no notification server) or
    // "server" runs a test that knows nothing of the desktop on one.
    void StartDesktop() {
        const char* desktop = std::getenv("VANTOR_TEST_DESKTOP");
        std::string kind = desktop ? desktop : "";
        if (!m_bus && (kind == "bus" || kind == "server")) {
            m_bus = std::make_unique<SessionBus>();
            ASSERT_TRUE(m_bus->Running());
            if (kind == "server") {
                ASSERT_TRUE(m_bus->StartNotificationServer());
            }
        }
    }

    // A desktop with a notification server: false (and the test skipped)
    // where dbus-daemon or python3-dbusmock is missing.
    bool StartNotificationServer() {
        if (!SessionBus::Available())
            return false;
        m_bus = std::make_unique<SessionBus>();
        EXPECT_TRUE(m_bus->Running());
        EXPECT_TRUE(m_bus->StartNotificationServer());
        return true;
    }

    // The Notify calls that opened a new notification, in order: the mock
    // gives them the ids 1, 2, 3 ...
    std::vector<std::string> NewNotifications() const {
        return LinesWith(m_bus->NotificationCalls(), {"Notify \"Vantor\" 0 "});
    }

    bool WaitForNotifications(size_t count) {
        return m_user.WaitFor([&] { return NewNotifications().size() >= count; });
    }

    bool WaitForServerCall(const std::string& call) {
        return m_user.WaitFor(
            [&] { return !LinesWith(m_bus->NotificationCalls(), {call}).empty(); });
    }

    static simphone::Phone& Phone() { return test::SimulatedPhone(kPhoneName); }

    // The tray picture that shows: one of the launcher's icons, or 0.
    static WORD TrayPicture() {
        auto icon = User::LauncherTrayIcon();
        if (!icon)
            return 0;
        for (WORD picture : {launcher::kTrayStopped, launcher::kTrayRunning, launcher::kTrayFailed})
            if (icon->icon == LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(picture)))
                return picture;
        return 0;
    }

    bool WaitForTray(WORD picture, DWORD timeoutMs = User::kPatience) {
        return m_user.WaitFor([picture] { return TrayPicture() == picture; }, timeoutMs);
    }

    bool WaitForCommand(const std::string& command) {
        return m_user.WaitFor([&] { return Logged(Phone().Log(), command); });
    }

    // "Visualizza": the desktop fills the screen.
    void ShowDesktop() {
        ASSERT_TRUE(m_user.Choose(u"Visualizza"));
        ASSERT_TRUE(m_user.WaitFor([] { return !test::TaskbarShowing(); }));
    }

    // "Start", and the phone answers the first poll.
    void StartLink() {
        ASSERT_TRUE(m_user.Choose(u"Start"));
        EXPECT_TRUE(WaitForTray(launcher::kTrayRunning)) << TrayPicture();
        ASSERT_TRUE(WaitForCommand("AT+CSQ")) << Joined(Phone().Log());
    }

    void OpenPhoneScreen() {
        if (test::TaskbarShowing())
            ShowDesktop();
        ASSERT_TRUE(m_user.OpenScreen(u"Phone"));
    }

    std::string PictureAt(const std::vector<std::string>& candidates, POINT at,
                          const RECT& covered = {}) const {
        return m_screen.PictureAt(candidates, at.x, at.y, covered);
    }

    bool WaitForPhoneValues(const std::string& signal, const std::string& battery,
                            const std::string& op) {
        return m_user.WaitFor([&] {
            return PictureAt(kSignals, kSignalAt) == signal &&
                   PictureAt(kBatteries, kBatteryAt) == battery &&
                   PictureAt(kOperators, kOperatorAt) == op;
        });
    }

    std::string PhoneValues() const {
        return PictureAt(kSignals, kSignalAt) + ", " + PictureAt(kBatteries, kBatteryAt) + ", " +
               PictureAt(kOperators, kOperatorAt);
    }

    static Rows EventRows() {
        return ScreenReader::ListRows(u"EventLog", kEventList, kListColumns);
    }

    static void Snap(const std::string& name) {
        std::filesystem::create_directories("screenshots");
        test::SaveScreenshot("screenshots/launcher_session_" + name + ".png");
    }

    static inline bool s_launcherRan = false;
    std::unique_ptr<SessionBus> m_bus; // goes after the launcher
    TempDir m_home;
    User m_user;
    ScreenReader m_screen;
    std::unique_ptr<LauncherRun> m_launcher;
};

TEST_F(Session, StartLinksThePhoneTheScreensFollowItAndExitEndsEverything) {
    Phone().SetSignal(8);
    Phone().SetBattery(0, 30);
    Phone().SetOperator("I WIND");
    StartLauncher();
    EXPECT_EQ(TrayPicture(), launcher::kTrayStopped);
    ShowDesktop();
    const int threadsBefore = ThreadCount();

    StartLink();
    EXPECT_FALSE(m_user.Choose(u"Start", kMenuStaysOpen)) << "Start is grayed while the link runs";
    ASSERT_TRUE(m_user.CloseMenu());
    OpenPhoneScreen();
    EXPECT_TRUE(WaitForPhoneValues("signal_50", "batt_50", "I WIND")) << PhoneValues();
    Snap("phone");
    // Each poll brings the phone's news to the screen.
    Phone().SetSignal(31);
    Phone().SetBattery(1, 50);
    Phone().SetOperator("Vantor Net");
    EXPECT_TRUE(WaitForPhoneValues("signal_100", "batt_200", "Vantor Net")) << PhoneValues();

    ASSERT_TRUE(m_user.OpenScreen(u"EventLog"));
    EXPECT_TRUE(m_user.WaitFor([] {
        Rows rows = EventRows();
        return CountRows(rows, Wide(kPhoneName), u"eEngine") >= 2 &&
               HasRow(rows, u"Info: 155", u"DriverNokia") &&
               HasRow(rows, u"Vantor Net", u"DriverNokia");
    })) << Describe(EventRows());
    Snap("eventlog");

    ASSERT_TRUE(m_user.Choose(u"Exit"));
    ASSERT_TRUE(m_launcher->WaitForEnd(std::chrono::seconds(60)));
    EXPECT_EQ(m_launcher->ExitCode(), 0);
    EXPECT_LE(m_launcher->EndTime() - m_user.LastChoice(), kExitGoal);
    EXPECT_FALSE(User::LauncherTrayIcon().has_value());
    EXPECT_TRUE(m_user.WaitFor([] { return !Phone().Linked(); }));
    // Every thread of the link has ended, and so has the launcher's.
    EXPECT_TRUE(m_user.WaitFor([&] { return ThreadCount() <= threadsBefore - 1; }))
        << ThreadCount() << " threads; " << threadsBefore << " before Start";
}

TEST_F(Session, CallsRingInAndAreAnsweredRejectedOrLetGo) {
    StartLauncher();
    ShowDesktop();
    StartLink();
    OpenPhoneScreen();
    struct Call {
        const char* number;
        const char* name; // null: nobody in the address book has the number
        const char16_t* button;
        const char* command; // what the button sends the phone; null: nothing
        int rings;           // 0: until answered or rejected
    };
    const Call calls[] = {
        {kContacts[0].mobile, "Anna Verdi", u"Rispondi", "ATA", 0},
        {kContacts[1].mobile, "Luca Neri", u"Rifiuta", "AT+CHUP", 0},
        {"+390612345678", nullptr, u"Nascondi", nullptr, 1},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.number);
        // The end of the call before has gone from the newest ten events,
        // so an end seen below is this call's own.
        ASSERT_TRUE(m_user.WaitFor([] { return !HasRow(EventRows(), u"X", u"DriverNokia"); }));
        ASSERT_TRUE(m_user.WaitFor([] { return !test::SoundPlaying(); }));
        const size_t rings = SoundsPlayed("call.wav"), ends = SoundsPlayed("call_off.wav");
        Phone().ClearLog();
        Phone().Ring(call.number, call.rings);

        std::optional<test::BubbleInfo> bubble;
        ASSERT_TRUE(
            m_user.WaitFor([&] { return (bubble = User::BubbleWith(call.button)).has_value(); }));
        std::vector<std::string> shown = {"Il telefono sta squillando!", "Numero:", call.number};
        if (call.name)
            shown.insert(shown.end(), {"Nome:", call.name});
        EXPECT_EQ(Lines(Narrow(bubble->text)), shown);
        EXPECT_TRUE(m_user.WaitFor([&] { return SoundsPlayed("call.wav") == rings + 1; }));
        EXPECT_TRUE(m_user.WaitFor(
            [&] { return PictureAt(kStatuses, kStatusAt, BubblesNow()) == "phone_incoming"; }));
        if (&call == &calls[0])
            Snap("call");

        // A hang-up answered OK ends the call at once: the ring's sound has
        // played out first, so that the end's sound is not skipped.
        if (call.command && std::string(call.command) == "AT+CHUP") {
            ASSERT_TRUE(m_user.WaitFor([] { return !test::SoundPlaying(); }));
        }
        // The bubble is laid out again at each ring, so a tap may miss;
        // it is given again while the button shows.
        bool done = false;
        for (int taps = 0; taps < 3 && !done; ++taps) {
            ASSERT_TRUE(m_user.TapBubbleButton(call.button));
            done = m_user.WaitFor(
                [&] {
                    return call.command ? Logged(Phone().Log(), call.command)
                                        : !User::BubbleWith(call.button);
                },
                3 * kPollPeriod);
        }
        EXPECT_TRUE(done || (call.command && WaitForCommand(call.command)))
            << Joined(Phone().Log());

        // The call ends: event 12 with "X" from the phone driver. An answered
        // call lasts until the caller hangs up, here once the ring's sound
        // has played out, so that the end's sound is not skipped.
        if (call.command && std::string(call.command) == "ATA") {
            ASSERT_TRUE(m_user.WaitFor([] { return !test::SoundPlaying(); }));
            Phone().Hangup();
        }
        bool ended = false;
        EXPECT_TRUE(m_user.WaitFor([&] {
            ended = ended || HasRow(EventRows(), u"X", u"DriverNokia");
            return ended && SoundsPlayed("call_off.wav") == ends + 1;
        })) << Describe(EventRows());
        EXPECT_TRUE(m_user.WaitFor(
            [&] { return PictureAt(kStatuses, kStatusAt, BubblesNow()) == "phone_normal"; }));
        if (!call.command) {
            EXPECT_FALSE(Logged(Phone().Log(), "ATA"));
            EXPECT_FALSE(Logged(Phone().Log(), "AT+CHUP"));
        }
    }
}

// Where the default theme's keypad has its keys on the screen.
POINT PadKey(char key) {
    if (key == '0')
        return {120, kTop + 177};
    if (key == 'C') // "Chiama"
        return {120, kTop + 217};
    const int i = key - '1';
    return {56 + 64 * (i % 3), kTop + 63 + 38 * (i / 3)};
}

// Row `row` of the phonebook's list, under its frame and header.
POINT PhonebookRow(int row) {
    return {120, kTop + 2 + 20 + 18 * row + 9};
}

TEST_F(Session, TheKeypadAndThePhonebookDialThroughThePhone) {
    StartLauncher();
    ShowDesktop();
    StartLink();
    Phone().ClearLog();

    ShowDesktop(); // "Start" was chosen in the tray, beside the desktop
    ASSERT_TRUE(m_user.OpenScreen(u"eNum"));
    const POINT zero = PadKey('0');
    test::StylusDown(zero.x, zero.y); // held: a leading '+'
    Sleep(1500);
    test::StylusUp(zero.x, zero.y);
    for (char key : std::string(kContacts[0].mobile).substr(1) + "C") {
        const POINT at = PadKey(key);
        User::Tap(at.x, at.y);
    }
    Snap("keypad");
    EXPECT_TRUE(WaitForCommand("ATD" + std::string(kContacts[0].mobile) + ";"))
        << Joined(Phone().Log());
    Phone().Hangup();
    // The call's bubble, where there is one, closes by itself once it ended.
    ASSERT_TRUE(m_user.WaitFor([] { return BubblesNow().left >= BubblesNow().right; }));

    ASSERT_TRUE(m_user.OpenScreen(u"Phonebook"));
    const POINT neri = PhonebookRow(0); // Neri before Verdi
    User::Tap(neri.x, neri.y);
    User::Tap(100, 10); // the top bar's menu of the screen that shows
    test::MenuInfo menu{};
    ASSERT_TRUE(m_user.WaitFor([&] { return test::ShowingMenu(&menu); }));
    auto call = std::find(menu.texts.begin(), menu.texts.end(), u"Chiama");
    ASSERT_NE(call, menu.texts.end());
    Snap("phonebook_menu");
    User::TapCentre(menu.items[size_t(call - menu.texts.begin())]);
    EXPECT_TRUE(WaitForCommand("ATD" + std::string(kContacts[1].mobile) + ";"))
        << Joined(Phone().Log());
    Phone().Hangup();
}

TEST_F(Session, ALostLinkComesBackAndStopEndsTheLinkAtOnce) {
    Phone().SetOperator("I WIND");
    StartLauncher();
    ShowDesktop();
    const int threadsBefore = ThreadCount();
    StartLink();
    OpenPhoneScreen();
    ASSERT_TRUE(m_user.WaitFor([&] { return PictureAt(kOperators, kOperatorAt) == "I WIND"; }));

    Phone().Drop();
    // The engine finds the link gone at its next poll (event 16): the screen
    // forgets the phone's values while no link is up.
    EXPECT_TRUE(m_user.WaitFor([&] {
        bool down = !Phone().Linked() && Phone().Links() == 1;
        bool forgotten = PictureAt(kOperators, kOperatorAt) == "operator";
        return down && forgotten && Phone().Links() == 1;
    })) << PhoneValues();
    // It finds the phone again, and polls it as before.
    EXPECT_TRUE(m_user.WaitFor([] { return Phone().Links() == 2 && Phone().Linked(); }));
    Phone().ClearLog();
    EXPECT_TRUE(WaitForCommand("AT+CSQ")) << Joined(Phone().Log());
    EXPECT_TRUE(m_user.WaitFor([&] { return PictureAt(kOperators, kOperatorAt) == "I WIND"; }));

    ASSERT_TRUE(m_user.Choose(u"Stop"));
    EXPECT_TRUE(WaitForTray(launcher::kTrayStopped)) << TrayPicture();
    // What was sent before the link closed has been read once the phone
    // sees the link end; from then on nothing comes.
    EXPECT_TRUE(m_user.WaitFor([] { return !Phone().Linked(); }));
    Phone().ClearLog();
    EXPECT_FALSE(m_user.WaitFor([] { return !Phone().Log().empty(); }, 3 * kPollPeriod))
        << Joined(Phone().Log());
    EXPECT_TRUE(m_user.WaitFor([&] { return ThreadCount() <= threadsBefore; }))
        << ThreadCount() << " threads; " << threadsBefore << " before Start";

    ASSERT_TRUE(m_user.Choose(u"Start"));
    EXPECT_TRUE(WaitForTray(launcher::kTrayRunning)) << TrayPicture();
    EXPECT_TRUE(m_user.WaitFor([] { return Phone().Links() == 3 && Phone().Linked(); }));
}

TEST_F(Session, AMissingPluginShowsTheFailurePictureAndTheOthersStillLoad) {
    if (RunFromOwnFolder(Inserted(ShippedModuleList(), "libMoxX_Missing", "libMoxS_Sound")))
        return;
    StartLauncher();
    EXPECT_TRUE(WaitForTray(launcher::kTrayFailed)) << TrayPicture();
    ShowDesktop();
    ASSERT_TRUE(m_user.OpenScreen(u"PluginList"));
    Snap("plugins");
    std::vector<std::u16string> names;
    for (const auto& row : ScreenReader::ListRows(u"PluginList", kPluginList, kListColumns))
        names.push_back(row[1]);
    for (const char16_t* loaded :
         {u"eLand", u"Mox_Display", u"ThemeManager", u"eDesktop", u"eSounds", u"DriverIrda",
          u"DriverNokia", u"eEngine", u"Phone", u"EventLog", u"PluginList"})
        EXPECT_NE(std::find(names.begin(), names.end(), loaded), names.end()) << Narrow(loaded);
    // The link works as ever.
    StartLink();
}

TEST_F(Session, TheEngineListedBeforeTheDisplayHostMakesStartFail) {
    std::string list = Removed(ShippedModuleList(), "libMoxEngine");
    if (RunFromOwnFolder("libMoxEngine\n" + list))
        return;
    StartLauncher();
    ShowDesktop(); // the display host came after the engine and wired the rest
    EXPECT_EQ(TrayPicture(), launcher::kTrayStopped) << "every module loaded";
    ASSERT_TRUE(m_user.Choose(u"Start"));
    EXPECT_TRUE(WaitForTray(launcher::kTrayFailed)) << TrayPicture();
    // The menu is as it was: "Stop" grayed, "Start" there to try again.
    EXPECT_FALSE(m_user.Choose(u"Stop", kMenuStaysOpen));
    ASSERT_TRUE(m_user.CloseMenu());
    EXPECT_EQ(TrayPicture(), launcher::kTrayFailed);
    ASSERT_TRUE(m_user.Choose(u"Start"));
    EXPECT_FALSE(m_user.WaitFor([] { return Phone().Links() > 0; }, 2 * kPollPeriod))
        << "no link ever starts";
    EXPECT_EQ(TrayPicture(), launcher::kTrayFailed);
}

TEST_F(Session, ACallOnTheDesktopIsAnsweredFromItsNotificationAndAMissedOneStaysThere) {
    if (!StartNotificationServer())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    StartLauncher();
    ShowDesktop();
    StartLink();

    Phone().Ring(kContacts[0].mobile, 0);
    ASSERT_TRUE(WaitForNotifications(1)) << Joined(m_bus->NotificationCalls());
    std::string call = NewNotifications()[0];
    EXPECT_NE(call.find("\"Anna Verdi\" \"+393401112222\" [\"answer\", \"Rispondi\", "
                        "\"reject\", \"Rifiuta\"]"),
              std::string::npos)
        << call;
    for (const char* hint :
         {"\"urgency\": 2", "\"category\": \"call.incoming\"",
          "\"desktop-entry\": \"org.vantor.Vantor\"", "\"suppress-sound\": True"})
        EXPECT_NE(call.find(hint), std::string::npos) << hint << " in " << call;
    ASSERT_TRUE(m_user.WaitFor([] { return User::BubbleWith(u"Rispondi").has_value(); }));

    // "answer" on the desktop does what the bubble's "Rispondi" does.
    ASSERT_TRUE(m_bus->InvokeAction(1, "answer"));
    EXPECT_TRUE(WaitForCommand("ATA")) << Joined(Phone().Log());
    EXPECT_TRUE(WaitForServerCall("CloseNotification 1")) << Joined(m_bus->NotificationCalls());
    EXPECT_TRUE(m_user.WaitFor([] { return !User::BubbleWith(u"Rispondi"); }));
    // The answered call lasts until the phone ends it.
    Phone().Hangup();
    EXPECT_TRUE(m_user.WaitFor([] { return HasRow(EventRows(), u"X", u"DriverNokia"); }));
    EXPECT_EQ(NewNotifications().size(), 1u) << "the rings replaced the one notification";
    EXPECT_TRUE(LinesWith(m_bus->NotificationCalls(), {"Chiamata persa"}).empty());

    // A call nobody answers: its notification and its bubble go when it
    // stops ringing, and "Chiamata persa" stays, on the desktop and in the shell.
    ASSERT_TRUE(m_user.WaitFor([] { return !HasRow(EventRows(), u"X", u"DriverNokia"); }));
    Phone().Ring("+390612345678", 1);
    ASSERT_TRUE(WaitForNotifications(3)) << Joined(m_bus->NotificationCalls());
    EXPECT_NE(NewNotifications()[1].find("\"Vantor\" \"+390612345678\""), std::string::npos)
        << NewNotifications()[1];
    std::string missed = NewNotifications()[2];
    EXPECT_NE(missed.find("\"Chiamata persa\" \"+390612345678\n"), std::string::npos) << missed;
    EXPECT_NE(missed.find("\"urgency\": 1"), std::string::npos) << missed;
    EXPECT_NE(missed.find("\"category\": \"call.unanswered\""), std::string::npos) << missed;
    EXPECT_NE(missed.find("[\"default\", \"\"]"), std::string::npos) << missed;
    EXPECT_TRUE(WaitForServerCall("CloseNotification 2")) << Joined(m_bus->NotificationCalls());
    EXPECT_TRUE(m_user.WaitFor([] { return !User::BubbleWith(u"Rispondi"); }));
    EXPECT_TRUE(m_user.WaitFor([] { return User::BubbleWith(u"Visualizza").has_value(); }));
    EXPECT_FALSE(Logged(Phone().Log(), "AT+CHUP"));

    // A click on it opens the event log, which holds the call.
    ASSERT_TRUE(m_bus->InvokeAction(3, "default"));
    EXPECT_TRUE(m_user.WaitFor([] { return User::Showing(u"EventLog"); }));
    EXPECT_TRUE(WaitForServerCall("CloseNotification 3")) << Joined(m_bus->NotificationCalls());
    EXPECT_TRUE(m_user.WaitFor([] { return !User::BubbleWith(u"Visualizza"); }));
}

// A tel: link that starts Vantor: it connects and dials, the call shows in
// the shell and on the desktop with its state, and "Termina" there ends it.
TEST_F(Session, ACallPlacedShowsOnTheDesktopWithItsStateAndItsActionEndsIt) {
    if (!StartNotificationServer())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    Phone().SetDialOutcome(simphone::DialOutcome::Answer, 3000);
    StartLauncher(u"--call tel:+39-340-111-2222");
    ASSERT_TRUE(WaitForCommand("ATD+393401112222;")) << Joined(Phone().Log());
    ASSERT_TRUE(m_user.WaitFor([] { return User::BubbleWith(u"Termina").has_value(); }));
    std::string text = Narrow(User::BubbleWith(u"Termina")->text);
    EXPECT_NE(text.find("Chiamata in corso\nNome:\nAnna Verdi\nNumero:\n+393401112222"),
              std::string::npos)
        << text;

    ASSERT_TRUE(WaitForNotifications(1)) << Joined(m_bus->NotificationCalls());
    std::string placed = NewNotifications()[0];
    EXPECT_NE(placed.find("\"Chiamata in corso\" \"Anna Verdi\n+393401112222\n"), std::string::npos)
        << placed;
    EXPECT_NE(placed.find("[\"hangup\", \"Termina\"]"), std::string::npos) << placed;
    EXPECT_NE(placed.find("\"category\": \"call\""), std::string::npos) << placed;
    ASSERT_TRUE(WaitForServerCall("In conversazione")) << Joined(m_bus->NotificationCalls());

    ASSERT_TRUE(m_bus->InvokeAction(1, "hangup"));
    EXPECT_TRUE(WaitForCommand("AT+CHUP")) << Joined(Phone().Log());
    EXPECT_TRUE(WaitForServerCall("\"category\": \"call.ended\""))
        << Joined(m_bus->NotificationCalls());
    EXPECT_TRUE(m_user.WaitFor([] { return User::BubbleWith(u"Chiudi").has_value(); }));
    // Said a few seconds, then gone in the shell and on the desktop.
    EXPECT_TRUE(WaitForServerCall("CloseNotification 1")) << Joined(m_bus->NotificationCalls());
    EXPECT_TRUE(m_user.WaitFor([] { return !User::BubbleWith(u"Chiudi"); }));
    EXPECT_TRUE(LinesWith(m_bus->NotificationCalls(), {"Chiamata persa"}).empty())
        << "a call placed is no missed call";
    EXPECT_EQ(Phone().Call(), simphone::CallState::Idle);
}

TEST_F(Session, ATextMessageIsANotificationAnsweredInPlaceAndKeptInMessaggi) {
    if (!SessionBus::Available())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    m_bus = std::make_unique<SessionBus>();
    ASSERT_TRUE(m_bus->Running());
    ASSERT_TRUE(m_bus->StartNotificationServer("body actions inline-reply"));
    StartLauncher();
    ShowDesktop();
    StartLink();

    simphone::SmsDeliver message;
    message.sender = kContacts[0].mobile;
    message.text = u"Ci sei stasera?";
    message.utcSeconds = std::time(nullptr) - 120; // sent two minutes ago
    Phone().ReceiveSms(message);
    ASSERT_TRUE(WaitForNotifications(1)) << Joined(m_bus->NotificationCalls());
    std::string note = NewNotifications()[0];
    EXPECT_NE(note.find("\"SMS da Anna Verdi\" \"Ci sei stasera?\" [\"inline-reply\", "
                        "\"Rispondi\", \"open\", \"Apri\", \"default\", \"\"]"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("\"category\": \"im.received\""), std::string::npos) << note;
    EXPECT_TRUE(m_user.WaitFor([] { return User::BubbleWith(u"Apri").has_value(); }));
    EXPECT_TRUE(m_user.WaitFor([] {
        return HasRow(EventRows(), u"SMS da +393401112222: Ci sei stasera?", u"DriverNokia");
    })) << Describe(EventRows());

    // The answer typed in the notification reaches the phone as its PDU.
    ASSERT_TRUE(m_bus->Reply(1, "Sì, alle nove"));
    ASSERT_TRUE(m_user.WaitFor([] { return !Phone().SubmittedSms().empty(); }))
        << Joined(Phone().Log());
    Mox_Sms::Decoded sent = Mox_Sms::DecodeHex(Phone().SubmittedSms()[0]);
    ASSERT_EQ(sent.error, Mox_Sms::Error::None);
    EXPECT_EQ(sent.message.kind, Mox_Sms::Kind::Submit);
    EXPECT_EQ(sent.message.address.text, u"+393401112222");
    EXPECT_EQ(sent.message.text, u"Sì, alle nove");
    EXPECT_TRUE(m_user.WaitFor([] { return !User::BubbleWith(u"Apri"); }));

    // "Messaggi" holds both, under the contact's name.
    if (test::TaskbarShowing())
        ShowDesktop();
    ASSERT_TRUE(m_user.OpenScreen(u"Messages"));
    Snap("messages");
    User::Tap(120, 23 + 30 + 21); // the conversation
    HWND messages = test::FindWindowTitled(u"Messages");
    EXPECT_TRUE(m_user.WaitFor([messages] {
        return IsWindowVisible(GetDlgItem(messages, 0x5103));
    })) << "\"Rispondi\" shows with the conversation";
    Snap("messages_conversation");
    Snap("messages");
}

std::string Describe(const std::vector<SessionBus::MenuEntry>& menu) {
    std::string out;
    for (const SessionBus::MenuEntry& entry : menu)
        out += "[" + std::to_string(entry.id) + " " + entry.label + (entry.enabled ? "" : " grey") +
               (entry.checked ? " checked" : "") + "] ";
    return out;
}

TEST_F(Session, TheTrayInTheDesktopsPanelIsTheShellTraysMenuAndKeepsTheProgram) {
    if (!SessionBus::Available())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    m_bus = std::make_unique<SessionBus>();
    ASSERT_TRUE(m_bus->StartTrayWatcher());
    Phone().SetSignal(25);
    Phone().SetOperator("I WIND");
    StartLauncher();
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    ASSERT_TRUE(m_user.WaitFor([&] {
        return !LinesWith(m_bus->WatcherCalls(), {"RegisterStatusNotifierItem", item}).empty();
    })) << Joined(m_bus->WatcherCalls());
    EXPECT_EQ(m_bus->TrayPictureSize(item), std::make_pair(16, 16));
    EXPECT_EQ(m_bus->TrayToolTip(item), "Vantor: Fermo");

    // The same items, greying and check marks as the shell's tray menu.
    auto entry = [&](const std::string& label) {
        for (const SessionBus::MenuEntry& e : m_bus->TrayMenu(item))
            if (e.label == label)
                return e;
        return SessionBus::MenuEntry{-1, label, false, false};
    };
    std::vector<std::string> labels;
    for (const SessionBus::MenuEntry& e : m_bus->TrayMenu(item))
        labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Start", "Stop", "", "Visualizza", "", "Rispondi",
                                                "Rifiuta", "", "Exit"}));
    EXPECT_TRUE(entry("Start").enabled && !entry("Start").checked)
        << Describe(m_bus->TrayMenu(item));
    EXPECT_TRUE(!entry("Stop").enabled && entry("Stop").checked);
    EXPECT_FALSE(entry("Rispondi").enabled) << "no call rings";
    EXPECT_FALSE(entry("Rifiuta").enabled);

    // "Start" there starts the link as the shell's tray does.
    ASSERT_TRUE(m_bus->ClickTrayMenu(item, entry("Start").id));
    EXPECT_TRUE(WaitForTray(launcher::kTrayRunning)) << TrayPicture();
    ASSERT_TRUE(WaitForCommand("AT+CSQ")) << Joined(Phone().Log());
    EXPECT_TRUE(m_user.WaitFor([&] { return entry("Stop").enabled && !entry("Start").enabled; }))
        << Describe(m_bus->TrayMenu(item));
    // The tooltip follows the link: the phone, its operator and signal.
    EXPECT_TRUE(m_user.WaitFor([&] {
        return m_bus->TrayToolTip(item) == "Vantor: Connesso: Nokia 6310i, I WIND, segnale 80%";
    })) << m_bus->TrayToolTip(item);

    // A call that rings enables answer and reject; "Rispondi" answers it.
    Phone().Ring(kContacts[1].mobile, 0);
    ASSERT_TRUE(m_user.WaitFor([&] {
        return entry("Rispondi").enabled && entry("Rifiuta").enabled;
    })) << Describe(m_bus->TrayMenu(item));
    ASSERT_TRUE(m_bus->ClickTrayMenu(item, entry("Rispondi").id));
    EXPECT_TRUE(WaitForCommand("ATA")) << Joined(Phone().Log());
    EXPECT_TRUE(m_user.WaitFor([] { return !User::BubbleWith(u"Rispondi"); }));
    EXPECT_TRUE(m_user.WaitFor([&] { return !entry("Rispondi").enabled; }));
    Phone().Hangup();

    // With the panel's tray, closing the window hides it and the program
    // goes on; activating the item brings it back.
    test::CloseHostWindow();
    EXPECT_TRUE(m_user.WaitFor([] { return !test::HostWindowShown(); }));
    EXPECT_FALSE(m_launcher->WaitForEnd(std::chrono::milliseconds(300)));
    ASSERT_TRUE(m_bus->ActivateTray(item));
    EXPECT_TRUE(m_user.WaitFor([] { return test::HostWindowShown(); }));

    ASSERT_TRUE(m_bus->ClickTrayMenu(item, entry("Stop").id));
    EXPECT_TRUE(WaitForTray(launcher::kTrayStopped)) << TrayPicture();
    EXPECT_TRUE(m_user.WaitFor([] { return !Phone().Linked(); }));

    // "Exit" there ends the program.
    ASSERT_TRUE(m_bus->ClickTrayMenu(item, entry("Exit").id));
    EXPECT_TRUE(m_launcher->WaitForEnd(std::chrono::seconds(120)));
}

TEST_F(Session, WithoutATrayInThePanelClosingTheWindowEndsTheProgram) {
    if (!SessionBus::Available())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    m_bus = std::make_unique<SessionBus>();
    ASSERT_TRUE(m_bus->StartNotificationServer());
    StartLauncher();
    test::CloseHostWindow();
    EXPECT_TRUE(m_launcher->WaitForEnd(std::chrono::seconds(120)));
}

TEST_F(Session, ConnectStartsTheLinkAtLaunchAsStartDoes) {
    StartLauncher(u"--connect");
    EXPECT_TRUE(WaitForTray(launcher::kTrayRunning)) << TrayPicture();
    ASSERT_TRUE(WaitForCommand("AT+CSQ")) << Joined(Phone().Log());
    EXPECT_FALSE(m_user.Choose(u"Start", kMenuStaysOpen)) << "Start is grayed while the link runs";
    ASSERT_TRUE(m_user.CloseMenu());
    ASSERT_TRUE(m_user.Choose(u"Stop"));
    EXPECT_TRUE(WaitForTray(launcher::kTrayStopped)) << TrayPicture();
}

TEST_F(Session, HiddenStartsWithTheWindowHiddenOnlyWhereAPanelTrayHoldsTheProgram) {
    if (!SessionBus::Available())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    setenv("VANTOR_HIDDEN", "1", 1);
    m_bus = std::make_unique<SessionBus>();
    ASSERT_TRUE(m_bus->StartTrayWatcher());
    StartLauncher(u"--hidden");
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    ASSERT_TRUE(m_user.WaitFor([&] {
        return !LinesWith(m_bus->WatcherCalls(), {"RegisterStatusNotifierItem", item}).empty();
    }));
    EXPECT_FALSE(test::HostWindowShown());
    // A second start brings the hidden window forward.
    {
        Program second({"--host=headless"}, m_home.file("second.txt"));
        EXPECT_EQ(second.Wait(60), 0) << second.Errors();
        EXPECT_TRUE(m_user.WaitFor([] { return test::HostWindowShown(); }));
    }
    // Hidden again, and the watcher goes: the window is the only way in
    // again, and shows.
    test::CloseHostWindow();
    ASSERT_TRUE(m_user.WaitFor([] { return !test::HostWindowShown(); }));
    m_bus->StopTrayWatcher();
    EXPECT_TRUE(m_user.WaitFor([] { return test::HostWindowShown(); }));
}

TEST_F(Session, HiddenWithoutAPanelTrayShowsTheWindow) {
    setenv("VANTOR_HIDDEN", "1", 1);
    StartLauncher(u"--hidden"); // no bus at all
    EXPECT_TRUE(m_user.WaitFor([] { return test::HostWindowShown(); }));
}

TEST_F(Session, APanelTrayThatComesLaterGetsTheItemThen) {
    if (!SessionBus::Available())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    m_bus = std::make_unique<SessionBus>();
    StartLauncher();
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    ASSERT_TRUE(m_user.WaitFor([&] { return !m_bus->TrayMenu(item).empty(); }))
        << "the item is on the bus before any panel";
    ASSERT_TRUE(m_bus->StartTrayWatcher());
    EXPECT_TRUE(m_user.WaitFor([&] {
        return !LinesWith(m_bus->WatcherCalls(), {"RegisterStatusNotifierItem", item}).empty();
    })) << Joined(m_bus->WatcherCalls());
    // From then on the panel holds the program: closing the window hides it.
    test::CloseHostWindow();
    EXPECT_TRUE(m_user.WaitFor([] { return !test::HostWindowShown(); }));
    EXPECT_FALSE(m_launcher->WaitForEnd(std::chrono::milliseconds(300)));
}

} // namespace
