#include "Mox_SmsEncoder.h"

#include "Mox_SmsAlphabet.h"

namespace Mox_Sms {

namespace {

constexpr std::size_t kMaxAddressDigits = 20;
constexpr std::size_t kSingleSeptets = 160, kPartSeptets = 153;
constexpr std::size_t kSingleUnits = 70, kPartUnits = 67;
constexpr std::uint8_t kConcatHeaderOctets = 6;

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code units the character at `i` takes in the message.
std::size_t UnitsAt(std::u16string_view text, std::size_t i, Alphabet alphabet) {
    if (alphabet == Alphabet::Gsm7)
        return SeptetsOf(text[i]).size();
    return IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]) ? 2 : 1;
}

std::size_t UnitsOf(std::u16string_view text, Alphabet alphabet) {
    return alphabet == Alphabet::Gsm7 ? ToSeptets(text).size() : text.size();
}

std::size_t CharactersOf(std::u16string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++n) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]))
            ++i;
    }
    return n;
}

Alphabet AlphabetFor(std::u16string_view text) {
    return IsGsm7(text) ? Alphabet::Gsm7 : Alphabet::Ucs2;
}

std::size_t SingleLimit(Alphabet alphabet) {
    return alphabet == Alphabet::Gsm7 ? kSingleSeptets : kSingleUnits;
}

std::size_t PartLimit(Alphabet alphabet) {
    return alphabet == Alphabet::Gsm7 ? kPartSeptets : kPartUnits;
}

std::uint8_t DigitNibble(char16_t c) {
    if (c == u'*')
        return 0x0A;
    if (c == u'#')
        return 0x0B;
    return static_cast<std::uint8_t>(c - u'0');
}

bool IsDialDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#';
}

// The destination address field; false for a number that is not one.
bool WriteAddress(std::u16string_view number, Bytes& out) {
    const bool international = !number.empty() && number.front() == u'+';
    if (international)
        number.remove_prefix(1);
    if (number.empty() || number.size() > kMaxAddressDigits)
        return false;
    for (const char16_t c : number) {
        if (!IsDialDigit(c))
            return false;
    }
    out.push_back(static_cast<std::uint8_t>(number.size()));
    out.push_back(international ? 0x91 : 0x81);
    for (std::size_t i = 0; i < number.size(); i += 2) {
        const std::uint8_t high = i + 1 < number.size() ? DigitNibble(number[i + 1]) : 0x0F;
        out.push_back(static_cast<std::uint8_t>(high << 4 | DigitNibble(number[i])));
    }
    return true;
}

Bytes ConcatHeader(std::uint8_t reference, std::size_t total, std::size_t sequence) {
    return {kConcatHeaderOctets - 1,
            0x00,
            0x03,
            reference,
            static_cast<std::uint8_t>(total),
            static_cast<std::uint8_t>(sequence)};
}

// The user data length and the user data, the header (if any) first.
void WriteUserData(std::u16string_view text, Alphabet alphabet, const Bytes& header, Bytes& out) {
    if (alphabet == Alphabet::Ucs2) {
        const Bytes body = ToUcs2(text);
        out.push_back(static_cast<std::uint8_t>(header.size() + body.size()));
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), body.begin(), body.end());
        return;
    }
    // The text starts on a septet boundary: fill bits after the header.
    const std::size_t headerSeptets = (header.size() * 8 + 6) / 7;
    const int fill = static_cast<int>(headerSeptets * 7 - header.size() * 8);
    const Bytes septets = ToSeptets(text);
    const Bytes packed = PackSeptets(septets, fill);
    out.push_back(static_cast<std::uint8_t>(headerSeptets + septets.size()));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), packed.begin(), packed.end());
}

Bytes WriteSubmit(const SubmitRequest& request, const Bytes& destination, std::u16string_view text,
                  Alphabet alphabet, const Bytes& header) {
    std::uint8_t first = 0x01;
    if (request.validity)
        first |= 0x10;
    if (request.statusReport)
        first |= 0x20;
    if (!header.empty())
        first |= 0x40;
    Bytes tpdu{first, 0x00};
    tpdu.insert(tpdu.end(), destination.begin(), destination.end());
    tpdu.push_back(0x00);
    tpdu.push_back(alphabet == Alphabet::Gsm7 ? 0x00 : 0x08);
    if (request.validity)
        tpdu.push_back(*request.validity);
    WriteUserData(text, alphabet, header, tpdu);
    return tpdu;
}

} // namespace

std::string ToHex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0F]);
    }
    return hex;
}

std::vector<std::size_t> SplitPoints(std::u16string_view text, Alphabet alphabet) {
    std::vector<std::size_t> starts{0};
    if (UnitsOf(text, alphabet) <= SingleLimit(alphabet))
        return starts;
    const std::size_t limit = PartLimit(alphabet);
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t units = UnitsAt(text, i, alphabet);
        if (used + units > limit) {
            starts.push_back(i);
            used = 0;
        }
        used += units;
        i += alphabet == Alphabet::Ucs2 ? units : 1;
    }
    return starts;
}

Count CountText(std::u16string_view text) {
    Count count;
    count.alphabet = AlphabetFor(text);
    count.characters = CharactersOf(text);
    count.units = UnitsOf(text, count.alphabet);
    const std::vector<std::size_t> starts = SplitPoints(text, count.alphabet);
    count.parts = starts.size();
    const std::size_t limit =
        count.parts == 1 ? SingleLimit(count.alphabet) : PartLimit(count.alphabet);
    count.left = limit - UnitsOf(text.substr(starts.back()), count.alphabet);
    return count;
}

Encoded EncodeSubmit(const SubmitRequest& request) {
    Encoded encoded;
    Bytes destination;
    if (!WriteAddress(request.destination, destination)) {
        encoded.error = Error::BadNumber;
        return encoded;
    }
    const std::u16string_view text = request.text;
    const Alphabet alphabet = AlphabetFor(text);
    std::vector<std::size_t> starts = SplitPoints(text, alphabet);
    if (starts.size() > kMaxParts) {
        encoded.error = Error::TooLong;
        return encoded;
    }
    starts.push_back(text.size());
    const std::size_t total = starts.size() - 1;
    for (std::size_t n = 0; n < total; ++n) {
        const Bytes header = total == 1 ? Bytes{} : ConcatHeader(request.reference, total, n + 1);
        SubmitPart part;
        part.tpdu =
            WriteSubmit(request, destination, text.substr(starts[n], starts[n + 1] - starts[n]),
                        alphabet, header);
        part.hex = "00" + ToHex(part.tpdu);
        encoded.parts.push_back(std::move(part));
    }
    return encoded;
}

} // namespace Mox_Sms
