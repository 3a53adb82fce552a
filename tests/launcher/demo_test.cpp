// The whole of Vantor, from the built application folder with the shipped
// module list and themes: the demo without a display, in which the platform
// plays the user's part, a second start while the first runs, and the
// series of screenshots that --screenshots asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "shots.h"
#include "temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Numbered from 0001 without a gap; no shot the same as the one before.
void ExpectASeries(const std::vector<Shot>& shots) {
    for (size_t i = 0; i < shots.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04zu.png", i + 1);
        EXPECT_EQ(shots[i].name, name);
        if (i > 0) {
            EXPECT_TRUE(shots[i].rgb != shots[i - 1].rgb)
                << shots[i].name << " repeats the one before";
        }
    }
}

// The number of shots once none has come for a few seconds: twenty times
// the stillness that a shot waits for.
size_t SettledShots(const std::string& folder) {
    constexpr auto kQuiet = std::chrono::seconds(3);
    size_t count = ShotNames(folder).size();
    for (auto since = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - since < kQuiet;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (size_t now = ShotNames(folder).size(); now != count) {
            count = now;
            since = std::chrono::steady_clock::now();
        }
    }
    return count;
}

TEST(Demo, WithoutADisplayItPlaysTheCallThroughAndEnds) {
    TempDir dir;
    Program demo({"--demo", "--host=headless", "--time-scale=10",
                  "--screenshots=" + dir.file("shots"),
                  "--contacts=" + std::string(VANTOR_APP_DIR) + "/themes/demo.vcf"},
                 dir.file("errors.txt"));
    int code = demo.Wait(180);
    std::string errors = demo.Errors();
    ASSERT_EQ(code, 0) << errors;
    EXPECT_TRUE(Has(errors, "demo: the phone screen shows")) << errors;
    EXPECT_TRUE(Has(errors, "Nome: | Giulia Bianchi")) << errors;
    EXPECT_TRUE(Has(errors, "+393471234567")) << errors;
    EXPECT_TRUE(Has(errors, "the phone got ATA")) << errors;
    EXPECT_TRUE(Has(errors, "the ringing ended")) << errors;
    // The moments the player picked, beside the series of every change.
    std::vector<std::string> shots = ShotNames(dir.file("shots"), false);
    EXPECT_EQ(shots, (std::vector<std::string>{"1-home.png", "2-desktop.png", "3-phone.png",
                                               "4-call.png", "5-after-call.png"}));
    std::vector<Shot> series = Series(dir.file("shots"));
    EXPECT_GE(series.size(), shots.size());
    ExpectASeries(series);
    std::filesystem::create_directories("screenshots");
    for (const std::string& shot : shots)
        std::filesystem::copy_file(dir.file("shots/" + shot), "screenshots/demo-" + shot,
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST(Demo, ASecondStartBringsTheFirstForwardAndEnds) {
    TempDir dir;
    Program first({"--demo", "--host=headless", "--time-scale=5"}, dir.file("first.txt"));
    // The first is up once its player took its first screenshot.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Program* second = nullptr;
    while (std::chrono::steady_clock::now() < until) {
        if (Has(first.Errors(), "screenshot")) {
            second = new Program({"--host=headless"}, dir.file("second.txt"));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(second, nullptr) << first.Errors();
    EXPECT_EQ(second->Wait(30), 0) << second->Errors();
    delete second;
    EXPECT_EQ(first.Wait(0), -1) << "the first runs on";
}

// Any run, not only the demo's: the home screen, then the desktop that a
// second start brings forward. A third start shows the desktop again, with
// the same pixels: no shot.
TEST(Screenshots, EachChangeOfTheScreenIsTheNextShot) {
    TempDir dir;
    const std::string folder = dir.file("shots");
    Program first({"--host=headless", "--screenshots=" + folder}, dir.file("first.txt"),
                  PrivatePlaces(dir.path()));
    ASSERT_TRUE(WaitForShots(folder, 1)) << first.Errors();
    Program second({"--host=headless"}, dir.file("second.txt"), PrivatePlaces(dir.path()));
    ASSERT_EQ(second.Wait(60), 0) << second.Errors();
    ASSERT_TRUE(WaitForShots(folder, 2)) << first.Errors();
    const size_t shown = SettledShots(folder);
    Program third({"--host=headless"}, dir.file("third.txt"), PrivatePlaces(dir.path()));
    ASSERT_EQ(third.Wait(60), 0) << third.Errors();
    EXPECT_EQ(SettledShots(folder), shown);
    ExpectASeries(Series(folder));
    EXPECT_EQ(first.Wait(0), -1) << "the first runs on: " << first.Errors();
}

TEST(CommandLine, AScreenshotFolderThatCannotBeMadeIsRefused) {
    TempDir dir;
    std::ofstream(dir.file("file")) << "not a folder";
    const std::string folder = dir.file("file/shots");
    Program bad({"--host=headless", "--screenshots=" + folder}, dir.file("errors.txt"),
                PrivatePlaces(dir.path()));
    EXPECT_EQ(bad.Wait(30), 2);
    const std::string errors = bad.Errors();
    EXPECT_TRUE(Has(errors, "vantor: --screenshots: cannot make the folder '" + folder + "'"))
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST(CommandLine, BadOptionsAreRefused) {
    TempDir dir;
    Program bad({"--frobnicate"}, dir.file("errors.txt"));
    EXPECT_EQ(bad.Wait(30), 2);
    EXPECT_TRUE(Has(bad.Errors(), "unknown option '--frobnicate'"));
    EXPECT_TRUE(Has(bad.Errors(), "Usage: vantor"));
}

TEST(CommandLine, AutostartWritesAndRemovesTheUsersEntry) {
    TempDir dir;
    auto places = PrivatePlaces(dir.path());
    places["XDG_CONFIG_HOME"] = dir.file("xdg");
    const std::string entry = dir.file("xdg/autostart/org.vantor.Vantor.desktop");
    Program on({"--autostart=on"}, dir.file("on.txt"), places);
    ASSERT_EQ(on.Wait(30), 0) << on.Errors();
    std::ifstream in(entry);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string program = std::filesystem::canonical(std::string(VANTOR_APP_DIR) + "/vantor");
    EXPECT_TRUE(Has(text, "[Desktop Entry]\nType=Application\n")) << text;
    EXPECT_TRUE(Has(text, "\nExec=\"" + program + "\" --connect --hidden\n")) << text;
    EXPECT_TRUE(Has(text, "\nIcon=org.vantor.Vantor\n")) << text;

    for (const char* name : {"off.txt", "again.txt"}) { // a second "off" finds nothing to do
        Program off({"--autostart=off"}, dir.file(name), places);
        EXPECT_EQ(off.Wait(30), 0) << off.Errors();
        EXPECT_FALSE(std::filesystem::exists(entry));
    }
}

TEST(CommandLine, AnAutostartEntryThatCannotBeWrittenIsSaid) {
    TempDir dir;
    auto places = PrivatePlaces(dir.path());
    std::ofstream(dir.file("file")) << "not a folder";
    places["XDG_CONFIG_HOME"] = dir.file("file");
    Program on({"--autostart=on"}, dir.file("errors.txt"), places);
    EXPECT_EQ(on.Wait(30), 1);
    EXPECT_TRUE(Has(on.Errors(), "vantor: --autostart: cannot write ")) << on.Errors();
}

} // namespace

namespace {

// A locale as a user's session may set it, and the language the bubble
// then reads in.
struct LocaleCase {
    std::map<std::string, std::string> environment;
    const char* ringing;
};

class Language : public testing::TestWithParam<LocaleCase> {};

constexpr const char* kItalian = "Il telefono sta squillando!";
constexpr const char* kEnglish = "The phone is ringing!";

TEST_P(Language, TheLocaleChoosesTheTextsOfTheCall) {
    TempDir dir;
    auto environment = PrivatePlaces(dir.file("places"));
    environment.insert(GetParam().environment.begin(), GetParam().environment.end());
    Program demo({"--demo", "--host=headless", "--time-scale=25"}, dir.file("errors.txt"),
                 environment);
    ASSERT_EQ(demo.Wait(180), 0) << demo.Errors();
    std::string errors = demo.Errors();
    EXPECT_TRUE(Has(errors, GetParam().ringing)) << errors;
    EXPECT_TRUE(Has(errors, "the phone got ATA"))
        << "the player found the answer button: " << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Language,
    testing::Values(LocaleCase{{}, kItalian},
                    // A locale this machine has not generated still picks its language.
                    LocaleCase{{{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, kEnglish},
                    LocaleCase{
                        {{"LC_ALL", ""}, {"LANG", "it_IT.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}},
                        kEnglish},
                    LocaleCase{{{"LANGUAGE", "en"}}, kEnglish},
                    // Under the C locale gettext leaves LANGUAGE aside.
                    LocaleCase{{{"LANGUAGE", "en"}, {"LC_ALL", "C"}}, kItalian},
                    // No German catalogue: the source texts.
                    LocaleCase{{{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, kItalian}));

} // namespace
