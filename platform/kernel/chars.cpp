// Character boundaries of 16-bit texts, from the Unicode grapheme break
// properties that ICU keeps. ICU's library is mapped at the first boundary
// asked for: most starts ask none, and mapping it costs each start that
// does not half a millisecond.
#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>

#include "platform/wstr.h"

namespace {

#define VANTOR_ICU_TEXT(x) #x
#define VANTOR_ICU_NAME(x) VANTOR_ICU_TEXT(x)

// The two property calls, by the names the headers give them (ICU's
// version is part of each name); null when ICU cannot be loaded, and then
// each code point is a character of its own.
struct IcuCalls {
    int32_t (*intProperty)(UChar32, UProperty) = nullptr;
    UBool (*binaryProperty)(UChar32, UProperty) = nullptr;
};

IcuCalls LoadIcu() {
    IcuCalls calls;
    void* library =
        dlopen("libicuuc.so." VANTOR_ICU_NAME(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (library) {
        calls.intProperty = reinterpret_cast<decltype(calls.intProperty)>(
            dlsym(library, VANTOR_ICU_NAME(u_getIntPropertyValue)));
        calls.binaryProperty = reinterpret_cast<decltype(calls.binaryProperty)>(
            dlsym(library, VANTOR_ICU_NAME(u_hasBinaryProperty)));
    }
    if (!calls.intProperty || !calls.binaryProperty) {
        const char* error = dlerror();
        std::fprintf(stderr, "vantor: ICU cannot be loaded (%s); each code point is a character\n",
                     error ? error : "its property calls are missing");
        return {};
    }
    return calls;
}

const IcuCalls& Icu() {
    static const IcuCalls calls = LoadIcu();
    return calls;
}

// The code point at `text`, advancing past it.
UChar32 NextCodePoint(LPCWSTR& text) {
    const char16_t lead = *text++;
    if (lead >= 0xD800 && lead <= 0xDBFF && *text >= 0xDC00 && *text <= 0xDFFF)
        return 0x10000 + ((UChar32(lead) - 0xD800) << 10) + (*text++ - 0xDC00);
    return lead;
}

int BreakClass(UChar32 c) {
    return Icu().intProperty ? Icu().intProperty(c, UCHAR_GRAPHEME_CLUSTER_BREAK) : U_GCB_OTHER;
}

bool Pictographic(UChar32 c) {
    return Icu().binaryProperty && Icu().binaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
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
                             kind == U_GCB_ZWJ || (joined && Pictographic(c)) ||
                             (regionalPair && kind == U_GCB_REGIONAL_INDICATOR);
        if (!belongs)
            break;
        regionalPair = false;
        joined = kind == U_GCB_ZWJ;
        text = next;
    }
    return const_cast<LPWSTR>(text);
}
