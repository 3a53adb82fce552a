// The numeric pad: it paints the theme's pad over the application
// background and follows theme changes; its keys, placed by the theme's key
// table or the default theme's, enter a number shown above them, delete it
// and dial it through the registry, with the theme's tap sounds.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Mox_Toolkit.h"
#include "platform/kernel.h"
#include "platform/test/host.h"
#include "platform/test/kernel.h"
#include "platform/test/user.h"
#include "shell_probes.h"
#include "shell_system.h"
#include "temp_dir.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr int kTop = 23; // the pad's window on the screen

void WritePng(const std::string& path, int width, int height, COLORREF colour) {
    WritePicture(path, width, height, [&](int x, int y) { return x || y ? colour : kKey; });
}

class NumericPad : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (shell)
            return;
        shell = &ShellSystem::Get({"libTivDisplay", "libMoxD_Default", "libMoxD_Menu", "VT_Num"});
        ASSERT_TRUE(shell->failed.empty());
        pad = static_cast<Mox_Toolkit*>(shell->Find("eNum"));
        ASSERT_NE(pad, nullptr);
        engine = new DialProbe(&shell->land);
        shell->land.cmd(MOX_CMD_REGISTER, engine);
        themes = new TempDir;
        record.SetDefaults();
        Mox_Toolkit::eThemeInfo = &record;
        shell->ShowDesktop();
    }
    void SetUp() override {
        UseTheme(shell->AppFolder() + u"\\themes\\default\\");
        pad->Show();
        ShellSystem::Pump();
        ClearNumber();
        sounds.Take();
        engine->Take();
        engine->answer = 1;
    }
    static void UseTheme(const std::u16string& folder) {
        Mox_Toolkit::SetThemePath(folder.c_str());
        shell->land.Event(MOX_EVENT_THEME_CHANGED, nullptr, nullptr);
        ShellSystem::Pump();
    }
    // A tap at (x, y) of the pad's own window.
    static void TapPad(int x, int y) {
        platform::test::Tap(x, kTop + y);
        ShellSystem::Pump();
    }
    // A press held longer than a tap.
    static void HoldPad(int x, int y) {
        platform::test::SetTimeScale(50);
        platform::test::StylusDown(x, kTop + y);
        Sleep(1500);
        platform::test::StylusUp(x, kTop + y);
        ShellSystem::Pump();
        platform::test::SetTimeScale(1);
    }
    // The number the pad holds, as "Chiama" dials it; empty when it dials
    // nothing.
    static std::u16string Number() {
        engine->Take();
        POINT call = Centre('C');
        TapPad(call.x, call.y);
        std::vector<std::u16string> dialled = engine->Take();
        return dialled.empty() ? std::u16string() : dialled.back();
    }
    static void ClearNumber() { HoldPad(192, 23); }
    // The default theme's keys (themes/default/num.keys), by their centres.
    static POINT Centre(char key) {
        switch (key) {
        case '*':
            return {56, 177};
        case '#':
            return {184, 177};
        case '0':
            return {120, 177};
        case '<':
            return {192, 23};
        case 'C':
            return {120, 217};
        }
        int i = key - '1';
        return {56 + 64 * (i % 3), 63 + 38 * (i / 3)};
    }
    static void Type(const std::string& keys) {
        for (char key : keys) {
            POINT at = Centre(key);
            TapPad(at.x, at.y);
        }
    }
    static inline ShellSystem* shell = nullptr;
    static inline Mox_Toolkit* pad = nullptr;
    static inline DialProbe* engine = nullptr;
    static inline TempDir* themes = nullptr;
    static inline MoxS_Theme record;
    SoundProbe sounds;
};

TEST_F(NumericPad, PadOverBackgroundFromTheCurrentTheme) {
    EXPECT_STREQ(pad->GetVersion(), "4.0.0.2-0");
    for (auto [name, colour] : {std::pair{"One", RGB(200, 30, 30)}, {"Two", RGB(30, 30, 200)}}) {
        std::filesystem::create_directories(themes->file(name));
        WritePng(themes->file(std::string(name) + "/bkapp.png"), 240, 240, RGB(20, 20, 20));
        WritePng(themes->file(std::string(name) + "/num.png"), 100, 100, colour);
    }
    UseTheme(themes->handheld("One") + u"\\");
    using platform::test::ScreenPixel;
    EXPECT_GT(GetRValue(ScreenPixel(50, kTop + 50)), 180);
    EXPECT_LT(GetRValue(ScreenPixel(150, kTop + 150)), 40) << "the background beside the pad";
    UseTheme(themes->handheld("Two") + u"\\");
    EXPECT_GT(GetBValue(ScreenPixel(50, kTop + 50)), 180);
}

TEST_F(NumericPad, KeysEnterTheNumberWithTheirSounds) {
    Type("12345");
    Type("6789*#0");
    EXPECT_EQ(sounds.Take(), std::vector<long>(12, MOX_EVENT_TAP));
    EXPECT_EQ(Number(), u"123456789*#0");
    Type("<<");
    EXPECT_EQ(sounds.Take(),
              (std::vector<long>{MOX_EVENT_TAP_OPEN, MOX_EVENT_TAP_LEFT, MOX_EVENT_TAP_LEFT}));
    TapPad(5, 120);   // beside the keys
    TapPad(120, 197); // between two rows
    EXPECT_TRUE(sounds.Take().empty());
    EXPECT_EQ(Number(), u"123456789*");
    ClearNumber();
    EXPECT_EQ(Number(), u"") << "holding delete clears the number";
    Type("<");
    EXPECT_EQ(Number(), u"");
}

