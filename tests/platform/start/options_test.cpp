// The platform's options: what each command line sets, and what it refuses.
#include <gtest/gtest.h>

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

TEST(StartOptions, BadCommandLinesAreRefusedWithAReason) {
    const std::vector<std::string> bad[] = {
        {"--frobnicate"},
        {"demo"},
        {"--host=x11"},
        {"--scale=0"},
        {"--scale=2.5"},
        {"--scale=99"},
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
    };
    // Each error names what it is about.
    for (const auto& arguments : bad) {
        std::string error = ParseOptions(arguments).error;
        std::string name = arguments[0].substr(0, arguments[0].find('='));
        EXPECT_NE(error.find(name.substr(name.find_first_not_of('-'))), std::string::npos)
            << testing::PrintToString(arguments) << ": " << error;
    }
}

} // namespace
