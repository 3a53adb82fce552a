// Names in every script: each character drawn from a face that has it,
// right-to-left text turned round, letters joined and combined as their
// readers expect, and measurements that agree with what is drawn. Every
// picture drawn here is also written to screenshots/text/ beside the test
// output (build/<flavour>/tests), to be looked at.
//
// The faces come from the packages that scripts/install-deps installs:
// DejaVu Sans (Latin, Greek, Cyrillic, Arabic, Hebrew), WenQuanYi Micro Hei
// (Chinese), Lohit Devanagari, Loma (Thai) and Symbola (emoji).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "canvas.h"
#include "gdi/font.h"
#include "imaging/png_write.h"

namespace {

using platform::gdi::PlacedGlyph;
using platform::gdi::ResolveFont;
using platform::gdi::ShapeLine;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr char16_t kNoFaceHasIt[] = u"\U0010FFFD"; // private use, plane 16

struct Name {
    const char* file;
    std::u16string text;
    const char* font; // the package whose face draws it
};
const Name kNames[] = {
    {"chinese", u"王伟", "fonts-wqy-microhei"},
    {"arabic", u"محمد", "fonts-dejavu-core"},
    {"greek", u"Νίκος", "fonts-dejavu-core"},
    {"russian", u"Дмитрий", "fonts-dejavu-core"},
    {"hindi", u"श्रुति", "fonts-lohit-deva"},
    {"hebrew", u"דוד", "fonts-dejavu-core"},
    {"thai", u"สมชาย", "fonts-tlwg-loma-ttf"},
    {"thai_marks", u"สมศักดิ์", "fonts-tlwg-loma-ttf"},
    {"vietnamese", u"Nguye\u0302\u0303n Thi\u0323",
     "fonts-dejavu-core"}, // marks as characters of their own  {"emoji", u"\U0001F600",
                           // "fonts-symbola"},
};

LOGFONTW Face(LONG height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    const char16_t face[] = u"Tahoma";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    return lf;
}

std::shared_ptr<const platform::gdi::ShapedLine> Shaped(const std::u16string& text,
                                                        LONG height = -22) {
    return ShapeLine(*ResolveFont(Face(height)), text.data(), static_cast<int>(text.size()));
}

bool SameInk(const platform::gdi::Glyph& a, const platform::gdi::Glyph& b) {
    return a.width == b.width && a.height == b.height && a.coverage == b.coverage;
}

RECT Ink(const Canvas& c) {
    RECT box{c.w, c.h, 0, 0};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.Colour(x, y) != kWhite) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

std::vector<COLORREF> Pixels(const Canvas& c) {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            pixels.push_back(c.Colour(x, y));
    return pixels;
}

// Beside the test output: build/<flavour>/tests/screenshots/text/<name>.png.
void WriteShot(const Canvas& c, const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
        "screenshots" / "text";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> rgb;
    for (COLORREF colour : Pixels(c))
        rgb.insert(rgb.end(), {GetRValue(colour), GetGValue(colour), GetBValue(colour)});
    EXPECT_TRUE(platform::imaging::WritePngRgb(folder / (name + ".png"), rgb.data(), c.w, c.h));
}

// A white 32-bit canvas with a 22-pixel Tahoma (DejaVu Sans) selected.
class Scripts : public testing::Test {
protected:
    Scripts() : canvas(240, 40, 32), font(CreateFontIndirectW(&face)) {
        canvas.Fill(kWhite);
        SelectObject(canvas.dc, font);
        SetBkMode(canvas.dc, TRANSPARENT);
    }
    ~Scripts() override {
        SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    void Draw(const std::u16string& text, int x = 10) {
        canvas.Fill(kWhite);
        RECT r{x, 0, canvas.w, canvas.h};
        DrawTextW(canvas.dc, text.data(), static_cast<int>(text.size()), &r,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }

    LOGFONTW face = Face(-22);
    Canvas canvas;
    HFONT font;
};

TEST_F(Scripts, EveryNameIsDrawnWithoutMissingGlyphs) {
    const auto missing = Shaped(kNoFaceHasIt);
    ASSERT_EQ(missing->glyphs.size(), 1u);
    const platform::gdi::Glyph& box = *missing->glyphs[0].glyph;
    ASSERT_GT(box.width, 0) << "the missing glyph is a visible box";
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.file);
        const auto line = Shaped(name.text);
        ASSERT_FALSE(line->glyphs.empty());
        for (const PlacedGlyph& glyph : line->glyphs)
            EXPECT_FALSE(SameInk(*glyph.glyph, box)) << "a missing glyph at unit " << glyph.cluster
                                                     << ": is " << name.font << " installed?";
        Draw(name.text);
        WriteShot(canvas, name.file);
        EXPECT_LT(Ink(canvas).left, Ink(canvas).right) << "ink on the canvas";
    }
}

TEST_F(Scripts, ChineseCharactersAreTheirOwnPicturesNotBoxes) {
    Draw(u"王");
    const std::vector<COLORREF> wang = Pixels(canvas);
    Draw(u"伟");
    const std::vector<COLORREF> wei = Pixels(canvas);
    Draw(std::u16string(kNoFaceHasIt));
    WriteShot(canvas, "missing");
    const std::vector<COLORREF> missing = Pixels(canvas);
    EXPECT_NE(wang, wei);
    EXPECT_NE(wang, missing);
    EXPECT_NE(wei, missing);
}

// The first letter read is the rightmost drawn, in its initial (joining)
// form: not the form it has alone.
TEST_F(Scripts, ArabicReadsFromTheRightWithJoinedLetters) {
    const auto word = Shaped(u"محمد");
    ASSERT_EQ(word->glyphs.size(), 4u);
    EXPECT_FALSE(word->leftToRight);
    for (size_t i = 1; i < word->glyphs.size(); ++i) {
        EXPECT_GT(word->glyphs[i - 1].cluster, word->glyphs[i].cluster) << "drawn from the right";
        EXPECT_LT(word->glyphs[i - 1].x, word->glyphs[i].x);
    }
    const auto alone = Shaped(u"م");
    EXPECT_FALSE(SameInk(*word->glyphs.back().glyph, *alone->glyphs[0].glyph))
        << "the first letter joins the next";
    EXPECT_EQ(word->offsets[4], word->glyphs.back().x + word->glyphs.back().advance);
}

// The paragraph takes its direction from its first strong letter; each run
// keeps its own direction inside it. In a right-to-left paragraph the "!"
// that ends it is at the far left.
TEST_F(Scripts, MixedLinesKeepEachRunInItsDirection) {
    struct Case {
        const char* file;
        std::u16string text;
        int leftmost, rightmost; // units drawn at each end
    } cases[] = {{"mixed_ltr", u"Mario محمد", 0, 6}, {"mixed_rtl", u"محمد Mario!", 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto line = Shaped(c.text);
        EXPECT_EQ(line->glyphs.front().cluster, c.leftmost);
        EXPECT_EQ(line->glyphs.back().cluster, c.rightmost);
        std::vector<int> latin;
        for (const PlacedGlyph& g : line->glyphs)
            if (std::u16string_view(u"Mario").find(c.text[g.cluster]) != std::u16string_view::npos)
                latin.push_back(g.cluster);
        EXPECT_EQ(latin.size(), 5u);
        EXPECT_TRUE(std::is_sorted(latin.begin(), latin.end())) << "Mario reads left to right";
        Draw(c.text);
        WriteShot(canvas, c.file);
    }
}

// Numbers after right-to-left letters keep their digits' order and sit on
// the far side of those letters: "Mario דוד 12" shows as "Mario 12 דוד".
TEST_F(Scripts, NumbersInsideRightToLeftTextKeepTheirOrder) {
    const std::u16string text = u"Mario דוד 12";
    const auto line = Shaped(text);
    std::vector<int> order;
    for (const PlacedGlyph& g : line->glyphs)
        if (text[g.cluster] != u' ')
            order.push_back(g.cluster);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 10, 11, 8, 7, 6}));
    Draw(text);
    WriteShot(canvas, "numbers_in_hebrew");
}

