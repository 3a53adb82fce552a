// NLedSetDevice: the state the shell's indicator shows, and a Linux LED
// stood in for by folders with brightness files in a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/kernel.h"
#include "platform/led.h"
#include "platform/test/led.h"
#include "temp_dir.h"

namespace {

NLED_SETTINGS_INFO Settings(INT state, UINT led = 0) {
    // What the LED notifier sends: half-second cycles, never changing.
    return NLED_SETTINGS_INFO{led, state, 500000, 100000, 400000, 10, 10};
}

BOOL Switch(INT state, UINT led = 0) {
    NLED_SETTINGS_INFO settings = Settings(state, led);
    return NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings);
}

// A file that cannot be opened gives an empty text, so a match with "0\n" also shows that the file
// is there.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// A LED folder as the kernel shows it under /sys/class/leds.
std::string MakeLed(const std::string& folder, const std::string& max) {
    std::filesystem::create_directories(folder);
    WriteText(folder + "/max_brightness", max + "\n");
    WriteText(folder + "/brightness", "0\n");
    return folder;
}

class Led : public testing::Test {
protected:
    void SetUp() override {
        // Comes before the first Switch: a value inherited from the caller's environment could
        // name a real LED.
        unsetenv("VANTOR_LED");
        platform::test::SetLedClassFolder(dir.file("leds"));
        Switch(LED_OFF);
    }
    void TearDown() override {
        unsetenv("VANTOR_LED");
        unsetenv("VANTOR_DEBUG");
        platform::test::SetLedClassFolder("");
    }
    TempDir dir;
};

TEST_F(Led, SwitchesTheIndicator) {
    EXPECT_EQ(NLED_SETTINGS_INFO_ID, 2);
    ASSERT_TRUE(Switch(LED_ON));
    EXPECT_TRUE(platform::test::LedLit(0));
    ASSERT_TRUE(Switch(LED_OFF));
    EXPECT_FALSE(platform::test::LedLit(0));
    ASSERT_TRUE(Switch(LED_BLINK));
    EXPECT_TRUE(platform::test::LedLit(0)) << "blinking shows as on";
}

TEST_F(Led, RefusesWhatItCannotSwitch) {
    // Starts lit because the refused rows with a valid state ask for off; if one were carried out,
    // LedLit(0) would turn false.
    ASSERT_TRUE(Switch(LED_ON));
    NLED_SETTINGS_INFO off = Settings(LED_OFF);
    struct Case {
        const char* what;
        UINT id;
        NLED_SETTINGS_INFO settings;
        bool null;
    } cases[] = {
        {"count identifier", NLED_COUNT_INFO_ID, off, false},
        {"supports identifier", NLED_SUPPORTS_INFO_ID, off, false},
        {"no settings", NLED_SETTINGS_INFO_ID, off, true},
        {"LED 1", NLED_SETTINGS_INFO_ID, Settings(LED_OFF, 1), false},
        {"state 3", NLED_SETTINGS_INFO_ID, Settings(3), false},
        {"state -1", NLED_SETTINGS_INFO_ID, Settings(-1), false},
    };
    for (Case& bad : cases) {
        SCOPED_TRACE(bad.what);
        // Cleared for each row, so the error read below cannot be left over from the row before.
        SetLastError(0);
        EXPECT_FALSE(NLedSetDevice(bad.id, bad.null ? nullptr : &bad.settings));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        EXPECT_TRUE(platform::test::LedLit(0)) << "left as it was";
    }
    EXPECT_FALSE(platform::test::LedLit(1)) << "there is no LED 1";
}

TEST_F(Led, ALinuxLedNamedOrByPathFollows) {
    std::string named = MakeLed(dir.file("leds/phone::notify"), "255");
    setenv("VANTOR_LED", "phone::notify", 1);
    ASSERT_TRUE(Switch(LED_ON));
    EXPECT_EQ(Read(named + "/brightness"), "255\n");
    ASSERT_TRUE(Switch(LED_OFF));
    EXPECT_EQ(Read(named + "/brightness"), "0\n");

    std::string byPath = MakeLed(dir.file("elsewhere/input3::capslock"), "1");
    // The variable changes between two calls with no reset, so the setting must be read again at a
    // later Switch.
    setenv("VANTOR_LED", byPath.c_str(), 1);
    ASSERT_TRUE(Switch(LED_ON));
    EXPECT_EQ(Read(byPath + "/brightness"), "1\n");
    EXPECT_EQ(Read(named + "/brightness"), "0\n");
    EXPECT_TRUE(platform::test::LedLit(0));
}

TEST_F(Led, WithoutAUsableLinuxLedOnlyTheIndicatorChanges) {
    // Makes the parent of the class folder look like an LED too: leds/inner/.. is leds, so ".."
    // would reach a writable brightness file if the name were simply joined to the folder.
    std::string parent = MakeLed(dir.file("leds"), "255");
    std::string inner = MakeLed(dir.file("leds/inner/real"), "255");
    platform::test::SetLedClassFolder(dir.file("leds/inner"));

    ASSERT_TRUE(Switch(LED_ON)); // VANTOR_LED unset
    EXPECT_TRUE(platform::test::LedLit(0));
    EXPECT_EQ(Read(inner + "/brightness"), "0\n");

    setenv("VANTOR_DEBUG", "1", 1);
    for (const char* setting : {"missing", "..", "."}) {
        SCOPED_TRACE(setting);
        setenv("VANTOR_LED", setting, 1);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(Switch(LED_OFF));
        ASSERT_TRUE(Switch(LED_ON));
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(platform::test::LedLit(0));
        EXPECT_EQ(Read(parent + "/brightness"), "0\n") << "a name stays inside the LED folder";
        size_t first = said.find("LED");
        ASSERT_NE(first, std::string::npos);
        // Searches on from the end of the line with the first "LED", so that line may repeat the
        // word but a second line may not. Two switches were captured, so a message given at each
        // call would fail here.
        EXPECT_EQ(said.find("LED", said.find('\n', first)), std::string::npos) << "said once";
    }

    // A folder without max_brightness is no LED.
    std::filesystem::remove(inner + "/max_brightness");
    setenv("VANTOR_LED", "real", 1);
    ASSERT_TRUE(Switch(LED_OFF));
    // With max_brightness still in place, this call would have left "255\n" in the file.
    ASSERT_TRUE(Switch(LED_ON));
    EXPECT_EQ(Read(inner + "/brightness"), "0\n");
}

} // namespace
