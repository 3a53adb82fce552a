// The number library is mapped only once a number needs it: in a process of
// its own, so that no other test has mapped it before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "poom/phone_number.h"

namespace {

bool Mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

TEST(NumberLibrary, IsMappedOnlyWhenANationalNumberIsRead) {
    setenv("VANTOR_REGION", "it", 1);
    unsetenv("VANTOR_MATCH");
    const platform::NumberRules rules = platform::NumberRulesFromEnvironment();
    EXPECT_EQ(rules.region, "IT");
    EXPECT_EQ(platform::NumberKey(u"+39 347 123 4567", rules),
              platform::NumberKey(u"+393471234567", rules));
    EXPECT_FALSE(platform::NumberKey(u"12345", rules));
    EXPECT_FALSE(Mapped("libVantorNumbers.so"));
    EXPECT_FALSE(Mapped("libphonenumber"));

    EXPECT_EQ(platform::NumberKey(u"347 123 4567", rules),
              platform::NumberKey(u"+393471234567", rules));
    EXPECT_TRUE(Mapped("libVantorNumbers.so"));
    EXPECT_TRUE(Mapped("libphonenumber"));
}

} // namespace
