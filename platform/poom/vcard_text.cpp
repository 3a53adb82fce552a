// Quoted-printable, character sets and escapes of vCard values.
#include "poom/vcard_text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>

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

// Converters from a charset to UTF-16LE, opened once per thread and charset;
// null for a charset iconv does not know.
class Converters {
public:
    ~Converters() {
        for (auto& [charset, converter] : m_open) {
            if (converter)
                iconv_close(converter);
        }
        if (m_last)
            iconv_close(m_last);
    }
    iconv_t For(std::string_view charset) {
        auto found = m_open.find(charset);
        if (found != m_open.end())
            return found->second;
        iconv_t converter = iconv_open("UTF-16LE", std::string(charset).c_str());
        if (converter == reinterpret_cast<iconv_t>(-1))
            converter = nullptr;
        if (m_open.size() >= 64) { // a file cannot make the table grow without end
            if (converter)
                iconv_close(converter);
            return ConverterOfLast(charset);
        }
        m_open.emplace(std::string(charset), converter);
        return converter;
    }

private:
    // Past the table's size a converter lives for one value only.
    iconv_t ConverterOfLast(std::string_view charset) {
        if (m_last)
            iconv_close(m_last);
        m_last = iconv_open("UTF-16LE", std::string(charset).c_str());
        if (m_last == reinterpret_cast<iconv_t>(-1))
            m_last = nullptr;
        return m_last;
    }

    std::map<std::string, iconv_t, std::less<>> m_open;
    iconv_t m_last = nullptr;
};

iconv_t ConverterFor(std::string_view charset) {
    thread_local Converters converters;
    return converters.For(charset);
}

// False when iconv does not know the charset.
bool DecodeWithIconv(std::string_view bytes, std::string_view charset, std::u16string& out) {
    iconv_t converter = ConverterFor(charset);
    if (!converter)
        return false;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string input(bytes);
    char* in = input.data();
    size_t left = input.size();
    char buffer[1024];
    while (left > 0) {
        char* to = buffer;
        size_t room = sizeof buffer;
        const size_t result = iconv(converter, &in, &left, &to, &room);
        for (char* p = buffer; p + 1 < to; p += 2)
            out += char16_t(static_cast<unsigned char>(p[0]) |
                            (static_cast<unsigned char>(p[1]) << 8));
        if (result == size_t(-1) && errno != E2BIG) {
            out += kReplacement; // a byte the charset does not have, or a cut sequence
            ++in;
            --left;
        }
    }
    return true;
}

// Formatting characters that would reorder or hide the text around them,
// and the controls, which no name means.
bool IsHiddenCharacter(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) || c == 0x061C ||
           c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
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

std::optional<std::string> DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    bool padding = false;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=') {
            padding = true;
            continue;
        } else if (c == ' ' || c == '\t') {
            continue;
        } else {
            return std::nullopt;
        }
        if (padding)
            return std::nullopt; // data after the padding
        bits = (bits << 6) | uint32_t(value);
        if (++count == 4) {
            out += char(bits >> 16);
            out += char(bits >> 8);
            out += char(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count == 1)
        return std::nullopt;
    if (count == 2)
        out += char(bits >> 4);
    if (count == 3) {
        out += char(bits >> 10);
        out += char(bits >> 2);
    }
    return out;
}

std::u16string DecodeCharset(std::string_view bytes, std::string_view charset) {
    if (IsLatin1Family(charset))
        return DecodeWindows1252(bytes);
    std::u16string out;
    out.reserve(bytes.size());
    if (!charset.empty() && !IsUtf8(charset) && DecodeWithIconv(bytes, charset, out))
        return out;
    out.clear();
    if (DecodeUtf8(bytes, out) || IsUtf8(charset))
        return out;
    return DecodeWindows1252(bytes);
}

FileDecoder::FileDecoder() = default;

FileDecoder::~FileDecoder() {
    if (m_converter)
        iconv_close(static_cast<iconv_t>(m_converter));
}

void FileDecoder::Decode(std::string_view bytes, bool last, std::string& out) {
    m_pending.append(bytes);
    if (!m_started) {
        if (m_pending.size() < 4 && !last)
            return;
        Start();
    }
    if (!m_converter) {
        out += m_pending;
        m_pending.clear();
        return;
    }
    Convert(last, out);
}

// The byte-order mark, or the zero bytes of "BEGIN" in UTF-16 without one.
void FileDecoder::Start() {
    m_started = true;
    const std::string_view head(m_pending);
    const char* from = nullptr;
    size_t mark = 0;
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        mark = 3;
    else if (head.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4))
        from = "UTF-32LE", mark = 4;
    else if (head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
        from = "UTF-32BE", mark = 4;
    else if (head.substr(0, 2) == "\xFF\xFE")
        from = "UTF-16LE", mark = 2;
    else if (head.substr(0, 2) == "\xFE\xFF")
        from = "UTF-16BE", mark = 2;
    else if (head.size() >= 4 && head[0] != 0 && head[1] == 0 && head[2] != 0 && head[3] == 0)
        from = "UTF-16LE";
    else if (head.size() >= 4 && head[0] == 0 && head[1] != 0 && head[2] == 0 && head[3] != 0)
        from = "UTF-16BE";
    m_pending.erase(0, mark);
    m_unit = from && std::string_view(from).substr(0, 6) == "UTF-32" ? 4 : 2;
    if (from) {
        iconv_t converter = iconv_open("UTF-8", from);
        if (converter != reinterpret_cast<iconv_t>(-1))
            m_converter = converter;
    }
}

// A sequence that cannot be converted becomes U+FFFD; a sequence cut at the
// end of a piece waits for the next one.
void FileDecoder::Convert(bool last, std::string& out) {
    auto converter = static_cast<iconv_t>(m_converter);
    char* in = m_pending.data();
    size_t left = m_pending.size();
    char buffer[16384];
    while (left > 0) {
        char* to = buffer;
        size_t room = sizeof buffer;
        const size_t result = iconv(converter, &in, &left, &to, &room);
        out.append(buffer, size_t(to - buffer));
        if (result != size_t(-1) || errno == E2BIG)
            continue;
        if (errno == EINVAL && !last)
            break;
        out += "\xEF\xBF\xBD";
        const size_t skip = std::min<size_t>(left, m_unit);
        in += skip;
        left -= skip;
    }
    m_pending.erase(0, m_pending.size() - left);
}

std::u16string ShownText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += c;
            out += text[++i];
        } else if (c == u'\t' || c == u'\n' || c == u'\r') {
            out += u' ';
        } else if (!IsHiddenCharacter(c)) {
            out += c;
        }
    }
    return out;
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
