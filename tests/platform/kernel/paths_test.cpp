// Texts and paths between the handheld form and Linux.
#include <gtest/gtest.h>

#include <platform/kernel.h>

#include "kernel/internal.h"

namespace {

// Checks the conversions between UTF-16 and UTF-8 and between backslash and slash paths, and where
// the program lies. Each path pair is tested in both directions, so the two conversions must undo
// each other.
TEST(Paths, HandheldToLinuxAndBack) {
    struct Case {
        std::u16string handheld;
        std::string linuxPath;
    } cases[] = {
        {u"\\a\\b", "/a/b"},
        {u"\\", "/"},
        {u"rel\\x.txt", "rel/x.txt"},
        {u"\\temi\\caff\u00e8", "/temi/caff\xc3\xa8"},
        {u"\\emoji\\\U0001F600", "/emoji/\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ToLinuxPath(c.handheld.c_str()), c.linuxPath);
        EXPECT_EQ(platform::ToHandheldPath(c.linuxPath), c.handheld);
    }
}

TEST(Paths, BrokenTextsBecomeReplacementCharacters) {
    // Both surrogates lack their partner; each becomes one U+FFFD, and the 'b' after the first is
    // kept.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(platform::Utf16ToUtf8(lone), "a\xef\xbf\xbd"
                                           "b\xef\xbf\xbd");
    EXPECT_EQ(platform::Utf16ToUtf8(nullptr), "");
    // A broken sequence costs one replacement as a whole, as the cut "\xe2\x82" before 'x' shows,
    // and the 'x' survives. "\xc0" can start no sequence, so it and the stray "\xaf" count
    // separately.
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"a\xff"
         "b",
         u"a\uFFFDb"},
        {"\xc3", u"\uFFFD"},             // cut short
        {"\xc0\xaf", u"\uFFFD\uFFFD"},   // overlong '/'
        {"\xed\xa0\x80", u"\uFFFD"},     // an encoded surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD"}, // beyond U+10FFFF
        {"\xe2\x82"
         "x",
         u"\uFFFDx"},
        {"\xe2\x82\xac", u"\u20ac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
}

TEST(Paths, ProgramFolderHoldsTheProgram) {
    std::string folder = platform::ProgramFolder();
    // Also shows that the folder comes without a slash at its end.
    EXPECT_EQ(folder.substr(folder.rfind('/') + 1), "bin");
    EXPECT_EQ(platform::ProgramPath(), folder + "/kernel_files_test");
}

} // namespace
