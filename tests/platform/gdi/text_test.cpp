// Text: where ink lands, what DT_CALCRECT measures, alignment, ellipsis,
// word breaks, weights, background modes, and drawing from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "canvas.h"
#include "platform/wstr.h"

namespace {

// Draws text into a small canvas and judges it by its pixels and by the measuring calls, without
// reference pictures. Most tests belong to a fixture that runs once for each colour depth, starts
// with a white canvas and owns the fonts handed to Use. A typical test selects a font, measures a
// string, draws it and compares the box around the ink with the measurement. Ink sees everything
// drawn so far, so the canvas is filled white again between drawings that are compared. The last
// test repeats the drawing on four threads.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr WCHAR kLine[] = u"Chiama Mario";

// A negative height asks for that character height, a positive one for that cell height. The
// caller owns the font returned.
HFONT MakeFont(LONG height, LONG weight = FW_NORMAL, const char16_t* face = u"Tahoma") {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The + 1 copies the terminator as well. Name and terminator together must fit the 32
    // characters of lfFaceName.
    std::copy(face, face + std::char_traits<char16_t>::length(face) + 1, lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

// The box around every pixel that is not `background`; empty when none.
RECT Ink(const Canvas& c, COLORREF background = kWhite) {
    // The box starts inside out so that the first inked pixel sets all four edges. With no ink it
    // stays that way, and a right edge of 0 is what the tests take as nothing drawn.
    RECT box{c.w, c.h, 0, 0};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.Colour(x, y) != background) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                // Right and bottom lie one past the last inked pixel, as in other RECTs, so they
                // compare directly with measured boxes.
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// Sum of darkness over the canvas: how much ink there is.
long Darkness(const Canvas& c) {
    // A white pixel adds 0 and a black one 255. Green alone is read, which is enough for black
    // text on white.
    long sum = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            sum += 255 - GetGValue(c.Colour(x, y));
    return sum;
}

// Touching edges count as inside. An Ink box without ink, such as {240, 90, 0, 0}, passes as well,
// so InkStaysInsideTheMeasuredBox first asserts that there is ink.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The parameter is the canvas's bits per pixel.
class Text : public ::testing::TestWithParam<int> {
protected:
    Text() : canvas(240, 90, GetParam()) { canvas.Fill(kWhite); }
    ~Text() override {
        // The stock font goes in first so that none of the test's fonts is still selected when it
        // is deleted. The canvas is a member and outlives this body.
        SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
        for (HFONT font : fonts)
            DeleteObject(font);
    }
    // Draws one line from the top left corner with the font, colours and mode the DC has at the
    // moment.
    void TextOutLike(const WCHAR* text) {
        RECT r{0, 0, canvas.w, canvas.h};
        DrawTextW(canvas.dc, text, -1, &r, DT_SINGLELINE);
    }
    // Takes over the font. A font replaced by a later call stays in the list until teardown, so a
    // test can switch fonts without deleting any.
    void Use(HFONT font) {
        fonts.push_back(font);
        SelectObject(canvas.dc, font);
    }
    Canvas canvas;
    std::vector<HFONT> fonts;
};

TEST_P(Text, InkStaysInsideTheMeasuredBox) {
    Use(MakeFont(-22, FW_BOLD));
    RECT measured{10, 20, 230, 80};
    const int height = DrawTextW(canvas.dc, kLine, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(height, measured.bottom - measured.top);
    // A right edge of 0 means Ink found nothing.
    EXPECT_EQ(Ink(canvas).right, 0) << "DT_CALCRECT draws nothing";
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, kLine, lstrlenW(kLine), &extent));
    EXPECT_EQ(measured.right - measured.left, extent.cx);
    EXPECT_EQ(measured.bottom - measured.top, extent.cy);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc, &tm));
    EXPECT_EQ(extent.cy, tm.tmHeight);
    EXPECT_GE(tm.tmHeight, 22);

