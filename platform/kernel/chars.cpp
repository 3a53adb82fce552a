// Character boundaries of 16-bit texts, from the Unicode grapheme break
// properties that ICU keeps.
#include <unicode/uchar.h>

#include "platform/wstr.h"

namespace {

// The code point at `text`, advancing past it.
UChar32 NextCodePoint(LPCWSTR& text) {
    const char16_t lead = *text++;
    if (lead >= 0xD800 && lead <= 0xDBFF && *text >= 0xDC00 && *text <= 0xDFFF)
        return 0x10000 + ((UChar32(lead) - 0xD800) << 10) + (*text++ - 0xDC00);
    return lead;
}

int BreakClass(UChar32 c) {
    return u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
}

} // namespace

LPWSTR CharNextW(LPCWSTR text) {
    if (!text || !*text)
        return const_cast<LPWSTR>(text);
    const UChar32 first = NextCodePoint(text);
    bool joined = false; // after a zero-width joiner the next picture belongs too
    bool regionalPair = BreakClass(first) == U_GCB_REGIONAL_INDICATOR;
    while (*text) {
        LPCWSTR next = text;
        const UChar32 c = NextCodePoint(next);
        const int kind = BreakClass(c);
        const bool belongs = kind == U_GCB_EXTEND || kind == U_GCB_SPACING_MARK ||
                             kind == U_GCB_ZWJ ||
                             (joined && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) ||
                             (regionalPair && kind == U_GCB_REGIONAL_INDICATOR);
        if (!belongs)
            break;
        regionalPair = false;
        joined = kind == U_GCB_ZWJ;
        text = next;
    }
    return const_cast<LPWSTR>(text);
}
