// The 16-bit string functions of the handheld API. They behave like the C
// library's wide functions, on char16_t texts; case folding covers ASCII and
// Latin-1, which is what the system's texts hold.
#include <climits>

#include "platform/wstr.h"

namespace {

// The 99 for anything that is not a digit or letter lies above the largest base, 36. ParseNumber's
// one test, digit < base, therefore also stops at the terminator.
int DigitValue(WCHAR c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    return 99;
}

bool IsSpace(WCHAR c) {
    // The range from tab to carriage return is 9 to 13, so it takes in newline, vertical tab and
    // form feed too.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Reads an optionally signed number; `overflow` is set when the magnitude
// does not fit an unsigned long.
unsigned long ParseNumber(const WCHAR* s, WCHAR** end, int base, bool& negative, bool& overflow) {
    const WCHAR* p = s;
    negative = false;
    overflow = false;
    while (IsSpace(*p))
        ++p;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    // The prefix is skipped only when a hexadecimal digit follows. "0x1F" gives 31, but "0xg" is
    // read as the number 0 and `end` points at the x. The && chain also keeps p[1] and p[2] from
    // being read past the terminator.
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') &&
        DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == u'0' ? 8 : 10;
    }
    // This comes after the base is settled, so 0 has already become 8, 10 or 16. A refused base
    // reports that nothing was read.
    if (base < 2 || base > 36) {
        if (end)
            *end = const_cast<WCHAR*>(s);
        return 0;
    }
    const WCHAR* digits = p;
    unsigned long value = 0;
    for (int digit; (digit = DigitValue(*p)) < base; ++p) {
        // Tested before multiplying, because the product itself would wrap. After an overflow the
        // loop goes on, so that `end` still lands behind the last digit; the flag stays set and
        // decides the result.
        if (value > (ULONG_MAX - unsigned(digit)) / unsigned(base))
            overflow = true;
        else
            value = value * unsigned(base) + unsigned(digit);
    }
    // Without a digit `end` goes back to the very start, before skipped spaces and sign: for "  +"
    // it is `s`, not the end of the text.
    if (end)
        *end = const_cast<WCHAR*>(p == digits ? s : p);
    return overflow ? ULONG_MAX : value;
}

} // namespace

size_t wcslen(const WCHAR* s) {
    const WCHAR* p = s;
    while (*p)
        ++p;
    return size_t(p - s);
}

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
    WCHAR* out = dst;
    // The copied unit is tested after it is stored, so the terminator is copied too. `dst` needs
    // room for wcslen(src) + 1 units.
    while ((*out++ = *src++))
        ;
    return dst;
}

WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    // The rest of the `n` units is filled with zeros. A source of `n` or more units leaves no room
    // for one, and the result then has no terminator.
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n) {
    WCHAR* out = dst + wcslen(dst);
    // `n` limits only what is taken from `src`; the terminator comes on top, so up to n + 1 units
    // are written behind the old text.
    for (size_t i = 0; i < n && src[i]; ++i)
        *out++ = src[i];
    *out = 0;
    return dst;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
    return wcsncmp(a, b, SIZE_MAX);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // The difference is looked for before the end, so a text that is the start of another
        // sorts first: "ab" against "abc" compares 0 with c and gives -1.
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (!a[i])
            return 0;
    }
    return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) {
    return _wcsnicmp(a, b, SIZE_MAX);
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int ca = towlower(a[i]);
        int cb = towlower(b[i]);
        // This returns the distance between the folded units, not just a sign: "a" against "C"
        // gives 97 - 99 = -2.
        if (ca != cb)
            return ca - cb;
        if (!ca)
            return 0;
    }
    return 0;
}

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
    for (;; ++s) {
        // Comparing before the end test lets a search for 0 find the terminator, as in the C
        // library.
        if (*s == c)
            return s;
        if (!*s)
            return nullptr;
    }
}