// Devanagari letters combine: the cluster "श्र" is one conjunct glyph and the
// vowel sign "ि", written after "त", is drawn before it.
TEST_F(Scripts, DevanagariCombinesAndReordersItsSigns) {
    const std::u16string name = u"श्रुति";
    const auto line = Shaped(name);
    EXPECT_LT(line->glyphs.size(), name.size()) << "a conjunct in place of its letters";
    const auto ta = Shaped(u"त");
    const auto ti = Shaped(u"ति");
    ASSERT_EQ(ti->glyphs.size(), 2u);
    EXPECT_TRUE(SameInk(*ti->glyphs[1].glyph, *ta->glyphs[0].glyph)) << "the vowel sign first";
}

// What is measured is what is drawn: the extent, DT_CALCRECT and the ink.
TEST_F(Scripts, ExtentsAgreeWithTheInk) {
    std::vector<std::u16string> lines = {u"Mario محمد 12", u"王伟 Νίκος", u"श्रुति Дмитрий"};
    for (const Name& name : kNames)
        lines.push_back(name.text);
    for (const std::u16string& text : lines) {
        SCOPED_TRACE(testing::Message() << "line of " << text.size() << " units");
        const int n = static_cast<int>(text.size());
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, text.data(), n, &extent));
        RECT measured{10, 0, 240, 40};
        DrawTextW(canvas.dc, text.data(), n, &measured, DT_CALCRECT | DT_SINGLELINE);
        EXPECT_EQ(measured.right - measured.left, extent.cx);
        canvas.Fill(kWhite);
        ExtTextOutW(canvas.dc, 10, 5, 0, nullptr, text.data(), static_cast<UINT>(n), nullptr);
        const RECT ink = Ink(canvas);
        ASSERT_LT(ink.left, ink.right);
        EXPECT_GE(ink.left, 10 - 2);
        EXPECT_LE(ink.right, 10 + extent.cx + 3);
        EXPECT_GE(ink.right, 10 + extent.cx - 4) << "the ink fills the extent";
    }
}

