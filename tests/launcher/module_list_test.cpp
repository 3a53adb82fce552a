// The module list: which names a text yields, in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModuleList.h"

namespace {

using Names = std::vector<std::string>;

Names Read(const std::string& text) {
    return launcher::ReadModuleNames(text.data(), text.size());
}

TEST(ModuleList, NamesBetweenSeparators) {
    struct Case {
        const char* what;
        std::string text;
        Names names;
    } cases[] = {
        {"two on a line, then a break", "libA.so;libB.so\n", {"libA.so", "libB.so"}},
        {"the last name needs a separator", "libA.so;libB.so", {"libA.so"}},
        {"CR LF and NUL separate", std::string("abc\r\ndef\0ghi\n", 13), {"abc", "def", "ghi"}},
        {"two characters are skipped, three kept", "ab\nabc\n", {"abc"}},
        {"spaces belong to the name", "libA.so \n\tlibB\n", {"libA.so ", "\tlibB"}},
        {"empty lines", "\n\n;;\r\r", {}},
        {"55 characters are kept", std::string(55, 'x') + "\n", {std::string(55, 'x')}},
        {"56 characters are skipped, not cut", std::string(56, 'y') + "\nlibC\n", {"libC"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.text), c.names) << c.what;
}

TEST(ModuleList, OnlyTheFirstBytesOfTheFileCount) {
    std::string text(launcher::kModuleListMaxBytes - 5, '\n');
    text += "libA\nlibB\n"; // libA ends at byte 10248, libB past the limit
    EXPECT_EQ(Read(text), Names{"libA"});
    EXPECT_TRUE(launcher::ReadModuleNames(nullptr, 10).empty());
}

} // namespace
