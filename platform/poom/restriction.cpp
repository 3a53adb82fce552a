/*
 * Takes the quoted number out of a single-condition restriction in one left-to-right pass over the
 * text. One cursor runs through the whole parse: punctuation is matched after optional spaces,
 * while the property name and the number are cut out up to their closing mark. The first part that
 * does not fit ends the parse with no result.
 */
#include "poom/restriction.h"

namespace platform {
namespace {

constexpr std::u16string_view kMobileProperty = u"MobileTelephoneNumber";

void SkipSpaces(std::u16string_view text, size_t& i) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
}

// On success `i` stands just past `c`; on failure the spaces before it are already skipped.
bool Expect(std::u16string_view text, size_t& i, char16_t c) {
    SkipSpaces(text, i);
    if (i >= text.size() || text[i] != c)
        return false;
    ++i;
    return true;
}

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::u16string> MobileNumberOf(std::u16string_view restriction) {
    size_t i = 0;
    if (!Expect(restriction, i, u'['))
        return std::nullopt;
    // Spaces inside the brackets belong to the name, so `[ MobileTelephoneNumber]` gives nothing.
    const size_t close = restriction.find(u']', i);
    if (close == std::u16string_view::npos ||
        !SameName(restriction.substr(i, close - i), kMobileProperty))
        return std::nullopt;
    i = close + 1;
    if (!Expect(restriction, i, u'=') || !Expect(restriction, i, u'"'))
        return std::nullopt;
    const size_t end = restriction.find(u'"', i);
    if (end == std::u16string_view::npos)
        return std::nullopt;
    std::u16string number(restriction.substr(i, end - i));
    i = end + 1;
    SkipSpaces(restriction, i);
    if (i != restriction.size())
        return std::nullopt;
    return number;
}

} // namespace platform
