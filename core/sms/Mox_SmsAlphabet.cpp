#include "Mox_SmsAlphabet.h"

#include <array>

namespace Mox_Sms {

namespace {

// The default alphabet, by septet.
constexpr std::array<char16_t, 128> kDefault = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9',
    u'\u00EC', u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',
    u'\u00C5', u'\u00E5', u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B',
    u'\u03A9', u'\u03A0', u'\u03A8', u'\u03A3', u'\u0398', u'\u039E', u' ' /* the escape */,
    u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9', u' ',      u'!',      u'"',
    u'#',      u'\u00A4', u'%',      u'&',      u'\'',     u'(',      u')',
    u'*',      u'+',      u',',      u'-',      u'.',      u'/',      u'0',
    u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',
    u'?',      u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',
    u'F',      u'G',      u'H',      u'I',      u'J',      u'K',      u'L',
    u'M',      u'N',      u'O',      u'P',      u'Q',      u'R',      u'S',
    u'T',      u'U',      u'V',      u'W',      u'X',      u'Y',      u'Z',
    u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7', u'\u00BF', u'a',
    u'b',      u'c',      u'd',      u'e',      u'f',      u'g',      u'h',
    u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',
    u'w',      u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1',
    u'\u00FC', u'\u00E0',
};

struct Extension {
    std::uint8_t septet;
    char16_t ch;
};

// The extension table, reached through the escape.
constexpr std::array<Extension, 10> kExtension = {{
    {0x0A, u'\f'},
    {0x14, u'^'},
    {0x28, u'{'},
    {0x29, u'}'},
    {0x2F, u'\\'},
    {0x3C, u'['},
    {0x3D, u'~'},
    {0x3E, u']'},
    {0x40, u'|'},
    {0x65, u'\u20AC'},
}};

// Every character of both tables with its septets, sorted by character: one
// or two code units.
struct Entry {
    char16_t ch;
    char16_t septets[2];
    std::uint8_t count;
};

constexpr std::size_t kEntries = 127 + kExtension.size();

constexpr std::array<Entry, kEntries> BuildEntries() {
    std::array<Entry, kEntries> entries{};
    std::size_t n = 0;
    for (std::size_t s = 0; s < kDefault.size(); ++s) {
        if (s == kEscape)
            continue;
        entries[n++] = {kDefault[s], {static_cast<char16_t>(s), 0}, 1};
    }
    for (const Extension& e : kExtension)
        entries[n++] = {e.ch, {kEscape, e.septet}, 2};
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = i; j > 0 && entries[j].ch < entries[j - 1].ch; --j) {
            const Entry t = entries[j];
            entries[j] = entries[j - 1];
            entries[j - 1] = t;
        }
    }
    return entries;
}

constexpr std::array<Entry, kEntries> kEntriesByChar = BuildEntries();

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::u16string_view SeptetsOf(char16_t ch) {
    std::size_t lo = 0, hi = kEntriesByChar.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (kEntriesByChar[mid].ch < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == kEntriesByChar.size() || kEntriesByChar[lo].ch != ch)
        return {};
    return {kEntriesByChar[lo].septets, kEntriesByChar[lo].count};
}

bool IsGsm7(std::u16string_view text) {
    for (const char16_t ch : text) {
        if (SeptetsOf(ch).empty())
            return false;
    }
    return true;
}

Bytes ToSeptets(std::u16string_view text) {
    Bytes septets;
    septets.reserve(text.size());
    for (const char16_t ch : text) {
        for (const char16_t s : SeptetsOf(ch))
            septets.push_back(static_cast<std::uint8_t>(s));
    }
    return septets;
}

std::u16string FromSeptets(const Bytes& septets) {
    std::u16string text;
    text.reserve(septets.size());
    for (std::size_t i = 0; i < septets.size(); ++i) {
        const std::uint8_t s = septets[i] & 0x7F;
        if (s != kEscape) {
            text.push_back(kDefault[s]);
            continue;
        }
        if (i + 1 == septets.size() || (septets[i + 1] & 0x7F) == kEscape) {
            text.push_back(u' ');
            ++i;
            continue;
        }
        const std::uint8_t next = septets[++i] & 0x7F;
        char16_t ch = kDefault[next];
        for (const Extension& e : kExtension) {
            if (e.septet == next)
                ch = e.ch;
        }
        text.push_back(ch);
    }
    return text;
}

Bytes PackSeptets(const Bytes& septets, int fillBits) {
    const std::size_t bits = static_cast<std::size_t>(fillBits) + septets.size() * 7;
    Bytes octets((bits + 7) / 8, 0);
    std::size_t bit = static_cast<std::size_t>(fillBits);
    for (const std::uint8_t s : septets) {
        const unsigned value = static_cast<unsigned>(s & 0x7F) << (bit % 8);
        octets[bit / 8] |= static_cast<std::uint8_t>(value);
        if (value > 0xFF)
            octets[bit / 8 + 1] |= static_cast<std::uint8_t>(value >> 8);
        bit += 7;
    }
    return octets;
}

std::optional<Bytes> UnpackSeptets(const std::uint8_t* octets, std::size_t size, std::size_t count,
                                   int fillBits) {
    const std::size_t bits = static_cast<std::size_t>(fillBits) + count * 7;
    if ((bits + 7) / 8 > size)
        return std::nullopt;
    Bytes septets;
    septets.reserve(count);
    std::size_t bit = static_cast<std::size_t>(fillBits);
    for (std::size_t i = 0; i < count; ++i, bit += 7) {
        unsigned value = octets[bit / 8] >> (bit % 8);
        if (bit % 8 > 1)
            value |= static_cast<unsigned>(octets[bit / 8 + 1]) << (8 - bit % 8);
        septets.push_back(static_cast<std::uint8_t>(value & 0x7F));
    }
    return septets;
}

std::u16string FromUcs2(const std::uint8_t* octets, std::size_t size) {
    std::u16string text;
    text.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(octets[i] << 8 | octets[i + 1]));
    return text;
}

Bytes ToUcs2(std::u16string_view text) {
    Bytes octets;
    octets.reserve(text.size() * 2);
    for (const char16_t ch : text) {
        octets.push_back(static_cast<std::uint8_t>(ch >> 8));
        octets.push_back(static_cast<std::uint8_t>(ch & 0xFF));
    }
    return octets;
}

std::u16string WellFormed(std::u16string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]))
            ++i;
        else if (IsHigh(text[i]) || IsLow(text[i]))
            text[i] = u'\uFFFD';
    }
    return text;
}

} // namespace Mox_Sms