WCHAR* wcschr(WCHAR* s, WCHAR c) {
    // The inner cast picks the const overload; without it this function would call itself forever.
    return const_cast<WCHAR*>(wcschr(const_cast<const WCHAR*>(s), c));
}

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
    const WCHAR* last = nullptr;
    for (;; ++s) {
        if (*s == c)
            last = s;
        if (!*s)
            return last;
    }
}

WCHAR* wcsrchr(WCHAR* s, WCHAR c) {
    return const_cast<WCHAR*>(wcsrchr(const_cast<const WCHAR*>(s), c));
}

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find) {
    size_t length = wcslen(find);
    for (; *s; ++s) {
        // wcsncmp stops at the terminator of `s`, so a rest shorter than `find` is not read past
        // its end.
        if (wcsncmp(s, find, length) == 0)
            return s;
    }
    // An empty `find` matches at the first unit; with an empty `s` the loop does not run, and that
    // match is returned here.
    return length == 0 ? s : nullptr;
}

WCHAR* wcsstr(WCHAR* s, const WCHAR* find) {
    return const_cast<WCHAR*>(wcsstr(const_cast<const WCHAR*>(s), find));
}

size_t wcscspn(const WCHAR* s, const WCHAR* reject) {
    size_t i = 0;
    while (s[i] && !wcschr(reject, s[i]))
        ++i;
    return i;
}

size_t wcsspn(const WCHAR* s, const WCHAR* accept) {
    size_t i = 0;
    // The test of s[i] must come first: wcschr finds the terminator of `accept` when asked for 0,
    // and the loop would run past the end of `s`.
    while (s[i] && wcschr(accept, s[i]))
        ++i;
    return i;
}

long wcstol(const WCHAR* s, WCHAR** end, int base) {
    bool negative, overflow;
    unsigned long magnitude = ParseNumber(s, end, base, negative, overflow);
    // The negative side reaches one further than the positive, so a magnitude of LONG_MAX + 1
    // still fits and is LONG_MIN. The negation is done unsigned, where it wraps instead of
    // overflowing.
    if (negative)
        return overflow || magnitude > static_cast<unsigned long>(LONG_MAX) + 1
                   ? LONG_MIN
                   : static_cast<long>(0 - magnitude);
    return overflow || magnitude > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX
                                                                        : long(magnitude);
}

unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base) {
    bool negative, overflow;
    unsigned long magnitude = ParseNumber(s, end, base, negative, overflow);
    if (overflow)
        return ULONG_MAX;
    // A minus sign wraps the value around rather than failing: "-1" gives ULONG_MAX.
    return negative ? 0 - magnitude : magnitude;
}

int _wtoi(const WCHAR* s) {
    long value = wcstol(s, nullptr, 10);
    // Where long is wider than int, values out of range are clamped instead of cut off.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

WCHAR towlower(WCHAR c) {
    // 0xD7 is the multiplication sign, which sits among the capitals and has no lower case.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return WCHAR(c + 0x20);
    if (c == 0x178) // Latin capital Y with diaeresis, the upper case of 0xFF
        return 0xFF;
    return c;
}

WCHAR towupper(WCHAR c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return WCHAR(c - 0x20);
    // 0xFF needs its own case, since subtracting 0x20 would give 0xDF, the sharp s. Its upper case
    // lies outside Latin-1.
    if (c == 0xFF)
        return 0x178;
    return c;
}

int lstrlenW(LPCWSTR s) {
    return s ? int(wcslen(s)) : 0;
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
    return wcscpy(dst, src);
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int n) {
    if (n <= 0)
        return dst;
    int i = 0;
    // Here `n` counts the terminator: with n = 4, "hello" becomes "hel" and a 0.
    for (; i < n - 1 && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
    return wcscat(dst, src);
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
    return wcscmp(a, b);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
    int result = _wcsicmp(a, b);
    // Reduces the distance that _wcsicmp returns to -1, 0 or 1.
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}
