// The platform's options: what each command line sets, and what it refuses.
#include <gtest/gtest.h>

#include <sstream>

#include "start/options.h"

namespace {

using platform::start::ParseOptions;
using Settings = std::map<std::string, std::string>;

TEST(StartOptions, EachOptionSetsItsSetting) {
    struct Case {
        std::vector<std::string> arguments;
        Settings settings;
    } cases[] = {
        {{}, {}},
        {{"--host=headless", "--scale", "3"}, {{"VANTOR_HOST", "headless"}, {"VANTOR_SCALE", "3"}}},
        {{"--time-scale=50", "--debug"}, {{"VANTOR_TIME_SCALE", "50"}, {"VANTOR_DEBUG", "1"}}},
        {{"--scale=auto"}, {{"VANTOR_SCALE", "auto"}}},
        {{"--scale=8"}, {{"VANTOR_SCALE", "8"}}},
        {{"--contacts=contacts.vcf", "--screenshots=shots"},
         {{"VANTOR_CONTACTS", "contacts.vcf"}, {"VANTOR_SCREENSHOTS", "shots"}}},
        {{"--contacts=a.vcf", "--contacts", "/b/cards", "--region=it", "--match=exact"},
         {{"VANTOR_CONTACTS", "a.vcf:/b/cards"},
          {"VANTOR_REGION", "it"},
          {"VANTOR_MATCH", "exact"}}},
        {{"--phone=nokia=serial:/dev/ttyACM0?baud=115200", "--phone", "sim=tcp:127.0.0.1:7000"},
         {{"VANTOR_PHONES", "nokia=serial:/dev/ttyACM0?baud=115200;sim=tcp:127.0.0.1:7000"}}},
    };
    for (const Case& c : cases) {
        auto options = ParseOptions(c.arguments);
        EXPECT_EQ(options.error, "") << testing::PrintToString(c.arguments);
        EXPECT_EQ(options.settings, c.settings) << testing::PrintToString(c.arguments);
    }
    auto flags = ParseOptions({"--demo", "--version", "--help"});
    EXPECT_TRUE(flags.demo && flags.version && flags.help);
}

TEST(StartOptions, TheProgramsOwnOptionsGoOnToItsEntry) {
    auto options = ParseOptions({"--connect", "--debug", "--hidden"});
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.program, (std::vector<std::string>{"--connect", "--hidden"}));
    EXPECT_EQ(options.settings, (Settings{{"VANTOR_DEBUG", "1"}, {"VANTOR_HIDDEN", "1"}}));
    for (const char* value : {"on", "off"}) {
        auto autostart = ParseOptions({std::string("--autostart=") + value});
        EXPECT_EQ(autostart.error, "");
        EXPECT_EQ(autostart.autostart, value);
    }
    EXPECT_EQ(ParseOptions({"--autostart", "off"}).autostart, "off");
}

TEST(StartOptions, ConnectComesFromTheCommandLineOrTheSetting) {
    using platform::start::ProgramCommandLine;
    EXPECT_EQ(ProgramCommandLine(ParseOptions({}), nullptr), u"");
    EXPECT_EQ(ProgramCommandLine(ParseOptions({}), "1"), u"--connect");
    EXPECT_EQ(ProgramCommandLine(ParseOptions({}), "0"), u"");
    EXPECT_EQ(ProgramCommandLine(ParseOptions({"--connect", "--hidden"}), "1"),
              u"--connect --hidden");
    EXPECT_EQ(ProgramCommandLine(ParseOptions({"--hidden"}), "1"), u"--hidden --connect");
}

TEST(StartOptions, ANumberOrALinkToCallGoesLastToTheEntry) {
    using platform::start::ProgramCommandLine;
    const std::pair<std::vector<std::string>, std::u16string> cases[] = {
        {{"--call", "+39 347 123"}, u"--call +39 347 123"},
        {{"--call=0612", "--connect"}, u"--connect --call 0612"},
        {{"tel:+39-347"}, u"--call tel:+39-347"},
        {{"CALLTO://0612"}, u"--call CALLTO://0612"},
        {{"--hidden", "tel:0612;x=--connect"}, u"--hidden --call tel:0612;x=--connect"},
        {{"--call", "0612\r--connect"}, u"--call 0612\r--connect"},
    };
    for (const auto& [arguments, line] : cases) {
        auto options = ParseOptions(arguments);
        EXPECT_EQ(options.error, "") << testing::PrintToString(arguments);
        EXPECT_EQ(ProgramCommandLine(options, nullptr), line) << testing::PrintToString(arguments);
    }
    EXPECT_NE(ParseOptions({"--call", "1", "tel:2"}).error, "") << "one number a start";
    EXPECT_NE(ParseOptions({"--call"}).error, "");
    EXPECT_NE(ParseOptions({"mailto:a@b"}).error, "");
}

TEST(StartOptions, BadCommandLinesAreRefusedWithAReason) {
    const std::vector<std::string> bad[] = {
        {"--frobnicate"},
        {"demo"},
        {"--host=x11"},
        {"--scale=0"},
        {"--scale=2.5"},
        {"--scale=99"},
        {"--scale=9"},
        {"--scale=x"},
        {"--scale=Auto"},
        {"--time-scale=-1"},
        {"--time-scale=fast"},
        {"--phone=nokia"},
        {"--phone==sim"},
        {"--phone=a=ftp:x"},
        {"--phone=a=sim;b=sim"},
        {"--phone=" + std::string(23, 'n') + "=sim"},
        {"--scale"},
        {"--contacts="},
        {"--contacts=a:b.vcf"},
        {"--region=ITA"},
        {"--region=1T"},
        {"--match=fuzzy"},
        {"--autostart=maybe"},
        {"--autostart"},
    };
    // Each error names what it is about.
    for (const auto& arguments : bad) {
        std::string error = ParseOptions(arguments).error;
        std::string name = arguments[0].substr(0, arguments[0].find('='));
        EXPECT_NE(error.find(name.substr(name.find_first_not_of('-'))), std::string::npos)
            << testing::PrintToString(arguments) << ": " << error;
    }
}

// The help is written from the same table the parser reads: every option it
// shows is one the parser knows.
TEST(StartOptions, EveryOptionTheHelpShowsIsKnown) {
    std::istringstream help(platform::start::Usage("vantor"));
    int shown = 0;
    for (std::string line; std::getline(help, line);) {
        if (line.rfind("  --", 0) != 0)
            continue;
        std::string option = line.substr(2, line.find(' ', 2) - 2);
        ++shown;
        EXPECT_EQ(ParseOptions({option}).error.find("unknown option"), std::string::npos) << option;
    }
    EXPECT_EQ(shown, 16);
    EXPECT_TRUE(ParseOptions({"-h"}).help);
}

} // namespace