    SetBkMode(canvas.dc, TRANSPARENT);
    // A fresh rectangle, because DT_CALCRECT has shrunk the measured one to the text, and that
    // result is still needed for the comparison.
    RECT r{10, 20, 230, 80};
    DrawTextW(canvas.dc, kLine, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    const RECT ink = Ink(canvas);
    ASSERT_LT(ink.left, ink.right);
    EXPECT_TRUE(Inside(ink, measured));
    // And the box is not much larger than the ink.
    EXPECT_LE(ink.left - measured.left, 2);
    // The few pixels of slack leave room for the blank space that glyphs carry at their sides.
    EXPECT_LE(measured.right - ink.right, 3);
}

TEST_P(Text, FullCoverageIsTheTextColourAndOpaqueFillsTheBox) {
    Use(MakeFont(-22, FW_BOLD));
    SetTextColor(canvas.dc, RGB(255, 0, 0));
    SetBkColor(canvas.dc, RGB(0, 0, 255));
    SetBkMode(canvas.dc, OPAQUE);
    // There is no rectangle for ETO_OPAQUE to fill here, so the blue must come from the OPAQUE
    // background mode, which covers just the text's own cell.
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 5, 5, ETO_OPAQUE, nullptr, u"IIII", 4, nullptr));
    SIZE extent{};
    GetTextExtentPoint32W(canvas.dc, u"IIII", 4, &extent);
    bool red = false;
    for (int y = 5; y < 5 + extent.cy; ++y)
        for (int x = 5; x < 5 + extent.cx; ++x) {
            const COLORREF c = canvas.Colour(x, y);
            red = red || c == RGB(255, 0, 0);
            // White left unpainted inside the cell would show up as a green of 255.
            EXPECT_EQ(GetGValue(c), 0) << x << "," << y; // only red, blue and their mixes
        }
    EXPECT_TRUE(red);
    // These are the columns just right and just left of the cell; both must be untouched.
    EXPECT_EQ(canvas.Colour(5 + extent.cx, 5), kWhite);
    EXPECT_EQ(canvas.Colour(4, 5), kWhite);

    // ETO_OPAQUE with a rectangle fills it even in TRANSPARENT mode; ETO_CLIPPED keeps ink inside.
    canvas.Fill(kWhite);
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT box{50, 40, 70, 60};
    // The text starts five pixels left of the box, so its first letter has to be cut. The fill
    // alone accounts for the exact edges checked below.
    ExtTextOutW(canvas.dc, 45, 40, ETO_OPAQUE | ETO_CLIPPED, &box, u"WWWW", 4, nullptr);
    const RECT ink = Ink(canvas);
    EXPECT_EQ(ink.left, 50);
    EXPECT_EQ(ink.top, 40);
    EXPECT_EQ(ink.right, 70);
    EXPECT_EQ(ink.bottom, 60);
}

