// The 16-bit string functions and the wsprintfW family.
#include <gtest/gtest.h>

#include <platform/kernel.h>

#include "kernel/internal.h"

namespace {

using platform::Utf16ToUtf8;

// wsprintfW's text, checked against the length it returned.
std::string W(const WCHAR* format, ...) {
    WCHAR buffer[1100];
    va_list args;
    va_start(args, format);
    int length = wvsprintfW(buffer, format, args);
    va_end(args);
    EXPECT_EQ(size_t(length), wcslen(buffer));
    return Utf16ToUtf8(buffer);
}

// _vsnwprintf into a buffer of `count`, checked for writes past it.
std::string Vsn(size_t count, const WCHAR* format, ...) {
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    va_list args;
    va_start(args, format);
    int result = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    EXPECT_EQ(buffer[count], u'#') << "wrote past count";
    return std::to_string(result) + ":" + Utf16ToUtf8(buffer);
}

TEST(WideFormat, Conversions) {
    struct Case {
        std::string actual;
        const char* expected;
    } cases[] = {
        {W(u"%s-%hs-%ls-%S", u"wide", "narrow", u"long", "big"), "wide-narrow-long-big"},
        {W(u"%d %i %u", -12, 7, 4000000000u), "-12 7 4000000000"},
        {W(u"%x %X %lx %ld %lu", 0xbeef, 0xbeef, 0x123456789abL, -5000000000L, 5000000000UL),
         "beef BEEF 123456789ab -5000000000 5000000000"},
        {W(u"%hd %hu", 70000, 70000), "4464 4464"},
        {W(u"[%5d][%-5d][%05d][%05d][%-05d]", 42, 42, 42, -42, 42),
         "[   42][42   ][00042][-0042][42   ]"},
        {W(u"[%6s][%-6s][%.2s][%6.2s][%.0s]", u"abc", u"abc", u"abc", u"abc", u"abc"),
         "[   abc][abc   ][ab][    ab][]"},
        {W(u"[%*d][%.*s]", 4, 7, 1, u"xyz"), "[   7][x]"},
        {W(u"%c%c%hc[%3c]", u'A', 0xE9, 'z', u'q'), "A\u00e9z[  q]"},
        {W(u"%s|%hs", static_cast<WCHAR*>(nullptr), static_cast<char*>(nullptr)), "(null)|(null)"},
        {W(u"%p", reinterpret_cast<void*>(0x1234)), "0000000000001234"},
        {W(u"100%% %d%%", 5), "100% 5%"},
        {W(u"%hs", "caf\xe9"), "caf\u00e9"}, // narrow texts are 8-bit Latin-1
        {W(u"%d %d", int(0x80000000), 0), "-2147483648 0"},
        {W(u"%s", u"\U0001F600"), "\U0001F600"},
        {W(u"trailing %"), "trailing "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(WideFormat, ClassicCallsStopAt1024Characters) {
    std::u16string longText(3000, u'x');
    WCHAR buffer[3100];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(wsprintfW(buffer, u"ab%s", longText.c_str()), 1023);
    EXPECT_EQ(wcslen(buffer), 1023u);
    EXPECT_EQ(buffer[1024], u'#');
    std::u16string exact(1021, u'y');
    EXPECT_EQ(wsprintfW(buffer, u"ab%s", exact.c_str()), 1023);
}

TEST(WideFormat, CountedFormsTruncateAndTerminate) {
    EXPECT_EQ(Vsn(8, u"%d", 1234567), "7:1234567");
    EXPECT_EQ(Vsn(8, u"%d", 12345678), "-1:1234567");
    EXPECT_EQ(Vsn(4, u"%s!", u"abcdef"), "-1:abc");
    EXPECT_EQ(Vsn(1, u"%s", u"abc"), "-1:");
    WCHAR small[6];
    EXPECT_EQ(swprintf(small, 6, u"%d Contatti", 12), -1);
    EXPECT_EQ(Utf16ToUtf8(small), "12 Co");
    WCHAR big[40];
    EXPECT_EQ(swprintf(big, u"%d Contatti inportati", 3), 20);
    EXPECT_EQ(Utf16ToUtf8(big), "3 Contatti inportati");
}

TEST(WideStrings, CaseInsensitiveCompares) {
    struct Case {
        const WCHAR* a;
        const WCHAR* b;
        int sign;
    } cases[] = {
        {u"Hello", u"hELLO", 0},
        {u"\u00c0\u00c9\u00de", u"\u00e0\u00e9\u00fe", 0},
        {u"\u00d7", u"\u00f7", -1}, // multiplication and division signs are no letters
        {u"abc", u"ABD", -1},
        {u"abcd", u"ABC", 1},
        {u"", u"", 0},
        {u"[", u"a", -1}, // '[' sorts before the folded letters
    };
    for (const Case& c : cases) {
        int result = _wcsicmp(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << Utf16ToUtf8(c.a) << " / " << Utf16ToUtf8(c.b);
    }
    EXPECT_EQ(_wcsnicmp(u"VantorX", u"vantorY", 6), 0);
    EXPECT_NE(_wcsnicmp(u"VantorX", u"vantorY", 7), 0);
    EXPECT_EQ(towupper(u'\u00ff'), u'\u0178');
    EXPECT_EQ(towlower(u'\u0178'), u'\u00ff');
    EXPECT_EQ(towupper(u'\u00df'), u'\u00df');
}

TEST(WideStrings, SearchCopyAndNumbers) {
    const WCHAR* text = u"hello world";
    EXPECT_EQ(wcsstr(text, u"o w"), text + 4);
    EXPECT_EQ(wcsstr(text, u""), text);
    EXPECT_EQ(wcsstr(text, u"worlds"), nullptr);
    EXPECT_EQ(wcscspn(text, u"ol"), 2u);
    EXPECT_EQ(wcscspn(text, u"xyz"), 11u);
    EXPECT_EQ(wcsspn(text, u"leh"), 4u);
    EXPECT_EQ(wcsrchr(text, u'o'), text + 7);
    EXPECT_EQ(wcschr(text, u'\0'), text + 11);
    WCHAR buffer[32];
    wcscpy(buffer, u"\\work");
    wcscat(buffer, u"\\themes");
    wcsncat(buffer, u"\\abcdef", 3);
    EXPECT_EQ(Utf16ToUtf8(buffer), "\\work\\themes\\ab");
    lstrcpynW(buffer, u"abcdef", 4);
    EXPECT_EQ(Utf16ToUtf8(buffer), "abc");
    WCHAR* end;
    EXPECT_EQ(wcstol(u"  -42xyz", &end, 10), -42);
    EXPECT_EQ(Utf16ToUtf8(end), "xyz");
    EXPECT_EQ(wcstol(u"0x1F", nullptr, 0), 31);
    EXPECT_EQ(wcstol(u"99999999999999999999", nullptr, 10), LONG_MAX);
    EXPECT_EQ(wcstoul(u"ff", nullptr, 16), 255u);
    EXPECT_EQ(_wtoi(u"12abc"), 12);
    wcstol(u"abc", &end, 10);
    EXPECT_EQ(Utf16ToUtf8(end), "abc");
}

} // namespace

namespace {

// CharNextW steps over a whole character: a letter with its accents, a
// flag's two regional indicators, an emoji joined to the next by a
// zero-width joiner, a surrogate pair; never into the middle of one.
TEST(WideStrings, CharNextStepsOverWholeCharacters) {
    const struct {
        const char16_t* text;
        size_t first; // UTF-16 units of the first character
    } cases[] = {
        {u"ab", 1},
        {u"e\u0301\u0302x", 3},
        {u"\U0001F1EE\U0001F1F9\U0001F1EE", 4},
        {u"\U0001F468\u200D\U0001F469x", 5},
        {u"\U0001F600a", 2},
        {u"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(size_t(CharNextW(c.text) - c.text), c.first)
            << std::u16string(c.text).size() << " units";
    }
}

} // namespace

namespace {

// UTF-16 <-> UTF-8 as the system's code converts its stored texts.
TEST(CodePages, Utf8AndBack) {
    const std::u16string text = u"Ci vediamo \u00e0 \u20ac \U0001F600";
    const std::string utf8 = "Ci vediamo \xc3\xa0 \xe2\x82\xac \xf0\x9f\x98\x80";
    const int wide = int(text.size());
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr),
              int(utf8.size()));
    std::string out(utf8.size(), '\0');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), int(out.size()),
                                  nullptr, nullptr),
              int(utf8.size()));
    EXPECT_EQ(out, utf8);
    std::u16string back(text.size(), u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), back.data(),
                                  int(back.size())),
              wide);
    EXPECT_EQ(back, text);

    // -1 takes the terminator along; NULs inside a counted text stay.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab", -1, nullptr, 0, nullptr, nullptr), 3);
    const char16_t withNul[] = {u'a', 0, u'b'};
    char three[3] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, withNul, 3, three, 3, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(three, 3), std::string("a\0b", 3));
}

TEST(CodePages, WhatCannotBeConvertedIsReplacedOrRefused) {
    const char16_t lone[] = {u'a', 0xD83D, u'b'};
    char out[8] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 8, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(out, 5), "a\xef\xbf\xbd"
                                   "b");
    WCHAR wide[4] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xc0\xafz", 4, wide, 4), 4);
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], u'\xFFFD');

    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 4), 0);
}

} // namespace