TEST_F(NumericPad, HoldingZeroGivesALeadingPlus) {
    HoldPad(Centre('0').x, Centre('0').y);
    Type("39");
    HoldPad(Centre('0').x, Centre('0').y);
    EXPECT_EQ(Number(), u"+390") << "'+' only leads a number";
}

TEST_F(NumericPad, TheKeyboardTypesTheSame) {
    for (WCHAR c : std::u16string(u"+39a 06-12+34*#x"))
        platform::test::Char(c);
    ShellSystem::Pump();
    EXPECT_EQ(sounds.Take(), std::vector<long>(11, MOX_EVENT_TAP))
        << "letters and a '+' further in type nothing";
    platform::test::Char(u'\b'); // what Backspace and Enter type
    ShellSystem::Pump();
    EXPECT_EQ(Number(), u"+39061234*");
    platform::test::Char(u'\r');
    ShellSystem::Pump();
    EXPECT_EQ(engine->Take(), std::vector<std::u16string>{u"+39061234*"});
}

TEST_F(NumericPad, TheNumberShowsInItsField) {
    Type("0612345678");
    using platform::test::ScreenPixel;
    int inked = 0;
    for (int x = 36; x < 158; ++x)
        for (int y = 10; y < 36; ++y)
            inked += GetRValue(ScreenPixel(x, kTop + y)) > 200;
    EXPECT_GT(inked, 100) << "the digits are drawn, light on the field";
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/numpad_number.png"));
    Type("9999999999999999999999"); // more than the field shows
    EXPECT_TRUE(platform::test::SaveScreenshot("screenshots/numpad_long_number.png"));
    EXPECT_EQ(Number().size(), 32u) << "the pad takes 32 characters at most";
}

TEST_F(NumericPad, CallSendsTheNumberToTheRegistry) {
    EXPECT_EQ(Number(), u"") << "nothing to dial";
    HoldPad(Centre('0').x, Centre('0').y);
    Type("3934C");
    EXPECT_EQ(engine->Take(), std::vector<std::u16string>{u"+3934"});
    EXPECT_EQ(sounds.Take().back(), MOX_EVENT_TAP_OPEN);
    EXPECT_EQ(Number(), u"+3934") << "the number stays for another try";
    EXPECT_TRUE(platform::test::MessageBoxes().empty());
}

TEST_F(NumericPad, ARefusalIsSaidInAMessageBox) {
    struct Case {
        long answer;
        std::u16string text;
    };
    for (const Case& c : {Case{0, u"Numero non valido: solo cifre, *, # e un + iniziale, al "
                                  u"massimo 20 cifre"},
                          Case{-1, u"Nessun telefono connesso"}}) {
        engine->answer = c.answer;
        Type("112");
        std::thread user([&] {
            ASSERT_TRUE(platform::test::WaitForMessageBox(5000));
            auto box = platform::test::MessageBoxes().front();
            EXPECT_EQ(box.text, c.text);
            EXPECT_EQ(box.caption, u"Vantor");
            platform::test::SaveScreenshot("screenshots/numpad_refused.png");
            platform::test::DismissMessageBox(box.id);
        });
        Type("C");
        user.join();
        EXPECT_EQ(engine->Take(), std::vector<std::u16string>{u"112"});
        ClearNumber();
    }
}

// A theme's own table moves the keys; lines it cannot read are skipped; a
// table that places no key leaves the default theme's places.
TEST_F(NumericPad, KeysComeFromTheThemesTableOrTheDefaultOne) {
    std::filesystem::create_directories(themes->file("Moved"));
    std::ofstream(themes->file("Moved/num.keys")) << "# a table of its own\n"
                                                     "5 0 0 60 60\n"
                                                     "call 60 0 120 60\n"
                                                     "7 0 0 60\n"        // too few numbers
                                                     "9 10 10 5 5\n"     // empty rectangle
                                                     "8 0 0 60 999\n"    // outside the pad
                                                     "key 0 60 60 120\n" // no such key
                                                     "\xff\xfe garbage\n"
                                                     "display 0 200 240 240\n";
    UseTheme(themes->handheld("Moved") + u"\\");
    ClearNumber(); // the default delete key is not in this table: nothing to clear
    TapPad(30, 30);
    TapPad(30, 90);
    TapPad(90, 30);
    EXPECT_EQ(engine->Take(), std::vector<std::u16string>{u"5"});
    TapPad(30, 30);
    TapPad(90, 30);
    EXPECT_EQ(engine->Take(), std::vector<std::u16string>{u"55"});
    UseTheme(shell->AppFolder() + u"\\themes\\default\\");
    ClearNumber();

    std::filesystem::create_directories(themes->file("Broken"));
    std::ofstream(themes->file("Broken/num.keys")) << "nothing here is a key\n1 2 3\n";
    std::filesystem::create_directories(themes->file("None"));
    for (const char* name : {"Broken", "None"}) {
        UseTheme(themes->handheld(name) + u"\\");
        ClearNumber();
        Type("42");
        EXPECT_EQ(Number(), u"42") << name;
    }
}

} // namespace
