#include "Mox_SmsDecoder.h"

#include <chrono>

#include "Mox_SmsAlphabet.h"

namespace Mox_Sms {

namespace {

constexpr std::size_t kMaxAddressDigits = 20;
constexpr std::size_t kMaxServiceCentreOctets = 11;
constexpr std::size_t kMaxSeptets = 160;
constexpr std::size_t kMaxOctets = 140;

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool Next(std::uint8_t& octet) {
        if (m_pos == m_bytes.size())
            return false;
        octet = m_bytes[m_pos++];
        return true;
    }
    bool Take(std::size_t n, std::span<const std::uint8_t>& out) {
        if (n > Left())
            return false;
        out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return true;
    }
    std::size_t Left() const { return m_bytes.size() - m_pos; }
    std::span<const std::uint8_t> Rest() const { return m_bytes.subspan(m_pos); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char16_t DigitOf(std::uint8_t nibble) {
    static constexpr char16_t kDigits[] = u"0123456789*#abc";
    return kDigits[nibble];
}

// Semi-octets, low one first, until `digits` of them or a fill nibble.
std::u16string ReadDigits(std::span<const std::uint8_t> octets, std::size_t digits) {
    std::u16string text;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint8_t nibble = (octets[i / 2] >> (i % 2 * 4)) & 0x0F;
        if (nibble == 0x0F)
            break;
        text.push_back(DigitOf(nibble));
    }
    return text;
}

void ReadType(std::uint8_t type, Address& address) {
    address.type = static_cast<NumberType>((type >> 4) & 0x07);
    address.plan = type & 0x0F;
}

std::u16string NumberText(const Address& address, std::u16string digits) {
    if (address.type == NumberType::International && !digits.empty())
        return u"+" + digits;
    return digits;
}

// An originating or destination address: its length counts semi-octets.
Error ReadAddress(Reader& reader, Address& address) {
    std::uint8_t digits = 0, type = 0;
    if (!reader.Next(digits) || !reader.Next(type))
        return Error::Truncated;
    if (digits > kMaxAddressDigits)
        return Error::BadLength;
    std::span<const std::uint8_t> value;
    if (!reader.Take((digits + 1u) / 2, value))
        return Error::Truncated;
    ReadType(type, address);
    if (address.type == NumberType::Alphanumeric) {
        const auto septets = UnpackSeptets(value.data(), value.size(), digits * 4u / 7);
        address.text = WellFormed(FromSeptets(*septets));
    } else {
        address.text = NumberText(address, ReadDigits(value, digits));
    }
    return Error::None;
}

// The service centre's address: its length counts the octets that follow.
Error ReadServiceCentre(Reader& reader, Address& address) {
    std::uint8_t octets = 0, type = 0;
    if (!reader.Next(octets))
        return Error::Truncated;
    if (octets == 0)
        return Error::None;
    if (octets > kMaxServiceCentreOctets)
        return Error::BadLength;
    if (!reader.Next(type))
        return Error::Truncated;
    std::span<const std::uint8_t> value;
    if (!reader.Take(octets - 1u, value))
        return Error::Truncated;
    ReadType(type, address);
    address.text = NumberText(address, ReadDigits(value, value.size() * 2));
    return Error::None;
}

// A swapped-digit octet as a number, -1 when a digit is not decimal.
int SwappedDecimal(std::uint8_t octet) {
    const int low = octet & 0x0F, high = octet >> 4;
    if (low > 9 || high > 9)
        return -1;
    return low * 10 + high;
}

Timestamp ReadTimestamp(std::span<const std::uint8_t> octets) {
    Timestamp t;
    int fields[6];
    for (int i = 0; i < 6; ++i) {
        fields[i] = SwappedDecimal(octets[i]);
        if (fields[i] < 0)
            return t;
    }
    // The sign is the top bit of the zone's first digit.
    const std::uint8_t zone = octets[6];
    const int units = zone >> 4, tens = zone & 0x07;
    if (units > 9)
        return t;
    t.year = fields[0] + (fields[0] >= 90 ? 1900 : 2000);
    t.month = fields[1];
    t.day = fields[2];
    t.hour = fields[3];
    t.minute = fields[4];
    t.second = fields[5];
    t.zoneQuarters = (zone & 0x08 ? -1 : 1) * (tens * 10 + units);
    t.valid = t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour < 24 &&
              t.minute < 60 && t.second < 60;
    return t;
}

struct Coding {
    Alphabet alphabet = Alphabet::Gsm7;
    int messageClass = -1;
    bool compressed = false;
};

// Reserved codings read as the default alphabet.
Coding ReadCoding(std::uint8_t dcs) {
    Coding c;
    const int group = dcs >> 4;
    if (group < 0x8) {
        c.compressed = (dcs & 0x20) != 0;
        const int alphabet = (dcs >> 2) & 0x03;
        c.alphabet = alphabet == 1   ? Alphabet::Data8
                     : alphabet == 2 ? Alphabet::Ucs2
                                     : Alphabet::Gsm7;
        if (dcs & 0x10)
            c.messageClass = dcs & 0x03;
    } else if (group == 0xE) {
        c.alphabet = Alphabet::Ucs2;
    } else if (group == 0xF) {
        c.alphabet = dcs & 0x04 ? Alphabet::Data8 : Alphabet::Gsm7;
        c.messageClass = dcs & 0x03;
    }
    return c;
}

// The elements of a user data header; only concatenation matters here. An
// element whose numbers are out of range is ignored, as if absent.
Error ReadHeader(std::span<const std::uint8_t> header, Message& message) {
    std::size_t i = 0;
    while (i < header.size()) {
        if (header.size() - i < 2 || header[i + 1] > header.size() - i - 2)
            return Error::BadLength;
        const std::uint8_t id = header[i], length = header[i + 1];
        const std::uint8_t* value = header.data() + i + 2;
        Part part;
        if (id == 0x00 && length == 3)
            part = {value[0], value[1], value[2], false};
        else if (id == 0x08 && length == 4)
            part = {static_cast<std::uint16_t>(value[0] << 8 | value[1]), value[2], value[3], true};
        if (part.total > 0 && part.sequence > 0 && part.sequence <= part.total)
            message.part = part;
        i += 2u + length;
    }
    return Error::None;
}

std::u16string Latin1(std::span<const std::uint8_t> octets) {
    return std::u16string(octets.begin(), octets.end());
}

Error ReadSeptetText(std::span<const std::uint8_t> ud, std::size_t septets,
                     std::size_t headerOctets, Message& message) {
    const std::size_t headerSeptets = (headerOctets * 8 + 6) / 7;
    if (headerSeptets > septets)
        return Error::BadLength;
    const int fill = static_cast<int>(headerSeptets * 7 - headerOctets * 8);
    const auto text = UnpackSeptets(ud.data() + headerOctets, ud.size() - headerOctets,
                                    septets - headerSeptets, fill);
    if (!text)
        return Error::Truncated;
    message.data = *text;
    message.text = FromSeptets(message.data);
    return Error::None;
}

void ReadOctetText(std::span<const std::uint8_t> body, Message& message) {
    message.data.assign(body.begin(), body.end());
    if (message.alphabet == Alphabet::Data8) {
        message.text = Latin1(body);
        return;
    }
    message.text = FromUcs2(body.data(), body.size());
    if (body.size() % 2)
        message.text.push_back(u'\uFFFD');
}

// The user data length, then the user data: the whole rest of the message.
Error ReadUserData(Reader& reader, bool hasHeader, Message& message) {
    std::uint8_t length = 0;
    if (!reader.Next(length))
        return Error::Truncated;
    const bool septets = message.alphabet == Alphabet::Gsm7;
    if (length > (septets ? kMaxSeptets : kMaxOctets))
        return Error::BadLength;
    const std::size_t octets = septets ? (length * 7u + 7) / 8 : length;
    if (reader.Left() < octets)
        return Error::Truncated;
    if (reader.Left() > octets)
        return Error::BadLength;
    const std::span<const std::uint8_t> ud = reader.Rest();
    std::size_t headerOctets = 0;
    if (hasHeader && !ud.empty()) {
        headerOctets = ud[0] + 1u;
        if (headerOctets > ud.size())
            return Error::BadLength;
        if (const Error e = ReadHeader(ud.subspan(1, headerOctets - 1), message); e != Error::None)
            return e;
    }
    if (septets)
        return ReadSeptetText(ud, length, headerOctets, message);
    ReadOctetText(ud.subspan(headerOctets), message);
    return Error::None;
}

Error ReadProtocolAndCoding(Reader& reader, Message& message) {
    if (!reader.Next(message.protocol) || !reader.Next(message.coding))
        return Error::Truncated;
    const Coding coding = ReadCoding(message.coding);
    if (coding.compressed)
        return Error::Unsupported;
    message.alphabet = coding.alphabet;
    message.messageClass = coding.messageClass;
    return Error::None;
}

Error ReadDeliver(Reader& reader, std::uint8_t first, Message& message) {
    message.kind = Kind::Deliver;
    message.statusReport = (first & 0x20) != 0;
    if (const Error e = ReadAddress(reader, message.address); e != Error::None)
        return e;
    if (const Error e = ReadProtocolAndCoding(reader, message); e != Error::None)
        return e;
    std::span<const std::uint8_t> stamp;
    if (!reader.Take(7, stamp))
        return Error::Truncated;
    message.sent = ReadTimestamp(stamp);
    return ReadUserData(reader, (first & 0x40) != 0, message);
}

std::size_t ValidityOctets(std::uint8_t first) {
    switch ((first >> 3) & 0x03) {
    case 0:
        return 0;
    case 2:
        return 1;
    default:
        return 7;
    }
}

Error ReadSubmit(Reader& reader, std::uint8_t first, Message& message) {
    message.kind = Kind::Submit;
    message.statusReport = (first & 0x20) != 0;
    if (!reader.Next(message.messageReference))
        return Error::Truncated;
    if (const Error e = ReadAddress(reader, message.address); e != Error::None)
        return e;
    if (const Error e = ReadProtocolAndCoding(reader, message); e != Error::None)
        return e;
    std::span<const std::uint8_t> validity;
    if (!reader.Take(ValidityOctets(first), validity))
        return Error::Truncated;
    return ReadUserData(reader, (first & 0x40) != 0, message);
}

Error ReadTpdu(Reader& reader, Message& message) {
    std::uint8_t first = 0;
    if (!reader.Next(first))
        return Error::Truncated;
    message.replyPath = (first & 0x80) != 0;
    Error error = Error::Unsupported;
    if ((first & 0x03) == 0)
        error = ReadDeliver(reader, first, message);
    else if ((first & 0x03) == 1)
        error = ReadSubmit(reader, first, message);
    // A part may end inside a surrogate pair that the next part completes.
    if (error == Error::None && !message.part)
        message.text = WellFormed(std::move(message.text));
    return error;
}

Decoded Finish(Error error, Message message) {
    Decoded decoded;
    decoded.error = error;
    if (error == Error::None)
        decoded.message = std::move(message);
    return decoded;
}

} // namespace

long long Timestamp::UtcSeconds() const {
    if (!valid)
        return 0;
    using namespace std::chrono;
    const sys_days date{
        year_month_day{std::chrono::year{year}, std::chrono::month(month), std::chrono::day(day)}};
    return date.time_since_epoch().count() * 86400LL + hour * 3600 + minute * 60 + second -
           zoneQuarters * 900;
}

std::optional<Bytes> FromHex(std::string_view hex) {
    while (!hex.empty() && IsSpace(hex.front()))
        hex.remove_prefix(1);
    while (!hex.empty() && IsSpace(hex.back()))
        hex.remove_suffix(1);
    if (hex.size() % 2)
        return std::nullopt;
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

Decoded DecodeTpdu(std::span<const std::uint8_t> tpdu) {
    Reader reader(tpdu);
    Message message;
    const Error error = ReadTpdu(reader, message);
    return Finish(error, std::move(message));
}

Decoded DecodeWithServiceCentre(std::span<const std::uint8_t> pdu) {
    Reader reader(pdu);
    Message message;
    Error error = ReadServiceCentre(reader, message.serviceCentre);
    if (error == Error::None)
        error = ReadTpdu(reader, message);
    return Finish(error, std::move(message));
}

Decoded DecodeHex(std::string_view hex) {
    const std::optional<Bytes> bytes = FromHex(hex);
    if (!bytes)
        return Finish(Error::BadHex, {});
    return DecodeWithServiceCentre(*bytes);
}

Decoded DecodeHex(std::string_view hex, std::size_t tpduLength) {
    const std::optional<Bytes> bytes = FromHex(hex);
    if (!bytes)
        return Finish(Error::BadHex, {});
    if (bytes->size() == tpduLength)
        return DecodeTpdu(*bytes);
    if (bytes->size() < tpduLength)
        return Finish(Error::Truncated, {});
    if (bytes->size() - tpduLength != 1u + (*bytes)[0])
        return Finish(Error::BadLength, {});
    return DecodeWithServiceCentre(*bytes);
}

const char* ErrorText(Error error) {
    switch (error) {
    case Error::None:
        return "no error";
    case Error::BadHex:
        return "the PDU is not hexadecimal";
    case Error::Truncated:
        return "the PDU ends too early";
    case Error::BadLength:
        return "a length in the PDU is out of range";
    case Error::Unsupported:
        return "a kind of message or a coding that is not read";
    case Error::BadNumber:
        return "the number holds more than digits, '*', '#' and a leading '+'";
    case Error::TooLong:
        return "the text needs more than 255 parts";
    }
    return "unknown error";
}

} // namespace Mox_Sms
