#include "simphone/SmsPdu.h"

#include <algorithm>
#include <ctime>

namespace simphone {
namespace {

// The default alphabet, by septet.
constexpr char16_t kDefault[128] = {
    u'@', u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç',  u'\n', u'Ø', u'ø',   u'\r', u'Å',
    u'å', u'Δ', u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ',  u'Θ',  u'Ξ', 0xFFFF, u'Æ',  u'æ',
    u'ß', u'É', u' ', u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(',  u')', u'*',   u'+',  u',',
    u'-', u'.', u'/', u'0', u'1', u'2', u'3', u'4', u'5', u'6',  u'7',  u'8', u'9',   u':',  u';',
    u'<', u'=', u'>', u'?', u'¡', u'A', u'B', u'C', u'D', u'E',  u'F',  u'G', u'H',   u'I',  u'J',
    u'K', u'L', u'M', u'N', u'O', u'P', u'Q', u'R', u'S', u'T',  u'U',  u'V', u'W',   u'X',  u'Y',
    u'Z', u'Ä', u'Ö', u'Ñ', u'Ü', u'§', u'¿', u'a', u'b', u'c',  u'd',  u'e', u'f',   u'g',  u'h',
    u'i', u'j', u'k', u'l', u'm', u'n', u'o', u'p', u'q', u'r',  u's',  u't', u'u',   u'v',  u'w',
    u'x', u'y', u'z', u'ä', u'ö', u'ñ', u'ü', u'à',
};

struct Extension {
    char16_t character;
    uint8_t septet;
};
constexpr Extension kExtension[] = {
    {u'\f', 0x0A}, {u'^', 0x14}, {u'{', 0x28}, {u'}', 0x29}, {u'\\', 0x2F},
    {u'[', 0x3C},  {u'~', 0x3D}, {u']', 0x3E}, {u'|', 0x40}, {u'€', 0x65},
};

// The septets of `c`, an escape first for the extension table; none when
// the alphabet lacks it.
std::vector<uint8_t> Septets(char16_t c) {
    for (uint8_t septet = 0; septet < 128; ++septet)
        if (kDefault[septet] == c)
            return {septet};
    for (const Extension& entry : kExtension)
        if (entry.character == c)
            return {0x1B, entry.septet};
    return {};
}

std::vector<uint8_t> ToSeptets(const std::u16string& text) {
    std::vector<uint8_t> septets;
    for (char16_t c : text) {
        std::vector<uint8_t> one = Septets(c);
        septets.insert(septets.end(), one.begin(), one.end());
    }
    return septets;
}

// Packs septets behind `fillBits` zero bits.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& septets, int fillBits = 0) {
    std::vector<uint8_t> out;
    unsigned bits = 0;
    int count = fillBits;
    for (uint8_t septet : septets) {
        bits |= unsigned(septet & 0x7F) << count;
        count += 7;
        while (count >= 8) {
            out.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        out.push_back(uint8_t(bits));
    return out;
}

uint8_t SwappedBcd(int value) {
    return uint8_t((value % 10) << 4 | (value / 10) % 10);
}

void AppendSemiOctets(std::vector<uint8_t>& out, const std::string& digits) {
    auto nibble = [](char c) -> uint8_t {
        return c == '*' ? 0xA : c == '#' ? 0xB : uint8_t(c - '0');
    };
    for (size_t i = 0; i < digits.size(); i += 2) {
        uint8_t low = nibble(digits[i]);
        uint8_t high = i + 1 < digits.size() ? nibble(digits[i + 1]) : 0xF;
        out.push_back(uint8_t(high << 4 | low));
    }
}

bool IsNumber(const std::string& sender) {
    size_t start = !sender.empty() && sender[0] == '+' ? 1 : 0;
    return start < sender.size() &&
           std::all_of(sender.begin() + long(start), sender.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; });
}

void AppendAddress(std::vector<uint8_t>& out, const std::string& sender) {
    if (!IsNumber(sender)) {
        std::vector<uint8_t> septets = ToSeptets(FromUtf8(sender));
        std::vector<uint8_t> packed = Pack(septets);
        out.push_back(uint8_t((septets.size() * 7 + 3) / 4)); // the semi-octets used
        out.push_back(0xD0);
        out.insert(out.end(), packed.begin(), packed.end());
        return;
    }
    bool international = sender[0] == '+';
    std::string digits = international ? sender.substr(1) : sender;
    out.push_back(uint8_t(digits.size()));
    out.push_back(international ? 0x91 : 0x81);
    AppendSemiOctets(out, digits);
}

void AppendTimestamp(std::vector<uint8_t>& out, int64_t utcSeconds, int zoneQuarters) {
    std::time_t local = std::time_t(utcSeconds + int64_t(zoneQuarters) * 15 * 60);
    std::tm parts{};
    gmtime_r(&local, &parts);
    for (int value : {parts.tm_year % 100, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                      parts.tm_min, parts.tm_sec})
        out.push_back(SwappedBcd(value));
    uint8_t zone = SwappedBcd(std::abs(zoneQuarters));
    out.push_back(zoneQuarters < 0 ? uint8_t(zone | 0x08) : zone);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

} // namespace

bool FitsDefaultAlphabet(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return !Septets(c).empty(); });
}