// A spacing array gives each character its width, in either direction:
// "IIII" becomes bars 12 pixels apart; "محمد" spreads over its four widths
// with its first letter at the right.
TEST_F(Scripts, SpacingArrayPlacesEveryCharacter) {
    const INT dx[] = {12, 12, 12, 12};
    ExtTextOutW(canvas.dc, 10, 5, 0, nullptr, u"IIII", 4, dx);
    std::vector<int> bars;
    bool inked = false;
    for (int x = 0; x < canvas.w; ++x) {
        bool column = false;
        for (int y = 0; y < canvas.h; ++y)
            column = column || canvas.Colour(x, y) != kWhite;
        if (column && !inked)
            bars.push_back(x);
        inked = column;
    }
    ASSERT_EQ(bars.size(), 4u);
    for (size_t i = 1; i < bars.size(); ++i)
        EXPECT_EQ(bars[i] - bars[i - 1], 12);

    const INT wide[] = {30, 30, 30, 30};
    canvas.Fill(kWhite);
    ExtTextOutW(canvas.dc, 10, 5, 0, nullptr, u"محمد", 4, wide);
    WriteShot(canvas, "arabic_spaced");
    const RECT ink = Ink(canvas);
    EXPECT_GE(ink.left, 8);
    EXPECT_GT(ink.right, 10 + 3 * 30);
    EXPECT_LE(ink.right, 10 + 4 * 30 + 2);
}