TEST_P(Text, CentresInBothDirections) {
    Use(MakeFont(-16));
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT r{20, 10, 220, 80};
    DrawTextW(canvas.dc, u"Rispondi", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    // Drawing without DT_CALCRECT left r as it was, so it can serve again here and for the
    // right-aligned text.
    RECT measured = r;
    DrawTextW(canvas.dc, u"Rispondi", -1, &measured, DT_SINGLELINE | DT_CALCRECT);
    const int width = measured.right - measured.left, height = measured.bottom - measured.top;
    const RECT ink = Ink(canvas);
    // Half of the free space goes before the text. With a width of 61 and a height of 19, the cell
    // would start at 20 + 139 / 2 = 89 and 10 + 51 / 2 = 35.
    const RECT cell{20 + (200 - width) / 2, 10 + (70 - height) / 2, 0, 0};
    EXPECT_TRUE(Inside(ink, RECT{cell.left, cell.top, cell.left + width, cell.top + height}));
    // The middle of r is (20 + 220) / 2 = 120. The tolerance covers the halving and uneven space
    // beside the glyphs.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 120, 2.5);
    // Right alignment puts the ink against the right edge.
    canvas.Fill(kWhite);
    DrawTextW(canvas.dc, u"Rispondi", -1, &r, DT_SINGLELINE | DT_RIGHT);
    EXPECT_LE(Ink(canvas).right, 220);
    EXPECT_GE(Ink(canvas).right, 216);
}

TEST_P(Text, EndEllipsisFitsTheBoxAndEndsInDots) {
    Use(MakeFont(-16));
    SetBkMode(canvas.dc, TRANSPARENT);
    const WCHAR* text = u"Una riga troppo lunga per stare nella casella";
    RECT r{10, 10, 110, 40};
    RECT measured = r;
    DrawTextW(canvas.dc, text, -1, &measured, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(measured.right, 110);
    // The shortened text must still use most of the 100 pixels, so cutting it down to a word or so
    // would fail.
    EXPECT_GT(measured.right, 80);
    DrawTextW(canvas.dc, text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
    const RECT ink = Ink(canvas);
    EXPECT_TRUE(Inside(ink, measured));
    // The last few columns hold only the dots, which sit on the baseline.
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas.dc, &tm);
    const int baseline = 10 + tm.tmAscent;
    // Rows from the top down to a third of the ascent above the baseline must be blank in the last
    // six columns. With an ascent of 15 the baseline is 25 and rows 10 to 19 are checked; a letter
    // in place of the dots would leave ink there.
    for (int y = 10; y < baseline - tm.tmAscent / 3; ++y)
        for (int x = ink.right - 6; x < ink.right; ++x)
            EXPECT_EQ(canvas.Colour(x, y), kWhite) << x << "," << y;
    // Without the flag the text runs on and is clipped at the box.
    canvas.Fill(kWhite);
    DrawTextW(canvas.dc, text, -1, &r, DT_SINGLELINE);
    EXPECT_GE(Ink(canvas).right, 105);
    EXPECT_LE(Ink(canvas).right, 110);
}

TEST_P(Text, WordBreakWrapsInsideTheWidth) {
    Use(MakeFont(-14));
    SetBkMode(canvas.dc, TRANSPARENT);
    const WCHAR* text = u"Nessun telefono trovato nelle vicinanze";
    // The width of 100 is the wrapping limit, while the zero height is replaced by the measured
    // one.
    RECT measured{0, 0, 100, 0};
    const int height = DrawTextW(canvas.dc, text, -1, &measured, DT_CALCRECT | DT_WORDBREAK);
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas.dc, &tm);
    EXPECT_GE(height, 3 * tm.tmHeight);
    // Lines follow each other at exactly tmHeight, with nothing added between them.
    EXPECT_EQ(height % tm.tmHeight, 0);
    EXPECT_LE(measured.right, 100);
    RECT r{0, 0, 100, 90};
    DrawTextW(canvas.dc, text, -1, &r, DT_WORDBREAK);
    EXPECT_TRUE(Inside(Ink(canvas), measured));
    // Explicit line breaks without DT_WORDBREAK; DT_SINGLELINE keeps one line.
    RECT lines{0, 0, 200, 0};
    // The pair \r\n counts as one break, so the text has three lines; counting each character
    // would give four.
    EXPECT_EQ(DrawTextW(canvas.dc, u"a\r\nb\nc", -1, &lines, DT_CALCRECT), 3 * tm.tmHeight);
    RECT one{0, 0, 200, 0};
    EXPECT_EQ(DrawTextW(canvas.dc, u"a\r\nb\nc", -1, &one, DT_CALCRECT | DT_SINGLELINE),
              tm.tmHeight);
}

TEST_P(Text, BoldIsWiderAndHeavier) {
    SetBkMode(canvas.dc, TRANSPARENT);
    SIZE normal{}, bold{};
    Use(MakeFont(-22, FW_NORMAL));
    GetTextExtentPoint32W(canvas.dc, kLine, lstrlenW(kLine), &normal);
    TextOutLike(u"Vantor");
    const long light = Darkness(canvas);
    canvas.Fill(kWhite);
    Use(MakeFont(-22, FW_BOLD));
    GetTextExtentPoint32W(canvas.dc, kLine, lstrlenW(kLine), &bold);
    TextOutLike(u"Vantor");
    EXPECT_GT(bold.cx, normal.cx);
    // Bold must put down over a fifth more ink: if the normal weight gave 50000, it would have to
    // exceed 60000.
    EXPECT_GT(Darkness(canvas), light * 6 / 5);
}

TEST_P(Text, HeightsCountCharacterOrCell) {
    Use(MakeFont(-22));
    TEXTMETRICW character{};
    GetTextMetricsW(canvas.dc, &character);
    Use(MakeFont(22));
    TEXTMETRICW cell{};
    GetTextMetricsW(canvas.dc, &cell);
    EXPECT_GT(character.tmHeight, 22);
    // A positive height is the whole cell, give or take a pixel of rounding.
    EXPECT_NEAR(cell.tmHeight, 22, 1);
    // Cell height less internal leading is the character height: a cell of 27 would have to report
    // a leading of 5.
    EXPECT_EQ(character.tmHeight - character.tmInternalLeading, 22);
}

TEST_P(Text, PrefixesUnderlineUnlessNoPrefix) {
    Use(MakeFont(-16));
    RECT plain{0, 0, 200, 0}, marked{0, 0, 200, 0};
    DrawTextW(canvas.dc, u"&Esci", -1, &plain, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    DrawTextW(canvas.dc, u"&Esci", -1, &marked, DT_CALCRECT | DT_SINGLELINE);
    SIZE esci{};
    GetTextExtentPoint32W(canvas.dc, u"Esci", 4, &esci);
    // The rectangle starts at 0, so its right edge is the width. The ampersand takes up none of
    // it.
    EXPECT_EQ(marked.right, esci.cx);
    EXPECT_GT(plain.right, esci.cx);
    // The underline shows below the baseline of the marked letter.
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT r{0, 0, 200, 40};
    DrawTextW(canvas.dc, u"&Esci", -1, &r, DT_SINGLELINE);
    const RECT withLine = Ink(canvas);
    canvas.Fill(kWhite);
    DrawTextW(canvas.dc, u"Esci", -1, &r, DT_SINGLELINE);
    // None of the letters in this word goes below the baseline, so the lower edge can only come
    // from the underline.
    EXPECT_GT(withLine.bottom, Ink(canvas).bottom);
}

TEST_P(Text, UnderlinedFontsDrawALineOthersOfTheSameSizeDoNot) {
    SetBkMode(canvas.dc, TRANSPARENT);
    LOGFONTW lf{};
    lf.lfHeight = -16;
    lf.lfUnderline = TRUE;
    Use(CreateFontIndirectW(&lf));
    TextOutLike(u"ma");
    const RECT underlined = Ink(canvas);
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas.dc, &tm);
    EXPECT_TRUE(tm.tmUnderlined);
    canvas.Fill(kWhite);
    // Nothing but the underline flag differs between the two fonts, so treating fonts of one size
    // as the same would show here.
    lf.lfUnderline = FALSE;
    Use(CreateFontIndirectW(&lf));
    TextOutLike(u"ma");
    GetTextMetricsW(canvas.dc, &tm);
    EXPECT_FALSE(tm.tmUnderlined);
    EXPECT_GT(underlined.bottom, Ink(canvas).bottom);
}

TEST_P(Text, TabsExpandOnlyWhenAsked) {
    Use(MakeFont(-14));
    RECT plain{0, 0, 240, 0}, expanded{0, 0, 240, 0};
    DrawTextW(canvas.dc, u"a\tb", -1, &plain, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(canvas.dc, u"a\tb", -1, &expanded, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas.dc, &tm);
    SIZE b{};
    GetTextExtentPoint32W(canvas.dc, u"b", 1, &b);
    // Tab stops lie eight average widths apart, and the first letter ends before the first of
    // them. With an average of 6, the b starts at 48 and its own width is added.
    EXPECT_EQ(expanded.right, 8 * tm.tmAveCharWidth + b.cx);
    EXPECT_LT(plain.right, expanded.right);
}

TEST_P(Text, EmptyAndBadArguments) {
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(DrawTextW(canvas.dc, u"", -1, &r, DT_SINGLELINE), 0);
    EXPECT_EQ(DrawTextW(canvas.dc, u"x", 1, nullptr, DT_SINGLELINE), 0);
    EXPECT_EQ(DrawTextW(reinterpret_cast<HDC>(0x77), u"x", 1, &r, 0), 0);
    EXPECT_FALSE(ExtTextOutW(canvas.dc, 0, 0, 0, nullptr, nullptr, 3, nullptr));
    SIZE size{};
    // DrawTextW takes -1 to mean text up to its terminator, but this call refuses a negative
    // count.
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc, u"x", -1, &size));
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    // None of the calls above may have left a mark on the canvas.
    EXPECT_EQ(Ink(canvas).right, 0);
}

