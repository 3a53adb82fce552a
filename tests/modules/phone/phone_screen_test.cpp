// The phone status screen follows the link's events: every picture comes
// from a theme folder the test writes, each in a colour of its own, so the
// screen shows which picture each band of values selects.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "Mox_Toolkit.h"
#include "platform/test/host.h"
#include "shell_probes.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

const std::vector<std::string> kModules = {"libTivDisplay", "libMoxD_Default", "libMoxD_Menu",
                                           "VT_Phone"};
constexpr int kAreaTop = 23; // the screen's window on the display
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kApp = RGB(10, 10, 10);

// One colour a picture, so that a pixel tells which picture shows.
const std::map<std::string, COLORREF> kPictures = {
    {"signal_0", RGB(200, 0, 0)},
    {"signal_10", RGB(0, 200, 0)},
    {"signal_50", RGB(0, 0, 200)},
    {"signal_75", RGB(200, 200, 0)},
    {"signal_100", RGB(0, 200, 200)},
    {"batt_0", RGB(120, 0, 0)},
    {"batt_10", RGB(0, 120, 0)},
    {"batt_50", RGB(0, 0, 120)},
    {"batt_100", RGB(120, 120, 0)},
    {"batt_150", RGB(0, 120, 120)},
    {"batt_200", RGB(120, 0, 120)},
    {"phone_normal", RGB(40, 160, 40)},
    {"phone_incoming", RGB(240, 120, 0)},
    {"operator", RGB(80, 80, 80)},
    {"TIM", RGB(0, 64, 255)},
    {"T-Mobile_2 UK", RGB(255, 64, 128)},
    {"sms_disable", RGB(160, 160, 160)},
};

void WritePng(const std::string& path, int width, int height, COLORREF colour) {
    WritePicture(path, width, height, [&](int x, int y) { return x || y ? colour : kKey; });
}

std::string PictureAt(int x, int y) {
    COLORREF c = platform::test::ScreenPixel(x, y + kAreaTop);
    for (auto& [name, colour] : kPictures)
        if (std::abs(GetRValue(c) - GetRValue(colour)) <= 8 &&
            std::abs(GetGValue(c) - GetGValue(colour)) <= 8 &&
            std::abs(GetBValue(c) - GetBValue(colour)) <= 8)
            return name;
    return "";
}

class PhoneScreen : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        shell = &ShellSystem::Get(kModules);
        ASSERT_TRUE(shell->failed.empty());
        phone = static_cast<Mox_Toolkit*>(shell->Find("Phone"));
        ASSERT_NE(phone, nullptr);
        themes = new TempDir;
        std::string folder = themes->file("Test");
        std::filesystem::create_directories(folder);
        WritePng(folder + "/bkapp.png", 240, 240, kApp);
        for (auto& [name, colour] : kPictures)
            WritePng(folder + "/" + name + ".png", 12, 12, colour);
        std::filesystem::create_directories(themes->file("Outside"));
        WritePng(themes->file("Outside") + "/escaped.png", 12, 12, RGB(255, 255, 0));
        record.SetDefaults();
        Mox_Toolkit::eThemeInfo = &record;
        Mox_Toolkit::SetThemePath((themes->handheld("Test") + u"\\").c_str());
        shell->land.Event(MOX_EVENT_THEME_CHANGED, nullptr, nullptr);
        shell->ShowDesktop();
        phone->Show();
        ShellSystem::Pump();
    }
    void SetUp() override { Raise(MOX_EVENT_CONNECTED, "nokia"); }
    static void Raise(long code, long value) {
        shell->land.Event(code, reinterpret_cast<void*>(value), nullptr);
        ShellSystem::Pump();
    }
    static void Raise(long code, const char* text) {
        shell->land.Event(code, const_cast<char*>(text), nullptr);
        ShellSystem::Pump();
    }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* phone = nullptr;
    static inline TempDir* themes = nullptr;
    static inline MoxS_Theme record;
};

TEST_F(PhoneScreen, SignalBands) {
    const std::pair<long, const char*> cases[] = {
        {9, "signal_0"},     {10, "signal_10"}, {24, "signal_10"}, {25, "signal_50"},
        {49, "signal_50"},   {50, "signal_75"}, {79, "signal_75"}, {80, "signal_100"},
        {495, "signal_100"}, {-1, ""}};
    for (auto& [value, picture] : cases) {
        Raise(MOX_EVENT_SIGNAL, value);
        if (*picture) {
            EXPECT_EQ(PictureAt(20, 5), picture) << value;
        }
    }
    EXPECT_EQ(PictureAt(20, 5), "") << "a negative value shows no signal picture";
}