// Cutting a line for the ellipsis never splits a character: "😀" is two
// units, and a Devanagari syllable is one cluster. The drawing is compared
// with every prefix followed by "...".
TEST_F(Scripts, EllipsisCutsBetweenCharacters) {
    const std::u16string emoji = u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600";
    for (const std::u16string& text : {emoji, std::u16string(u"श्रुतिश्रुतिश्रुति")}) {
        RECT box{10, 0, 90, 40};
        canvas.Fill(kWhite);
        DrawTextW(canvas.dc, text.data(), static_cast<int>(text.size()), &box,
                  DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        const std::vector<COLORREF> cut = Pixels(canvas);
        EXPECT_LE(Ink(canvas).right, 90);
        const auto whole = Shaped(text);
        std::vector<size_t> matches;
        for (size_t kept = 0; kept < text.size(); ++kept) {
            const std::u16string shown = text.substr(0, kept) + u"...";
            canvas.Fill(kWhite);
            RECT r = box;
            DrawTextW(canvas.dc, shown.data(), static_cast<int>(shown.size()), &r,
                      DT_SINGLELINE | DT_NOPREFIX);
            if (Pixels(canvas) == cut)
                matches.push_back(kept);
        }
        ASSERT_FALSE(matches.empty()) << "the line is some prefix and the dots";
        for (size_t kept : matches) {
            EXPECT_TRUE(whole->clusterStarts[kept]) << "cut inside a character at " << kept;
            EXPECT_GT(kept, 0u);
        }
        if (text == emoji) {
            EXPECT_EQ(matches.front() % 2, 0u);
        }
    }
}

// Whatever units a name holds (halves of surrogate pairs, bidirectional
// controls, marks with no base, joiners, tabs, NULs) it is measured and
// drawn without harm, and the measure stays the drawing's.
TEST_F(Scripts, AnyUnitsAreMeasuredAndDrawnAlike) {
    const char16_t pool[] = {u'a',   u' ',   u'\t',  0,      0xD83D, 0xDE00, 0xDC00,
                             0x202E, 0x2067, 0x2069, 0x200F, 0x200D, 0x0301, 0x0645,
                             0x0647, 0x094D, 0x0936, 0x093F, 0x738B, u'(',   u'&',
                             0x05D3, u'1',   0xFFFF, 0xFEFF, 0x0E2A, 0x0E31};
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        std::u16string text(1 + random() % 24, u'a');
        for (char16_t& unit : text)
            unit = pool[random() % std::size(pool)];
        const int n = static_cast<int>(text.size());
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, text.data(), n, &extent));
        RECT measured{0, 0, 240, 40};
        DrawTextW(canvas.dc, text.data(), n, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        EXPECT_EQ(measured.right, extent.cx) << round;
        for (UINT format :
             {UINT(DT_SINGLELINE | DT_END_ELLIPSIS), UINT(DT_WORDBREAK | DT_EXPANDTABS),
              UINT(DT_CENTER | DT_VCENTER | DT_SINGLELINE)}) {
            RECT r{5, 0, 60, 40};
            DrawTextW(canvas.dc, text.data(), n, &r, format);
        }
        std::vector<INT> dx(text.size(), 7);
        ExtTextOutW(canvas.dc, 3, 3, 0, nullptr, text.data(), static_cast<UINT>(n), dx.data());
    }
}

// A text far longer than any line on a screen is shaped (and not kept) like
// a short one.
TEST_F(Scripts, AVeryLongTextIsMeasuredLikeItsCharacters) {
    SIZE one{}, many{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, u"I", 1, &one));
    const std::u16string text(3000, u'I');
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, text.data(), 3000, &many));
        EXPECT_EQ(many.cx, 3000 * one.cx);
    }
    EXPECT_TRUE(ExtTextOutW(canvas.dc, 0, 5, 0, nullptr, text.data(), 3000, nullptr));
    EXPECT_GT(Ink(canvas).right, canvas.w - one.cx) << "drawn to the canvas's edge";
}

TEST(ScriptsThreads, NamesShapedOnFourThreadsComeOutAsOnOne) {
    auto render = [](int size, std::vector<uint32_t>* out) {
        Canvas c(240, 40, 16);
        c.Fill(kWhite);
        LOGFONTW lf = Face(-size);
        HFONT font = CreateFontIndirectW(&lf);
        SelectObject(c.dc, font);
        for (const Name& name : kNames) {
            RECT r{0, 0, 240, 40};
            DrawTextW(c.dc, name.text.data(), -1, &r, DT_SINGLELINE | DT_VCENTER);
        }
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                out->push_back(c.Raw(x, y));
        SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    };
    std::vector<uint32_t> together[4], alone[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(render, 13 + 2 * i, &together[i]);
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        render(13 + 2 * i, &alone[i]);
        EXPECT_EQ(alone[i], together[i]) << "size " << 13 + 2 * i;
    }
}

} // namespace
