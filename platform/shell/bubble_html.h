// The HTML of a notification bubble, read into what the bubble shows: lines
// of styled text and a row of buttons. Only a small subset means anything
// (text, <br>, <h1>, <b>, buttons named 'cmd:N', character references);
// every other tag is dropped and its text kept. A pure function over the
// text, so that it can be fuzzed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

struct HtmlRun {
    std::u16string text; // never empty; no control characters
    bool bold = false;
    bool operator==(const HtmlRun&) const = default;
};

struct HtmlLine {
    std::vector<HtmlRun> runs; // empty: a blank line
    bool heading = false;      // <h1>
    bool operator==(const HtmlLine&) const = default;
};

struct HtmlButton {
    unsigned command = 0; // 0 to 65535
    std::u16string label;
    bool operator==(const HtmlButton&) const = default;
};

struct HtmlDocument {
    std::vector<HtmlLine> lines;
    std::vector<HtmlButton> buttons; // in the order they were written
    bool operator==(const HtmlDocument&) const = default;
};

// White space collapses to one space and is dropped at the start and end of
// a line. <h1> stands on lines of its own; a <br> right after </h1> ends
// no further line. Buttons are taken out of the text flow.
HtmlDocument ReadBubbleHtml(std::u16string_view html);

// The lines as plain text, '\n' between them.
std::u16string PlainText(const HtmlDocument& document);

} // namespace platform::shell
