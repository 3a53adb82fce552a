#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <platform/kernel.h>

#include "CNbString.h"
#include "test_text.h"

namespace {

// Exposes the capacity, which the growth rule fixes.
class OpenString : public CNbString {
public:
    using CNbString::CNbString;
    using CNbString::operator=;
    unsigned long Capacity() const { return m_nCapacity; }
};

std::string Text(const CNbString& s) {
    return Printable(s);
}

TEST(CNbString, ConstructionAndAssignment) {
    OpenString empty;
    EXPECT_EQ(Text(empty), "");
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_EQ(empty.Capacity(), 16u);

    OpenString none(nullptr);
    EXPECT_EQ(static_cast<const WCHAR*>(none), nullptr);
    EXPECT_EQ(none.Capacity(), 0u);

    OpenString abc(u"abc");
    EXPECT_EQ(abc.GetLength(), 3u);
    EXPECT_EQ(abc.Capacity(), 19u);
    abc = nullptr;
    EXPECT_EQ(static_cast<const WCHAR*>(abc), nullptr);
    EXPECT_EQ(abc.GetLength(), 0u);
    EXPECT_EQ(abc.Capacity(), 0u);

    CNbString copy(none);
    EXPECT_EQ(Text(copy), "");
    CNbString other(u"xyz");
    copy = other;
    EXPECT_EQ(Text(copy), "xyz");
    EXPECT_NE(static_cast<const WCHAR*>(copy), static_cast<const WCHAR*>(other));
    CNbString& alias = copy;
    copy = alias;
    EXPECT_EQ(Text(copy), "xyz");
}

TEST(CNbString, BufferGrowsByTheRule) {
    OpenString s(u"abc");
    s += u"defghijklmnopqrs";
    EXPECT_EQ(s.GetLength(), 19u);
    EXPECT_EQ(s.Capacity(), 35u);
    EXPECT_EQ(Text(s), "abcdefghijklmnopqrs");
    // A shorter assignment keeps the buffer: there is no shrinking.
    s = u"x";
    EXPECT_EQ(s.Capacity(), 35u);
}

TEST(CNbString, AppendingCharacters) {
    CNbString s(u"abc");
    s += u'd';
    EXPECT_EQ(s.GetLength(), 4u);
    EXPECT_EQ(Text(s), "abcd");

    CNbString z(u"abc");
    z += u'\0';
    EXPECT_EQ(z.GetLength(), 4u);
    EXPECT_EQ(Text(z), "abc");

    CNbString none(nullptr);
    none += u'q';
    EXPECT_EQ(Text(none), "q");
}

TEST(CNbString, AppendingTexts) {
    CNbString s(nullptr);
    s += nullptr;
    EXPECT_EQ(static_cast<const WCHAR*>(s), nullptr);
    s += u"ab";
    EXPECT_EQ(Text(s), "ab");
    EXPECT_EQ(Text(s + u"cd"), "abcd");
    EXPECT_EQ(Text(s), "ab");
    for (int i = 0; i < 5; ++i)
        s += static_cast<const WCHAR*>(s);
    EXPECT_EQ(s.GetLength(), 64u);
    EXPECT_EQ(Text(s.Left(6)), "ababab");
}

TEST(CNbString, GetAtAndBuffers) {
    OpenString s(u"hey");
    EXPECT_EQ(s.GetAt(0), u'h');
    EXPECT_EQ(s.GetAt(2), u'y');
    EXPECT_EQ(s.GetAt(3), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
    EXPECT_EQ(CNbString(nullptr).GetAt(0), 0);

    WCHAR* buffer = s.GetBuffer(30);
    EXPECT_GE(s.Capacity(), 32u);
    buffer[0] = u'H';
    buffer[3] = u'!';
    buffer[4] = 0;
    EXPECT_EQ(s.ReleaseBuffer(-1), 4u);
    EXPECT_EQ(Text(s), "Hey!");
    EXPECT_EQ(s.ReleaseBuffer(2), 2u);
    EXPECT_EQ(Text(s), "He");

    OpenString big(u"abc");
    big.GetBuffer(18);
    ASSERT_EQ(big.Capacity(), 35u);
    EXPECT_EQ(big.ReleaseBuffer(1000), 34u);
    EXPECT_EQ(CNbString(nullptr).ReleaseBuffer(-1), 0u);
}

TEST(CNbString, ReleaseBufferFindsNoTerminatorInAFullBuffer) {
    OpenString s(u"");
    WCHAR* buffer = s.GetBuffer(3);
    unsigned long capacity = s.Capacity();
    std::fill(buffer, buffer + capacity, u'z');
    EXPECT_EQ(s.ReleaseBuffer(-1), capacity - 1);
    EXPECT_EQ(s.GetLength(), capacity - 1);
}

TEST(CNbString, Format) {
    CNbString s;
    EXPECT_EQ(s.Format(u"%s=%d", u"signal", 155), 10);
    EXPECT_EQ(Text(s), "signal=155");

    std::u16string longText(3000, u'w');
    EXPECT_EQ(s.Format(u"%s", longText.c_str()), 2048);
    EXPECT_EQ(s.GetLength(), 2048u);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(s)), longText.substr(0, 2048));