SmsPdu EncodeDeliver(const SmsDeliver& message) {
    // The service centre: +39 335 960 9600, an international number.
    const std::vector<uint8_t> centre = {0x07, 0x91, 0x93, 0x53, 0x69, 0x90, 0x06, 0xF0};
    bool parts = message.total > 1;
    std::vector<uint8_t> tpdu;
    tpdu.push_back(uint8_t(0x04 | (parts ? 0x40 : 0))); // no more messages to send; a header
    AppendAddress(tpdu, message.sender);
    bool ucs2 = message.ucs2 || !FitsDefaultAlphabet(message.text);
    tpdu.push_back(0x00);
    tpdu.push_back(ucs2 ? 0x08 : 0x00);
    AppendTimestamp(tpdu, message.utcSeconds, message.zoneQuarters);
    std::vector<uint8_t> header;
    if (parts)
        header = {0x05,
                  0x00,
                  0x03,
                  uint8_t(message.reference),
                  uint8_t(message.total),
                  uint8_t(message.sequence)};
    if (ucs2) {
        tpdu.push_back(uint8_t(header.size() + message.text.size() * 2));
        tpdu.insert(tpdu.end(), header.begin(), header.end());
        for (char16_t c : message.text) {
            tpdu.push_back(uint8_t(c >> 8));
            tpdu.push_back(uint8_t(c));
        }
    } else {
        std::vector<uint8_t> septets = ToSeptets(message.text);
        int headerSeptets = int((header.size() * 8 + 6) / 7);
        int fill = headerSeptets * 7 - int(header.size()) * 8;
        tpdu.push_back(uint8_t(headerSeptets + int(septets.size())));
        tpdu.insert(tpdu.end(), header.begin(), header.end());
        std::vector<uint8_t> packed = Pack(septets, fill);
        tpdu.insert(tpdu.end(), packed.begin(), packed.end());
    }
    std::vector<uint8_t> whole = centre;
    whole.insert(whole.end(), tpdu.begin(), tpdu.end());
    return SmsPdu{Hex(whole), int(tpdu.size())};
}

std::vector<std::u16string> SplitText(const std::u16string& text, int parts) {
    std::vector<std::u16string> pieces;
    size_t start = 0;
    for (int i = 1; i <= parts; ++i) {
        size_t end = i == parts ? text.size() : text.size() * size_t(i) / size_t(parts);
        if (end > start && end < text.size() && text[end] >= 0xDC00 && text[end] <= 0xDFFF)
            ++end;
        end = std::max(end, start);
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i++]);
        int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        char32_t c = extra == 0   ? lead
                     : extra == 1 ? lead & 0x1F
                     : extra == 2 ? lead & 0x0F
                                  : lead & 0x07;
        for (int k = 0; k < extra; ++k) {
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                extra = -1;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
        }
        if (extra < 0 || c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

} // namespace simphone
