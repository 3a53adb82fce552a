// What a text message is made of, as the codec reads and writes it. Texts are
// UTF-16, as the user interface shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Mox_Sms {

using Bytes = std::vector<std::uint8_t>;

enum class Error {
    None,
    BadHex,      // the text is not an even number of hexadecimal digits
    Truncated,   // the bytes end inside a field
    BadLength,   // a length field beyond its limits, or bytes left over after the message
    Unsupported, // a status report, a command, or compressed text
    BadNumber,   // a destination that is not digits, '*', '#' and a leading '+'
    TooLong,     // a text that needs more than 255 parts
};

// Type of number of an address: bits 6..4 of its type octet.
enum class NumberType : std::uint8_t {
    Unknown = 0,
    International = 1,
    National = 2,
    Network = 3,
    Subscriber = 4,
    Alphanumeric = 5,
    Abbreviated = 6,
    Reserved = 7,
};

enum class Alphabet { Gsm7, Data8, Ucs2 };

struct Address {
    NumberType type = NumberType::Unknown;
    std::uint8_t plan = 1; // numbering plan: bits 3..0 of the type octet
    // Digits with '*', '#', 'a', 'b', 'c'; a '+' in front for an international
    // number; the name itself for an alphanumeric sender.
    std::u16string text;

    bool operator==(const Address&) const = default;
};

// The service centre's time stamp: the sender's local time and its offset
// from UTC in quarters of an hour.
struct Timestamp {
    bool valid = false; // false when a digit is not decimal or a field is out of range
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int zoneQuarters = 0;

    // Seconds since 1970-01-01 00:00 UTC; 0 for a stamp that is not valid.
    long long UtcSeconds() const;
    bool operator==(const Timestamp&) const = default;
};

// One part of a concatenated message.
struct Part {
    std::uint16_t reference = 0;
    std::uint8_t total = 0;
    std::uint8_t sequence = 0;  // 1 .. total
    bool wideReference = false; // the 16-bit reference element

    bool operator==(const Part&) const = default;
};

enum class Kind { Deliver, Submit };

struct Message {
    Kind kind = Kind::Deliver;
    Address serviceCentre;             // empty when the phone gave none
    Address address;                   // the sender of a Deliver, the recipient of a Submit
    Timestamp sent;                    // a Deliver's service-centre time stamp
    std::uint8_t messageReference = 0; // a Submit's
    std::uint8_t protocol = 0;
    std::uint8_t coding = 0; // the data-coding-scheme octet as it came
    Alphabet alphabet = Alphabet::Gsm7;
    int messageClass = -1; // 0..3, -1 when the coding gives none
    bool replyPath = false;
    bool statusReport = false; // a Deliver's status report indication, a Submit's request
    std::optional<Part> part;
    // The text. 8-bit data shows each octet as the character of the same
    // number. A part of a concatenated message keeps what it carries as is,
    // a lone half of a surrogate pair included: the parts are joined first.
    std::u16string text;
    Bytes data; // the user data after its header: septets unpacked for 7-bit text
};

struct Decoded {
    Error error = Error::None;
    Message message;
};

} // namespace Mox_Sms
