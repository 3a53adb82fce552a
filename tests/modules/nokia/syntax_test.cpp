// The line splitter on its own: where lines end, what a step consumes, and
// what removing bytes from the front leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "NokiaSyntax.h"

namespace {

// lineLength counts the characters before the terminator; consumed also counts the run of line
// ends that follows them.
struct SplitCase {
    const char* name;
    std::string held;
    nokia::RowSplit::Kind kind;
    long lineLength;
    long consumed;
};

class SplitRowTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitRowTest, FindsTheFirstLine) {
    const SplitCase& c = GetParam();
    // Pads the text with zeros to kRxCapacity + 1 bytes. The held text must not be longer than
    // that, or the unsigned subtraction would wrap.
    std::string buffer = c.held + std::string(nokia::kRxCapacity + 1 - c.held.size(), '\0');
    nokia::RowSplit split = nokia::SplitRow(buffer.data(), long(c.held.size()));
    EXPECT_EQ(split.kind, c.kind);
    EXPECT_EQ(split.lineLength, c.lineLength);
    EXPECT_EQ(split.consumed, c.consumed);
}

// In "two_lines" the first line has 11 characters, and the four line-end characters after it bring
// the consumed count to 15. A NUL ends a line just as CR and LF do, so the case with AB before a
// NUL consumes 3. A buffer of 1024 characters without a terminator is Stuck, while a CR as the
// 1024th still gives a line of 1023.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitRowTest,
    testing::Values(
        SplitCase{"empty", "", nokia::RowSplit::Incomplete, 0, 0},
        SplitCase{"no_terminator", "OK", nokia::RowSplit::Incomplete, 0, 0},
        SplitCase{"crlf", "OK\r\n", nokia::RowSplit::Line, 2, 4},
        SplitCase{"cr_only", "OK\r", nokia::RowSplit::Line, 2, 3},
        SplitCase{"lf_only", "OK\nAB", nokia::RowSplit::Line, 2, 3},
        SplitCase{"two_lines", "+CSQ: 18,99\r\n\r\nOK\r\n", nokia::RowSplit::Line, 11, 15},
        SplitCase{"leading_lf", "\nOK\r\n", nokia::RowSplit::Blank, 0, 1},
        SplitCase{"run_of_line_ends", "\r\n\r\n\n\rX", nokia::RowSplit::Blank, 0, 6},
        SplitCase{"line_ends_only", "\r\n", nokia::RowSplit::Blank, 0, 2},
        SplitCase{"nul_inside_data", std::string("AB\0CD\r", 6), nokia::RowSplit::Line, 2, 3},
        SplitCase{"nul_at_front", std::string("\0OK\r", 4), nokia::RowSplit::Blank, 0, 1},
        SplitCase{"full_without_end", std::string(1024, 'x'), nokia::RowSplit::Stuck, 0, 0},
        SplitCase{"end_at_last_byte", std::string(1023, 'x') + "\r", nokia::RowSplit::Line, 1023,
                  1024}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitRow, ScanResumesWhereTheLastScanStopped) {
    std::string buffer = "ABCDEF\r";
    buffer.resize(nokia::kRxCapacity + 1, '\0');
    // The scan starts at index 6, the CR, yet the length is measured from the front of the buffer:
    // 6, not 0.
    nokia::RowSplit split = nokia::SplitRow(buffer.data(), 7, 6);
    EXPECT_EQ(split.kind, nokia::RowSplit::Line);
    EXPECT_EQ(split.lineLength, 6);
}

TEST(FindRowEnd, AnswersTheIndexOfTheFirstTerminator) {
    const char text[] = "AT+CSQ\r\nOK\r\n";
    EXPECT_EQ(nokia::FindRowEnd(text, 12, 0), 6);
    EXPECT_EQ(nokia::FindRowEnd(text, 12, 7), 7);
    // From index 8, the O of OK, the next terminator is the CR at index 10. Where none is found
    // the answer is the length itself, as with 3 for "ABC".
    EXPECT_EQ(nokia::FindRowEnd(text, 12, 8), 10);
    EXPECT_EQ(nokia::FindRowEnd(text, 0, 0), 0);
    EXPECT_EQ(nokia::FindRowEnd("ABC", 3, 0), 3);
}

TEST(DropFront, MovesTheRestForwardAndKeepsTheBufferTerminated) {
    char buffer[16] = "OK\r\nAB";
    // The answer is the number of characters removed, here 4, not the 2 that remain.
    EXPECT_EQ(nokia::DropFront(buffer, 6, 4), 4);
    EXPECT_STREQ(buffer, "AB");
    EXPECT_EQ(buffer[2], '\0');
}

TEST(DropFront, IgnoresCountsOfZeroOrLessAndClampsLargeOnes) {
    char buffer[8] = "ABC";
    EXPECT_EQ(nokia::DropFront(buffer, 3, 0), 0);
    EXPECT_EQ(nokia::DropFront(buffer, 3, -5), 0);
    EXPECT_STREQ(buffer, "ABC");
    EXPECT_EQ(nokia::DropFront(buffer, 3, 10), 3);
    EXPECT_STREQ(buffer, "");
}

} // namespace