INSTANTIATE_TEST_SUITE_P(Gdi, Text, ::testing::Values(16, 24, 32));

// The same text drawn on four threads at once, in four sizes, comes out as
// it does on one thread.
TEST(TextThreads, DrawConcurrentlyLikeAlone) {
    // Each call has its own canvas and font, so threads running it share only what the text code
    // keeps internally.
    auto render = [](int size, std::vector<uint32_t>* out) {
        Canvas c(240, 60, 16);
        c.Fill(kWhite);
        // The sizes are 11, 14, 17 and 20; the odd ones are drawn bold, so both weights are in use
        // at once.
        HFONT font = MakeFont(-size, size % 2 ? FW_BOLD : FW_NORMAL);
        SelectObject(c.dc, font);
        for (int i = 0; i < 20; ++i) {
            RECT r{0, 0, 240, 60};
            DrawTextW(c.dc, kLine, -1, &r, DT_SINGLELINE | DT_VCENTER);
        }
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                out->push_back(c.Raw(x, y));
        SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    };
    std::vector<uint32_t> alone[4], together[4];
    // The reference pictures are finished before any thread starts.
    for (int i = 0; i < 4; ++i)
        render(11 + 3 * i, &alone[i]);
    std::vector<std::thread> threads;
    // Each thread fills a vector of its own, which is read only after the joins, so no lock is
    // needed.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(render, 11 + 3 * i, &together[i]);
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(alone[i], together[i]) << "size " << 11 + 3 * i;
}

} // namespace
