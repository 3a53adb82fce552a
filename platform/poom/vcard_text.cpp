// Quoted-printable, character sets and escapes of vCard values.
#include "poom/vcard_text.h"

#include <array>

namespace platform::vcard {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 in 0x80..0x9F, where ISO-8859-1 has control characters that
// no address book means. Files labelled ISO-8859-1 are nearly always written
// this way; the five unassigned bytes keep their Latin-1 value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

void AppendCodePoint(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
        return;
    }
    c -= 0x10000;
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
}

// One UTF-8 sequence at bytes[i], advancing i; false (and i past the lead
// byte only) for a malformed one: bad lead, missing continuation, overlong
// form, surrogate or beyond U+10FFFF.
bool NextUtf8(std::string_view bytes, size_t& i, char32_t& c) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i++]);
    int extra;
    char32_t minimum;
    if (lead < 0x80) {
        c = lead;
        return true;
    }
    if (lead >= 0xC2 && lead <= 0xDF)
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    else
        return false;
    size_t at = i;
    for (int k = 0; k < extra; ++k, ++at) {
        if (at >= bytes.size() || (static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (static_cast<unsigned char>(bytes[at]) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    i = at;
    return true;
}

// False when some sequence was malformed (each became U+FFFD).
bool DecodeUtf8(std::string_view bytes, std::u16string& out) {
    bool valid = true;
    for (size_t i = 0; i < bytes.size();) {
        char32_t c;
        if (NextUtf8(bytes, i, c)) {
            AppendCodePoint(out, c);
        } else {
            out += kReplacement;
            valid = false;
        }
    }
    return valid;
}

std::u16string DecodeWindows1252(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        const unsigned char b = static_cast<unsigned char>(byte);
        out += b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

bool IsLatin1Family(std::string_view charset) {
    for (std::string_view name : {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "LATIN-1",
                                  "WINDOWS-1252", "CP1252", "US-ASCII", "ASCII"}) {
        if (EqualsIgnoringCase(charset, name))
            return true;
    }
    return false;
}

bool IsUtf8(std::string_view charset) {
    return EqualsIgnoringCase(charset, "UTF-8") || EqualsIgnoringCase(charset, "UTF8");
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}

std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int high = -1;
        int low = -1;
        if (text[i] == '=' && i + 2 < text.size()) {
            high = HexValue(text[i + 1]);
            low = HexValue(text[i + 2]);
        }
        if (high >= 0 && low >= 0) {
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::u16string DecodeCharset(std::string_view bytes, std::string_view charset) {
    if (IsLatin1Family(charset))
        return DecodeWindows1252(bytes);
    std::u16string out;
    out.reserve(bytes.size());
    if (DecodeUtf8(bytes, out) || IsUtf8(charset))
        return out;
    return DecodeWindows1252(bytes);
}

std::vector<std::u16string_view> SplitUnescaped(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            ++i; // the escaped character never separates
        } else if (text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::u16string Unescape(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
        } else if (next == u'n' || next == u'N') {
            out += u'\n';
            ++i;
        } else if (next == u'\\' || next == u';' || next == u',' || next == u':') {
            out += next;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace platform::vcard
