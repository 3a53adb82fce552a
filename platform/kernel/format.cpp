// printf-style formatting into 16-bit texts: the conversions the handheld
// API's wsprintfW family understands, written into a bounded buffer.
#include <cstdint>
#include <type_traits>

#include "platform/wstr.h"

namespace {

// wsprintfW and wvsprintfW never write more than this, terminator included.
constexpr size_t kClassicLimit = 1024;

// Collects output up to `capacity - 1` characters and remembers whether
// anything had to be dropped.
class Sink {
public:
    // The buffer stays the caller's; capacity counts WCHARs including the terminator.
    Sink(WCHAR* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

    void Put(WCHAR c) {
        // Adding on the left keeps a capacity of 0 from wrapping round. Once the buffer is full
        // the length stops moving, so later characters are dropped too and the result is a plain
        // prefix of the full text.
        if (m_length + 1 < m_capacity)
            m_buffer[m_length++] = c;
        else
            m_truncated = true;
    }
    void Repeat(WCHAR c, int count) {
        // A count of zero or less writes nothing.
        for (int i = 0; i < count; ++i)
            Put(c);
    }
    // Terminates the text; returns its length, or -1 when it was cut short.
    int Finish() {
        // Put keeps the length at capacity - 1 or less, so the terminator fits. With a capacity of
        // 0 the buffer is not touched at all.
        if (m_capacity > 0)
            m_buffer[m_length] = 0;
        return m_truncated ? -1 : int(m_length);
    }
    size_t Length() const { return m_length; }

private:
    WCHAR* m_buffer;
    size_t m_capacity;
    size_t m_length = 0;
    bool m_truncated = false;
};

// For numbers this picks the argument type to read; for texts and characters Short and Long choose
// between narrow and wide.
enum class Size { Default, Short, Long, LongLong };

// One parsed conversion. Format makes a fresh one for each '%', so no flag carries over to the
// next.
struct Directive {
    bool leftAlign = false;
    bool zeroPad = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    int width = 0;
    // Negative means no precision was given, which differs from 0: "%.0d" prints nothing for the
    // value 0, while "%d" prints "0".
    int precision = -1;
    Size size = Size::Default;
    // Stays 0 when the format ends before a conversion character.
    WCHAR conversion = 0;
};

// Flags may come in any order and repeat. A leading '0' is taken here and not as part of the
// width, so "%08x" gives zeroPad and a width of 8.
const WCHAR* ParseFlags(const WCHAR* p, Directive& directive) {
    for (;; ++p) {
        switch (*p) {
        case u'-':
            directive.leftAlign = true;
            break;
        case u'0':
            directive.zeroPad = true;
            break;
        case u'+':
            directive.plus = true;
            break;
        case u' ':
            directive.space = true;
            break;
        case u'#':
            directive.alternate = true;
            break;
        default:
            return p;
        }
    }
}

const WCHAR* ParseCount(const WCHAR* p, int& count, va_list& args) {
    // '*' takes the number from the arguments, so it must be read before the value being
    // converted. It may be negative: ParseDirective turns a negative width into left alignment,
    // and a negative precision counts as none.
    if (*p == u'*') {
        count = va_arg(args, int);
        return p + 1;
    }
    count = 0;
    // The bound stops the number at 999999 at most, well before an int could overflow. No digits
    // at all gives 0, so "%.d" means precision 0.
    while (*p >= u'0' && *p <= u'9' && count < 100000)
        count = count * 10 + (*p++ - u'0');
    return p;
}

const WCHAR* ParseSize(const WCHAR* p, Directive& directive) {
    // The two-letter form has to be tested before the single 'l' below, or the second 'l' would be
    // taken for the conversion.
    if (p[0] == u'l' && p[1] == u'l') {
        directive.size = Size::LongLong;
        return p + 2;
    }
    if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
        directive.size = Size::LongLong;
        return p + 3;
    }
    if (*p == u'l' || *p == u'w') {
        directive.size = Size::Long;
        return p + 1;
    }
    if (*p == u'h') {
        directive.size = Size::Short;
        return p + 1;
    }
    return p;
}

// Reads "%[flags][width][.precision][size]conversion" after the '%'.
const WCHAR* ParseDirective(const WCHAR* p, Directive& directive, va_list& args) {
    // The steps follow the order of the format text, which is also the order in which '*'
    // arguments are passed: width, then precision, then the value.
    p = ParseFlags(p, directive);
    p = ParseCount(p, directive.width, args);
    if (directive.width < 0) {
        directive.leftAlign = true;
        directive.width = -directive.width;
    }
    if (*p == u'.')
        p = ParseCount(p + 1, directive.precision, args);
    p = ParseSize(p, directive);
    directive.conversion = *p;
    // At the end of the format the pointer stays on the terminator, so the loop in Format stops
    // there and does not run past it.
    return *p ? p + 1 : p;
}

// `length` must be the number of characters `body` puts, since the padding is worked out
// beforehand: width 5 and length 3 give two spaces, on the left unless leftAlign is set. Zero
// padding is not done here but in PutInteger.
void PadAround(Sink& out, const Directive& directive, int length, auto&& body) {
    int padding = directive.width > length ? directive.width - length : 0;
    if (!directive.leftAlign)
        out.Repeat(u' ', padding);
    body();
    if (directive.leftAlign)
        out.Repeat(u' ', padding);
}

template <typename Char> void PutText(Sink& out, const Directive& directive, const Char* text) {
    static const char kNull[] = "(null)";
    if (!text) {
        PutText(out, directive, kNull);
        return;
    }
    int length = 0;
    // Precision caps the length, so "%.2s" of "abc" prints "ab".
    while (text[length] && (directive.precision < 0 || length < directive.precision))
        ++length;
    PadAround(out, directive, length, [&] {
        // Narrow texts are 8-bit: each byte is one Latin-1 character.
        for (int i = 0; i < length; ++i)
            out.Put(WCHAR(static_cast<std::make_unsigned_t<Char>>(text[i])));
    });
}

void PutChar(Sink& out, const Directive& directive, WCHAR c) {
    PadAround(out, directive, 1, [&] { out.Put(c); });
}

// Writes the digits lowest first and returns their count: 42 in base 10 is stored as '2', '4'. The
// loop body runs before the test, so 0 still gives one digit.
int DigitsOf(uint64_t value, unsigned base, bool upper, WCHAR* digits) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int count = 0;
    do {
        digits[count++] = WCHAR(set[value % base]);
        value /= base;
    } while (value);
    return count;
}

