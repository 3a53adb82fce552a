#include "shell/bubble_html.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace platform::shell {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Longer "tags" are text: it keeps the reading linear in the worst case.
constexpr size_t kMaxTagLength = 2048;
constexpr unsigned kMaxCommand = 0xFFFF;

bool IsSpace(char32_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\f';
}
bool IsControl(char32_t ch) {
    return ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
}
bool IsLetter(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}
bool IsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}
int HexValue(char16_t ch) {
    if (IsDigit(ch))
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}
char16_t Lower(char16_t ch) {
    return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
}
bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}
bool IsHighSurrogate(char16_t ch) {
    return ch >= 0xD800 && ch < 0xDC00;
}
bool IsLowSurrogate(char16_t ch) {
    return ch >= 0xDC00 && ch < 0xE000;
}

void AppendCodePoint(std::u16string& out, char32_t ch) {
    if (ch < 0x10000) {
        out.push_back(static_cast<char16_t>(ch));
        return;
    }
    ch -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
}

// ------------------------------------------------------------ character references
struct Decoded {
    char32_t ch;
    size_t end; // just past the reference
};

constexpr struct {
    std::u16string_view name;
    char32_t ch;
} kNamedReferences[] = {
    {u"amp", u'&'},  {u"lt", u'<'},    {u"gt", u'>'},
    {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", 0xA0},
};

char32_t ValidCodePoint(uint32_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
        return kReplacement;
    return value;
}

std::optional<Decoded> NumericReference(std::u16string_view text, size_t at) {
    size_t i = at + 2; // past "&#"
    bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    size_t digits = i;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = hex ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i] - u'0' : -1);
        if (digit < 0)
            break;
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + digit;
    }
    if (i == digits || i >= text.size() || text[i] != u';')
        return std::nullopt;
    return Decoded{ValidCodePoint(value), i + 1};
}

std::optional<Decoded> Reference(std::u16string_view text, size_t at) {
    if (at + 1 < text.size() && text[at + 1] == u'#')
        return NumericReference(text, at);
    size_t end = text.find(u';', at + 1);
    if (end == std::u16string_view::npos || end - at > 6)
        return std::nullopt;
    std::u16string_view name = text.substr(at + 1, end - at - 1);
    for (const auto& entry : kNamedReferences)
        if (name == entry.name)
            return Decoded{entry.ch, end + 1};
    return std::nullopt;
}

