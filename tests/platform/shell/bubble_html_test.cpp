/*
 * Checks how ReadBubbleHtml turns a bubble's HTML into lines of styled runs and a separate list of
 * buttons. The table of cases compares only the text, flattened by PlainText with one '\n' between
 * lines. Flattening loses bold, headings and buttons, so the two tests after it look at the
 * document's own fields.
 */
#include <gtest/gtest.h>

#include "shell/bubble_html.h"

namespace {

using platform::shell::HtmlButton;
using platform::shell::PlainText;
using platform::shell::ReadBubbleHtml;

struct TextCase {
    const char16_t* html;
    const char16_t* text; // lines joined with '\n'
};

class BubbleHtmlText : public ::testing::TestWithParam<TextCase> {};

// No case may yield a button, which matters for those that hold an input tag escaped as text or
// inside a comment.
TEST_P(BubbleHtmlText, ReadsAsTheBubbleShowsIt) {
    auto document = ReadBubbleHtml(GetParam().html);
    EXPECT_EQ(PlainText(document), GetParam().text);
    EXPECT_TRUE(document.buttons.empty());
}

// A heading takes a line of its own, and one <br> after it adds no empty line, while two add one.
// Code 0, the surrogate 0xD800 and 1114112 (0x110000, one past the last code point) become U+FFFD.
// References that can't be read stay as typed. A '>' inside quotes doesn't end a tag, and a tag
// whose quote never closes stays as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, BubbleHtmlText,
    ::testing::Values(
        TextCase{u"<html><body>Uno<br>Due</body></html>", u"Uno\nDue"},
        TextCase{u"  spazi   \t e\n a capo  ", u"spazi e a capo"},
        TextCase{u"Numero: <h1><b>0123</b></h1><br>Nome:", u"Numero:\n0123\nNome:"},
        TextCase{u"<H1>Grande</H1><BR/><br />x", u"Grande\n\nx"},
        TextCase{u"&amp; &lt;b&gt; &quot;q&quot; &#39;a&#39; &#65;&#x42;&#X43;",
                 u"& <b> \"q\" 'a' ABC"},
        TextCase{u"&lt;input type=button name='cmd:11' value='Rispondi'&gt;",
                 u"<input type=button name='cmd:11' value='Rispondi'>"},
        TextCase{u"&unknown; &amp &#; &#xZZ; & ;", u"&unknown; &amp &#; &#xZZ; & ;"},
        TextCase{u"&#0;&#xD800;&#1114112;&#128512;", u"\uFFFD\uFFFD\uFFFD\U0001F600"},
        TextCase{u"a < b > c <3 <", u"a < b > c <3 <"},
        TextCase{u"<script>alert(1)</script><a href='x'>link</a><i>i</i>", u"alert(1)linki"},
        TextCase{u"x<!-- <input type=button name='cmd:1' value='no'> -->y<!DOCTYPE html>z", u"xyz"},
        TextCase{u"<b unterminated='>' still>bold</b>", u"bold"},
        TextCase{u"<b x='never closed>text", u"<b x='never closed>text"},
        TextCase{u"ctrl\x01\x1f&#7;&#10;end", u"ctrl end"}));

TEST(BubbleHtml, BoldAndHeadingAreKeptAsStyles) {
    // There is no <br> here: the heading alone starts the second line. The first splits into three
    // runs because the style changes at <b> and again at </b>.
    auto document = ReadBubbleHtml(u"Nome: <b>Mario</b> Rossi<h1>Titolo</h1>");
    ASSERT_EQ(document.lines.size(), 2u);
    ASSERT_EQ(document.lines[0].runs.size(), 3u);
    EXPECT_EQ(document.lines[0].runs[0].text, u"Nome:"); // a space goes with what follows it
    EXPECT_FALSE(document.lines[0].runs[0].bold);
    EXPECT_EQ(document.lines[0].runs[1].text, u" Mario");
    EXPECT_TRUE(document.lines[0].runs[1].bold);
    EXPECT_EQ(document.lines[0].runs[2].text, u" Rossi");
    EXPECT_FALSE(document.lines[0].heading);
    EXPECT_TRUE(document.lines[1].heading);
}

// An input counts only if its type is button and its name is cmd: with a number that fits in 16
// bits, so 65536 and -1 are dropped. Case, quoting and attribute order don't matter, and the label
// is decoded and trimmed.
TEST(BubbleHtml, ButtonsComeFromCommandInputsOnly) {
    auto document =
        ReadBubbleHtml(u"<input type=button name='cmd:10' value='Nascondi'>"
                       u"<INPUT TYPE=\"BUTTON\" NAME=\"CMD:11\" VALUE=\"Ris&amp;pondi\">"
                       u"<input value='  Rifiuta  ' name=cmd:12 type='button'/>"
                       u"<input type=text name='cmd:13' value='testo'>"
                       u"<input type=button name='cmd:65536' value='troppo'>"
                       u"<input type=button name='cmd:-1' value='negativo'>"
                       u"<input type=button name='http://x' value='link'>"
                       u"<input type=button value='senza nome'>");
    std::vector<HtmlButton> expected{{10, u"Nascondi"}, {11, u"Ris&pondi"}, {12, u"Rifiuta"}};
    EXPECT_EQ(document.buttons, expected);
    // Inputs leave no text behind, not even the rejected ones.
    EXPECT_TRUE(document.lines.empty());
}

} // namespace