void PutInteger(Sink& out, const Directive& directive, uint64_t magnitude, bool negative,
                unsigned base, bool upper) {
    // The longest case is a 64-bit value in octal, 22 digits.
    WCHAR digits[24];
    int count = DigitsOf(magnitude, base, upper, digits);
    if (directive.precision == 0 && magnitude == 0)
        count = 0;
    int zeros = directive.precision > count ? directive.precision - count : 0;
    WCHAR sign = negative ? u'-' : directive.plus ? u'+' : directive.space ? u' ' : 0;
    bool prefix = directive.alternate && base == 16 && magnitude != 0;
    int length = count + zeros + (sign ? 1 : 0) + (prefix ? 2 : 0);
    // Zero padding becomes extra leading zeros, so that they land after the sign and prefix:
    // "%06d" of -42 has length 3, gains 3 zeros and prints "-00042". The length then equals the
    // width and PadAround adds no spaces. Left alignment or an explicit precision turns this off.
    if (directive.zeroPad && !directive.leftAlign && directive.precision < 0 &&
        directive.width > length) {
        zeros += directive.width - length;
        length = directive.width;
    }
    PadAround(out, directive, length, [&] {
        if (sign)
            out.Put(sign);
        if (prefix) {
            out.Put(u'0');
            out.Put(upper ? u'X' : u'x');
        }
        out.Repeat(u'0', zeros);
        // DigitsOf stored the lowest digit first, so they are put out from the back.
        while (count > 0)
            out.Put(digits[--count]);
    });
}

int64_t SignedArgument(const Directive& directive, va_list& args) {
    switch (directive.size) {
    case Size::Short:
        // A short is passed as an int, so it is read as one and then cut down: 65535 prints as -1.
        return short(va_arg(args, int));
    case Size::Long:
        return va_arg(args, long);
    case Size::LongLong:
        return va_arg(args, long long);
    case Size::Default:
        break;
    }
    return va_arg(args, int);
}

