#include "NotifyHtml.h"

#include <string>

namespace NotifyHtml {

std::u16string Escaped(const std::u16string& text, bool lineBreaks) {
    std::u16string out;
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        case u'\n':
            out += lineBreaks ? std::u16string(u"<br>") : std::u16string(1, c);
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::u16string Button(WORD command, const WCHAR* label) {
    const std::string number = std::to_string(unsigned(command));
    return u"<input type=button name='cmd:" + std::u16string(number.begin(), number.end()) +
           u"' value='" + Escaped(label) + u"'>";
}

} // namespace NotifyHtml
