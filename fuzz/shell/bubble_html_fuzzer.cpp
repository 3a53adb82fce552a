// Arbitrary text (the input's bytes as little-endian 16-bit units) into the
// notification bubble's HTML reader and its drawing. Nothing may crash; what
// the reader makes of a text must be what it makes of that document written
// back as HTML, so no markup hides in the text it shows; every text it keeps
// is free of control characters; and a bubble never leaves its place below
// the taskbar, however long the text.
//   shell_bubble_html_fuzzer -dict=fuzz/shell/bubble_html.dict <work folder> fuzz/shell/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "shell/bubble_html.h"
#include "shell/bubble_view.h"

namespace {

using namespace platform::shell;

constexpr size_t kDrawLimit = 1024; // units; longer texts are only read

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::u16string Escaped(const std::u16string& text) {
    std::u16string out;
    for (char16_t ch : text) {
        switch (ch) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            out.push_back(ch);
        }
    }
    return out;
}

std::u16string Decimal(unsigned value) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value);
    return digits;
}

std::u16string Runs(const HtmlLine& line) {
    std::u16string out;
    for (const HtmlRun& run : line.runs)
        out += run.bold ? u"<b>" + Escaped(run.text) + u"</b>" : Escaped(run.text);
    return out;
}

// The document as the HTML that should read back as the same document.
std::u16string Written(const HtmlDocument& document) {
    std::u16string html;
    bool afterHeading = false;
    for (const HtmlLine& line : document.lines) {
        if (line.heading) {
            html += u"<h1>" + Runs(line) + u"</h1>";
        } else {
            if (afterHeading && line.runs.empty())
                html += u"<br>"; // the first <br> after a heading ends no line
            html += Runs(line) + u"<br>";
        }
        afterHeading = line.heading;
    }
    for (const HtmlButton& button : document.buttons)
        html += u"<input type=button name='cmd:" + Decimal(button.command) + u"' value='" +
                Escaped(button.label) + u"'>";
    return html;
}

void CheckText(const std::u16string& text, bool mayBeEmpty) {
    if (text.empty() && !mayBeEmpty)
        Fail("an empty run");
    for (char16_t ch : text)
        if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
            Fail("a control character in the text");
}

void Check(const HtmlDocument& document) {
    for (const HtmlLine& line : document.lines) {
        if (line.heading && line.runs.empty())
            Fail("an empty heading line");
        for (const HtmlRun& run : line.runs)
            CheckText(run.text, false);
    }
    for (const HtmlButton& button : document.buttons) {
        if (button.command > 0xFFFF)
            Fail("a command out of range");
        CheckText(button.label, true);
    }
}

void CheckPicture(const BubblePicture& picture, size_t buttons) {
    const RECT& r = picture.rect;
    if (r.left < 0 || r.top < 26 || r.right > platform::host::kScreenWidth ||
        r.bottom > platform::host::kScreenHeight)
        Fail("the bubble leaves its place");
    if (picture.buttons.size() != buttons)
        Fail("a button without its place");
    for (const RECT& b : picture.buttons)
        if (b.right > b.left &&
            (b.left < r.left || b.right > r.right || b.top < r.top || b.bottom > r.bottom))
            Fail("a button outside the bubble");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string html(size / 2, u'\0');
    for (size_t i = 0; i < html.size(); ++i)
        html[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    HtmlDocument document = ReadBubbleHtml(html);
    Check(document);
    if (ReadBubbleHtml(Written(document)) != document)
        Fail("the document does not read back as itself");
    if (html.size() <= kDrawLimit)
        CheckPicture(DrawBubble(u"Vantor", nullptr, document, 0), document.buttons.size());
    return 0;
}