uint64_t UnsignedArgument(const Directive& directive, va_list& args) {
    switch (directive.size) {
    case Size::Short:
        return static_cast<unsigned short>(va_arg(args, unsigned));
    case Size::Long:
        return va_arg(args, unsigned long);
    case Size::LongLong:
        return va_arg(args, unsigned long long);
    case Size::Default:
        break;
    }
    return va_arg(args, unsigned);
}

// Each known conversion except '%' must take exactly one argument of the right type, or the
// conversions after it would read the wrong ones.
void PutConversion(Sink& out, Directive& directive, va_list& args) {
    switch (directive.conversion) {
    case u's':
        if (directive.size == Size::Short)
            PutText(out, directive, va_arg(args, const char*));
        else
            PutText(out, directive, va_arg(args, const WCHAR*));
        break;
    case u'S': // the other width: narrow in a wide format
        if (directive.size == Size::Long)
            PutText(out, directive, va_arg(args, const WCHAR*));
        else
            PutText(out, directive, va_arg(args, const char*));
        break;
    case u'c':
        // Characters arrive promoted to int; the 'h' form keeps only the low byte.
        PutChar(out, directive,
                directive.size == Size::Short ? WCHAR(static_cast<unsigned char>(va_arg(args, int)))
                                              : WCHAR(va_arg(args, int)));
        break;
    case u'C':
        PutChar(out, directive, WCHAR(static_cast<unsigned char>(va_arg(args, int))));
        break;
    case u'd':
    case u'i': {
        int64_t value = SignedArgument(directive, args);
        // Negating in unsigned arithmetic also works for the lowest int64_t, whose positive value
        // does not fit the signed type.
        uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
        PutInteger(out, directive, magnitude, value < 0, 10, false);
        break;
    }
    case u'u':
        PutInteger(out, directive, UnsignedArgument(directive, args), false, 10, false);
        break;
    case u'x':
    case u'X':
        PutInteger(out, directive, UnsignedArgument(directive, args), false, 16,
                   directive.conversion == u'X');
        break;
    case u'o':
        PutInteger(out, directive, UnsignedArgument(directive, args), false, 8, false);
        break;
    case u'p':
        // Fills with zeros to the full pointer width, 16 digits where pointers have 8 bytes. The
        // case changes the directive, which is why it is not passed as const.
        directive.precision = int(2 * sizeof(void*));
        directive.alternate = false;
        PutInteger(out, directive, reinterpret_cast<uintptr_t>(va_arg(args, void*)), false, 16,
                   true);
        break;
    case u'%':
        out.Put(u'%');
        break;
    default: // an unknown conversion is copied as it stands
        // The conversion is 0 when the format ends inside a directive; nothing is written then.
        if (directive.conversion)
            out.Put(directive.conversion);
        break;
    }
}

int Format(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args) {
    Sink out(buffer, capacity);
    // A null format gives an empty, terminated text.
    if (!format)
        return out.Finish();
    va_list rest;
    // Works on a copy, so the caller's list is not advanced. The copy is also a true va_list
    // object that the helpers can take by reference; a va_list parameter decays to a pointer on
    // platforms where the type is an array.
    va_copy(rest, args);
    for (const WCHAR* p = format; *p;) {
        if (*p != u'%') {
            out.Put(*p++);
            continue;
        }
        Directive directive;
        p = ParseDirective(p + 1, directive, rest);
        PutConversion(out, directive, rest);
    }
    va_end(rest);
    return out.Finish();
}

} // namespace

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
    int length = Format(buffer, kClassicLimit, format, args);
    // A cut text reports the 1023 characters that were stored, not Finish's -1.
    return length < 0 ? int(kClassicLimit - 1) : length;
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int length = wvsprintfW(buffer, format, args);
    va_end(args);
    return length;
}

// A text that does not fit is cut, still terminated, and reported as -1: "hello" with a count of 5
// leaves "hell".
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
    return Format(buffer, count, format, args);
}

// No size is passed, so the caller's buffer must hold the whole text and its terminator.
int swprintf(WCHAR* buffer, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int length = Format(buffer, SIZE_MAX, format, args);
    va_end(args);
    return length;
}

// The type of the second argument selects between the two overloads; this one cuts the text and
// returns -1 just as _vsnwprintf does.
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int length = Format(buffer, count, format, args);
    va_end(args);
    return length;
}