TEST_F(PhoneScreen, BatteryBandsAndExternalSupply) {
    const std::pair<long, const char*> cases[] = {
        {0, "batt_0"},     {9, "batt_0"},     {10, "batt_10"},   {59, "batt_50"},
        {60, "batt_100"},  {100, "batt_100"}, {101, "batt_150"}, {150, "batt_150"},
        {151, "batt_200"}, {200, "batt_200"}};
    for (auto& [level, picture] : cases) {
        Raise(MOX_EVENT_BATTERY_LEVEL, level);
        EXPECT_EQ(PictureAt(135, 5), picture) << level;
    }
    Raise(MOX_EVENT_BATTERY_LEVEL, 30L);
    Raise(MOX_EVENT_POWER_SOURCE, 1L);
    EXPECT_EQ(PictureAt(135, 5), "batt_50") << "event 8 alone repaints nothing";
    Raise(MOX_EVENT_BATTERY_LEVEL, 5L);
    EXPECT_EQ(PictureAt(135, 5), "batt_200");
    Raise(MOX_EVENT_DISCONNECTED, "nokia");
    EXPECT_EQ(PictureAt(135, 5), "batt_200") << "a reset keeps the battery status";
    Raise(MOX_EVENT_POWER_SOURCE, 0L);
}

TEST_F(PhoneScreen, CallPictureFollowsRingsAndTheirEnd) {
    EXPECT_EQ(PictureAt(20, 150), "phone_normal");
    Raise(MOX_EVENT_CALL_STATE, "VOICE");
    EXPECT_EQ(PictureAt(20, 150), "phone_incoming");
    Raise(MOX_EVENT_CALL_STATE, "DATA");
    EXPECT_EQ(PictureAt(20, 150), "phone_incoming") << "other texts keep the picture";
    Raise(MOX_EVENT_CALL_STATE, "X");
    EXPECT_EQ(PictureAt(20, 150), "phone_normal");
    Raise(MOX_EVENT_CALL_STATE, "VOICE");
    Raise(MOX_EVENT_CALL_STATE, "");
    EXPECT_EQ(PictureAt(20, 150), "phone_normal");
}

TEST_F(PhoneScreen, OperatorLogoByNameAndResetOnConnection) {
    EXPECT_EQ(PictureAt(90, 145), "operator");
    Raise(MOX_EVENT_OPERATOR, "TIM");
    EXPECT_EQ(PictureAt(90, 145), "TIM");
    Raise(MOX_EVENT_OPERATOR, "Nobody Has This Logo");
    EXPECT_EQ(PictureAt(90, 145), "") << "no picture: only the backgrounds show";
    std::string huge(5000, 'o');
    Raise(MOX_EVENT_OPERATOR, huge.c_str()); // cut to its field, drawn as nothing
    Raise(MOX_EVENT_CONNECTED, "nokia");
    EXPECT_EQ(PictureAt(90, 145), "operator");
}

// The phone's text picks a picture only by a plain name inside the theme.
TEST_F(PhoneScreen, OperatorTextNeverLeavesTheThemeFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"T-Mobile_2 UK", "T-Mobile_2 UK"},
        {"../Outside/escaped", "operator"},
        {"..\\Outside\\escaped", "operator"},
        {"TIM/../TIM", "operator"},
        {".TIM", "operator"},
        {"TIM\x01", "operator"},
        {"", "operator"},
        {"Nobody Has This Logo", ""},
    };
    for (auto& [text, picture] : cases) {
        Raise(MOX_EVENT_OPERATOR, "TIM");
        Raise(MOX_EVENT_OPERATOR, text);
        EXPECT_EQ(PictureAt(90, 145), picture) << text;
    }
}

TEST_F(PhoneScreen, BroadcastBoxShowsTheTextOnWhite) {
    using platform::test::ScreenPixel;
    auto darkPixels = [] {
        int dark = 0;
        for (int y = 190; y < 220; ++y)
            for (int x = 95; x < 225; ++x)
                dark += GetRValue(ScreenPixel(x, y + kAreaTop)) < 60;
        return dark;
    };
    EXPECT_EQ(darkPixels(), 0) << "an empty white box";
    Raise(MOX_EVENT_BROADCAST_TEXT, "Roma");
    EXPECT_GT(darkPixels(), 40);
    platform::test::SaveScreenshot("screenshots/phone_screen_test_theme.png");
    std::string huge(5000, 'W');
    Raise(MOX_EVENT_BROADCAST_TEXT, huge.c_str());
    Raise(MOX_EVENT_DISCONNECTED, "nokia");
    EXPECT_EQ(darkPixels(), 0) << "a reset empties the box";
}

TEST_F(PhoneScreen, EventsFromOtherThreadsRepaintOnTheWindowThread) {
    std::atomic<bool> done{false};
    std::thread link([&done] {
        for (int i = 0; i < 50; ++i) {
            shell->land.Event(MOX_EVENT_OPERATOR, const_cast<char*>(i % 2 ? "TIM" : "operator"),
                              nullptr);
            shell->land.Event(MOX_EVENT_SIGNAL, reinterpret_cast<void*>(long(i)), nullptr);
        }
        done = true;
    });
    // The link's thread waits for each repaint, which runs here.
    EXPECT_TRUE(ShellSystem::PumpUntil([&done] { return done.load(); }, 10000));
    link.join();
    EXPECT_EQ(PictureAt(20, 5), "signal_50") << "the last signal, 49";
    EXPECT_EQ(PictureAt(90, 145), "TIM");
}

} // namespace