// The text from `at` as code points, references decoded, a lone surrogate
// replaced; calls take(ch) for each.
template <typename Take> void DecodeText(std::u16string_view text, Take&& take) {
    for (size_t i = 0; i < text.size();) {
        char16_t ch = text[i];
        if (ch == u'&') {
            if (auto decoded = Reference(text, i)) {
                take(decoded->ch);
                i = decoded->end;
                continue;
            }
        }
        if (IsHighSurrogate(ch) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            take(0x10000 + ((char32_t(ch) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            i += 2;
            continue;
        }
        take(IsHighSurrogate(ch) || IsLowSurrogate(ch) ? kReplacement : char32_t(ch));
        ++i;
    }
}

// What a label or a line keeps of a decoded text: no control characters,
// white space collapsed. `space` is true while a space waits to be written.
void AddVisible(std::u16string& out, char32_t ch, bool& space) {
    if (IsSpace(ch)) {
        space = !out.empty();
        return;
    }
    if (IsControl(ch))
        return;
    if (space)
        out.push_back(u' ');
    space = false;
    AppendCodePoint(out, ch);
}

std::u16string CleanLabel(std::u16string_view raw) {
    std::u16string label;
    bool space = false;
    DecodeText(raw, [&](char32_t ch) { AddVisible(label, ch, space); });
    return label;
}

// ------------------------------------------------------------ tags
struct Attribute {
    std::u16string_view name;
    std::u16string_view value; // raw: references not yet decoded
};

struct Tag {
    std::u16string_view name; // empty: a comment or declaration
    bool closing = false;
    std::vector<Attribute> attributes;
    size_t end = 0; // just past '>'

    std::optional<std::u16string_view> Get(std::u16string_view wanted) const {
        for (const Attribute& attribute : attributes)
            if (SameText(attribute.name, wanted))
                return attribute.value;
        return std::nullopt;
    }
};

class TagScanner {
public:
    TagScanner(std::u16string_view text, size_t at)
        : text_(text.substr(0, std::min(text.size(), at + kMaxTagLength))), i_(at + 1) {}

    // The tag at '<', or nothing when the '<' starts no tag.
    std::optional<Tag> Scan() {
        Tag tag;
        if (Starts(u"!--"))
            return Comment(tag);
        if (At(u'!') || At(u'?'))
            return Declaration(tag);
        if (At(u'/')) {
            tag.closing = true;
            ++i_;
        }
        size_t name = i_;
        while (i_ < text_.size() && (IsLetter(text_[i_]) || (i_ > name && IsDigit(text_[i_]))))
            ++i_;
        if (i_ == name)
            return std::nullopt;
        tag.name = text_.substr(name, i_ - name);
        if (!Attributes(tag))
            return std::nullopt;
        return tag;
    }

private:
    bool At(char16_t ch) const { return i_ < text_.size() && text_[i_] == ch; }
    bool Starts(std::u16string_view what) const { return text_.substr(i_).starts_with(what); }
    void SkipSpace() {
        while (i_ < text_.size() && IsSpace(text_[i_]))
            ++i_;
    }

    std::optional<Tag> Comment(Tag& tag) {
        size_t end = text_.find(u"-->", i_ + 3);
        if (end == std::u16string_view::npos)
            return std::nullopt;
        tag.end = end + 3;
        return tag;
    }

    std::optional<Tag> Declaration(Tag& tag) {
        size_t end = text_.find(u'>', i_);
        if (end == std::u16string_view::npos)
            return std::nullopt;
        tag.end = end + 1;
        return tag;
    }

    bool Attributes(Tag& tag) {
        for (;;) {
            SkipSpace();
            if (i_ >= text_.size())
                return false;
            if (At(u'>')) {
                tag.end = i_ + 1;
                return true;
            }
            if (At(u'/') || At(u'=')) {
                ++i_;
                continue;
            }
            size_t name = i_;
            while (i_ < text_.size() && !IsSpace(text_[i_]) && !At(u'=') && !At(u'>') && !At(u'/'))
                ++i_;
            Attribute attribute{text_.substr(name, i_ - name), {}};
            SkipSpace();
            if (At(u'=')) {
                ++i_;
                SkipSpace();
                if (!Value(attribute.value))
                    return false;
            }
            tag.attributes.push_back(attribute);
        }
    }

    bool Value(std::u16string_view& value) {
        if (At(u'\'') || At(u'"')) {
            char16_t quote = text_[i_];
            size_t end = text_.find(quote, i_ + 1);
            if (end == std::u16string_view::npos)
                return false;
            value = text_.substr(i_ + 1, end - i_ - 1);
            i_ = end + 1;
            return true;
        }
        size_t start = i_;
        while (i_ < text_.size() && !IsSpace(text_[i_]) && !At(u'>'))
            ++i_;
        value = text_.substr(start, i_ - start);
        return true;
    }

    std::u16string_view text_;
    size_t i_;
};

// 'cmd:N' with N a decimal number that fits a command identifier.
std::optional<unsigned> Command(std::u16string_view name) {
    if (name.size() < 5 || !SameText(name.substr(0, 4), u"cmd:") || name.size() > 9)
        return std::nullopt;
    unsigned value = 0;
    for (char16_t ch : name.substr(4)) {
        if (!IsDigit(ch))
            return std::nullopt;
        value = value * 10 + (ch - u'0');
    }
    if (value > kMaxCommand)
        return std::nullopt;
    return value;
}

// ------------------------------------------------------------ the document
class Builder {
public:
    void Character(char32_t ch) {
        if (IsSpace(ch)) {
            space_ = !line_.runs.empty();
            return;
        }
        if (IsControl(ch))
            return;
        afterHeading_ = false;
        if (line_.runs.empty() || line_.runs.back().bold != (bold_ > 0))
            line_.runs.push_back(HtmlRun{{}, bold_ > 0});
        if (std::exchange(space_, false))
            line_.runs.back().text.push_back(u' ');
        AppendCodePoint(line_.runs.back().text, ch);
    }

    void Element(const Tag& tag) {
        if (SameText(tag.name, u"br"))
            Break();
        else if (SameText(tag.name, u"h1"))
            tag.closing ? EndHeading() : StartHeading();
        else if (SameText(tag.name, u"b"))
            bold_ = tag.closing ? std::max(0, bold_ - 1) : bold_ + 1;
        else if (SameText(tag.name, u"input") && !tag.closing)
            Input(tag);
    }

    HtmlDocument Finish() {
        if (!line_.runs.empty())
            Push();
        return std::move(document_);
    }

private:
    void Push() {
        line_.heading = heading_ > 0 && !line_.runs.empty();
        document_.lines.push_back(std::move(line_));
        line_ = HtmlLine{};
        space_ = false;
    }

    void Break() {
        if (std::exchange(afterHeading_, false) && line_.runs.empty())
            return; // the heading's end already ended the line
        Push();
    }

    void StartHeading() {
        afterHeading_ = false;
        if (!line_.runs.empty())
            Push();
        ++heading_;
    }

    void EndHeading() {
        if (heading_ == 0)
            return;
        if (!line_.runs.empty())
            Push();
        --heading_;
        afterHeading_ = true;
    }

    void Input(const Tag& tag) {
        auto type = tag.Get(u"type");
        auto name = tag.Get(u"name");
        if (!type || !SameText(CleanLabel(*type), u"button") || !name)
            return;
        auto command = Command(CleanLabel(*name));
        if (!command)
            return;
        document_.buttons.push_back(
            HtmlButton{*command, CleanLabel(tag.Get(u"value").value_or(u""))});
    }

    HtmlDocument document_;
    HtmlLine line_;
    bool space_ = false;
    bool afterHeading_ = false;
    int bold_ = 0;
    int heading_ = 0;
};

} // namespace

HtmlDocument ReadBubbleHtml(std::u16string_view html) {
    Builder builder;
    size_t text = 0; // start of the text not yet handed over
    auto flush = [&](size_t end) {
        DecodeText(html.substr(text, end - text), [&](char32_t ch) { builder.Character(ch); });
    };
    for (size_t i = 0; i < html.size();) {
        if (html[i] != u'<') {
            ++i;
            continue;
        }
        auto tag = TagScanner(html, i).Scan();
        if (!tag) {
            ++i;
            continue;
        }
        flush(i);
        if (!tag->name.empty())
            builder.Element(*tag);
        i = text = tag->end;
    }
    flush(html.size());
    return builder.Finish();
}

std::u16string PlainText(const HtmlDocument& document) {
    std::u16string text;
    for (size_t i = 0; i < document.lines.size(); ++i) {
        if (i)
            text.push_back(u'\n');
        for (const HtmlRun& run : document.lines[i].runs)
            text += run.text;
    }
    return text;
}

} // namespace platform::shell