    std::u16string fits(2048, u'f');
    EXPECT_EQ(s.Format(u"%s", fits.c_str()), 2048);

    CNbString own(u"ab");
    EXPECT_EQ(own.Format(u"%s-%s", static_cast<const WCHAR*>(own), static_cast<const WCHAR*>(own)),
              5);
    EXPECT_EQ(Text(own), "ab-ab");
    EXPECT_EQ(own.Format(nullptr), 0);
    EXPECT_EQ(Text(own), "");
}

TEST(CNbString, Comparisons) {
    CNbString hello(u"Hello");
    EXPECT_TRUE(hello == u"HELLO");
    EXPECT_TRUE(hello == CNbString(u"hello"));
    EXPECT_FALSE(hello != u"hELLo");
    EXPECT_TRUE(hello != u"Hell");
    EXPECT_FALSE(hello == static_cast<const WCHAR*>(nullptr));

    CNbString none(nullptr);
    CNbString empty(u"");
    EXPECT_TRUE(none == static_cast<const WCHAR*>(nullptr));
    EXPECT_TRUE(none == u"");
    EXPECT_FALSE(none == u"x");
    EXPECT_TRUE(none == empty);
    EXPECT_TRUE(none == none);
    EXPECT_FALSE(empty == none);
    EXPECT_TRUE(empty == static_cast<const WCHAR*>(nullptr));
    EXPECT_FALSE(hello == none);

    struct Case {
        const WCHAR* a;
        const WCHAR* b;
        int sign;
    } cases[] = {
        {nullptr, nullptr, 0}, {nullptr, u"", -1}, {u"a", nullptr, 1}, {u"abc", u"ABC", 0},
        {u"abc", u"abd", -1},  {u"b", u"A", 1},    {u"", u"", 0},
    };
    for (const auto& c : cases) {
        int result = CNbString(c.a).CompareNoCase(c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << Printable(c.a) << " " << Printable(c.b);
    }
}

TEST(CNbString, Extraction) {
    CNbString hello(u"hello");
    struct Case {
        CNbString result;
        const char* expected;
    } cases[] = {
        {hello.Mid(1, -1), "ello"}, {hello.Mid(5, 2), ""},     {hello.Mid(6, 1), ""},
        {hello.Mid(1, 3), "ell"},   {hello.Mid(3, 9), "lo"},   {hello.Mid(0), "hello"},
        {hello.Left(10), "hello"},  {hello.Left(2), "he"},     {hello.Left(0), ""},
        {hello.Right(2), "lo"},     {hello.Right(9), "hello"}, {hello.Right(0), ""},
        {hello.Right(-2), ""},      {hello.Right(5), "hello"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Text(cases[i].result), cases[i].expected) << "case " << i;
    EXPECT_EQ(Text(hello), "hello");
    EXPECT_EQ(Text(CNbString(nullptr).Mid(0, 3)), "");
}

TEST(CNbString, Searching) {
    CNbString hello(u"hello");
    EXPECT_EQ(hello.Find(u'l', 3), 3);
    EXPECT_EQ(hello.Find(u'l', -5), 2);
    EXPECT_EQ(hello.Find(u"lo", 0), 3);
    EXPECT_EQ(hello.Find(u"", 4), 4);
    EXPECT_EQ(hello.Find(u"", 5), 5);
    EXPECT_EQ(hello.Find(u"h", 6), -1);
    EXPECT_EQ(hello.Find(u"x", 0), -1);
    EXPECT_EQ(CNbString(nullptr).Find(u"", 0), -1);

    EXPECT_EQ(hello.ReverseFind(u"l"), 3);
    EXPECT_EQ(hello.ReverseFind(u"x"), -1);
    EXPECT_EQ(CNbString(u"aaa").ReverseFind(u"aa"), 1);

    EXPECT_EQ(hello.FindOneOf(u"xyz"), -1);
    EXPECT_EQ(hello.FindOneOf(u"ol"), 2);
    EXPECT_EQ(hello.FindOneOf(nullptr), -1);
    EXPECT_EQ(CNbString(nullptr).FindOneOf(u"a"), -1);
}

TEST(CNbString, TrimAndUpper) {
    CNbString left(u"   x\t");
    left.TrimLeft();
    EXPECT_EQ(Text(left), "x\\u0009");
    EXPECT_EQ(left.GetLength(), 2u);

    CNbString right(u"\n y  ");
    right.TrimRight();
    EXPECT_EQ(Text(right), "\\u000A y");

    CNbString spaces(u"   ");
    spaces.TrimLeft();
    EXPECT_EQ(spaces.GetLength(), 0u);
    CNbString none(nullptr);
    none.TrimLeft();
    none.TrimRight();
    none.MakeUpper();
    EXPECT_EQ(static_cast<const WCHAR*>(none), nullptr);

    CNbString mixed(u"abz AZ 09 \u00E9{");
    mixed.MakeUpper();
    EXPECT_EQ(Text(mixed), "ABZ AZ 09 \\u00E9{");
}

TEST(CNbString, Replace) {
    struct Case {
        const WCHAR* text;
        const WCHAR* oldText;
        const WCHAR* newText;
        unsigned long count;
        const char* expected;
    } cases[] = {
        {u"banana", u"a", u"b", 3, "bbnbnb"},
        {u"banana", u"a", u"aa", 0, "banana"},
        {u"banana", u"", u"x", 0, "banana"},
        // The search goes on one character after the last replacement began.
        {u"banana", u"an", u"", 1, "bana"},
        {u"banana", u"na", nullptr, 1, "bana"},
        {u"banana", nullptr, u"x", 0, "banana"},
        {u"aaa", u"aa", u"b", 1, "ba"},
        {u"%22x%22", u"%22", u"\"", 2, "\"x\""},
        {u"abab", u"ab", u"a", 2, "aa"},
    };
    for (const auto& c : cases) {
        CNbString s(c.text);
        EXPECT_EQ(s.Replace(c.oldText, c.newText), c.count) << Printable(c.text);
        EXPECT_EQ(Text(s), c.expected) << Printable(c.text);
    }
}

TEST(CNbString, Quotes) {
    CNbString quoted = CNbString::AddQuotes(u"say \"hi\"");
    EXPECT_EQ(Text(quoted), "\"say %22hi%22\"");
    EXPECT_EQ(Text(CNbString::RemoveQuotes(quoted)), "say \"hi\"");
    EXPECT_EQ(Text(CNbString::AddQuotes(u"")), "\"\"");
    EXPECT_EQ(Text(CNbString::AddQuotes(nullptr)), "\"\"");

    struct Case {
        const WCHAR* text;
        const char* expected;
    } cases[] = {
        {u"\"\"", ""},   {u"\"", "\""},      {u"%", "%"},        {u"ab", "ab"},
        {u"\"a", "\"a"}, {u"a%22b", "a\"b"}, {u"\"%22\"", "\""}, {u"\"x%2\"", "x%2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(CNbString::RemoveQuotes(c.text)), c.expected) << Printable(c.text);
}

TEST(CNbString, Hex) {
    EXPECT_EQ(Text(CNbString::EncodeHex(u"AB")), "4142");
    EXPECT_EQ(Text(CNbString::EncodeHex(u"\u01FF\n")), "FF0A");
    EXPECT_EQ(Text(CNbString::EncodeHex(nullptr)), "");
    EXPECT_EQ(Text(CNbString::DecodeHex(u"4142")), "AB");
    EXPECT_EQ(Text(CNbString::DecodeHex(u"6a6B")), "jk");
    CNbString odd = CNbString::DecodeHex(u"4g");
    EXPECT_EQ(odd.GetLength(), 1u);
    EXPECT_EQ(odd.GetAt(0), 0x40);
    EXPECT_EQ(Text(CNbString::DecodeHex(u"414")), "");
    EXPECT_EQ(Text(CNbString::DecodeHex(nullptr)), "");

    std::u16string all;
    for (char16_t c = 1; c < 256; ++c)
        all += c;
    CNbString encoded = CNbString::EncodeHex(all.c_str());
    EXPECT_EQ(encoded.GetLength(), 510u);
    EXPECT_EQ(std::u16string(CNbString::DecodeHex(encoded)), all);
}

TEST(CNbString, DescribeErrorMessage) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    CNbString text = CNbString::DescribeErrorMessage(12345);
    EXPECT_GT(text.GetLength(), 0u);

    SetLastError(0x7FFF1234);
    EXPECT_EQ(CNbString::DescribeErrorMessage(ERROR_FILE_NOT_FOUND).GetLength(), 0u);
}

TEST(CNbString, DatesBothWays) {
    SYSTEMTIME time{};
    CNbString iso(u"2026-12-18 09:05:30");
    ASSERT_EQ(iso.ToSystemTime(time, 0), 1);
    EXPECT_EQ(time.wYear, 2026);
    EXPECT_EQ(time.wMonth, 12);
    EXPECT_EQ(time.wDay, 18);
    EXPECT_EQ(time.wHour, 9);
    EXPECT_EQ(time.wMinute, 5);
    EXPECT_EQ(time.wSecond, 30);

    CNbString written(u"unchanged");
    ASSERT_EQ(written.ParseSystemTime(time, 0), 1);
    EXPECT_NE(Text(written), "unchanged");
    SYSTEMTIME back{};
    ASSERT_EQ(written.ToSystemTime(back, 0), 1) << Text(written);
    EXPECT_EQ(back.wYear, 2026);
    EXPECT_EQ(back.wMonth, 12);
    EXPECT_EQ(back.wDay, 18);
    EXPECT_EQ(back.wHour, 9);
    EXPECT_EQ(back.wMinute, 5);
}

TEST(CNbString, UnreadableDateLeavesTheTimeAlone) {
    for (const WCHAR* text : {u"not a date", u"", static_cast<const WCHAR*>(nullptr)}) {
        SYSTEMTIME time{};
        time.wYear = 1999;
        EXPECT_EQ(CNbString(text).ToSystemTime(time, 0), 0) << Printable(text);
        EXPECT_EQ(time.wYear, 1999);
    }
}

TEST(CNbString, UnreadableDateSaysWhyOnTheDebugOutput) {
    setenv("VANTOR_DEBUG", "1", 1);
    struct Case {
        const WCHAR* text;
        const char* line;
    } cases[] = {
        {u"not a date", "CNbString::ToSystemTime() Failed - Type Mismatch\n"},
        {u"0050-01-01", "CNbString::ToSystemTime() Failed - Overflow\n"},
        {nullptr, "CNbString::ToSystemTime() Failed - Type Mismatch\n"},
    };
    for (const auto& c : cases) {
        SYSTEMTIME time{};
        testing::internal::CaptureStderr();
        CNbString(c.text).ToSystemTime(time, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << Printable(c.text);
    }
    unsetenv("VANTOR_DEBUG");
}

TEST(CNbString, TimeThatCannotBeWrittenLeavesTheStringAlone) {
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 13;
    time.wDay = 40;
    CNbString s(u"kept");
    EXPECT_EQ(s.ParseSystemTime(time, 0), 0);
    EXPECT_EQ(Text(s), "kept");
}

} // namespace
