// Writing text messages to send: SMS-SUBMIT PDUs in the default alphabet when
// every character is in it or its extension table, in UCS-2 otherwise, split
// into concatenated parts when one part cannot hold the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Mox_SmsTypes.h"

namespace Mox_Sms {

inline constexpr std::size_t kMaxParts = 255;

std::string ToHex(const Bytes& bytes);

// What a typing user sees: characters typed, the parts they take and what
// the last part still has room for.
struct Count {
    Alphabet alphabet = Alphabet::Gsm7;
    std::size_t characters = 0; // a surrogate pair is one character
    std::size_t units = 0;      // septets, or UTF-16 units
    std::size_t parts = 1;
    std::size_t left = 0; // units the last part still holds
};

Count CountText(std::u16string_view text);

struct SubmitRequest {
    std::u16string destination; // digits, '*', '#' and a leading '+'
    std::u16string text;
    std::uint8_t reference = 0; // the concatenation reference, new for each message
    bool statusReport = false;
    std::optional<std::uint8_t> validity; // relative validity period, as its octet
};

struct SubmitPart {
    Bytes tpdu;
    // What AT+CMGS takes after its prompt: "00" (the phone's own service
    // centre) and the TPDU in hex. AT+CMGS=<n> counts the TPDU's octets only.
    std::string hex;
};

struct Encoded {
    Error error = Error::None;
    std::vector<SubmitPart> parts;
};

Encoded EncodeSubmit(const SubmitRequest& request);

// Where each part's text begins: index 0 first, every split between whole
// characters (an escape pair or a surrogate pair stays in one part).
std::vector<std::size_t> SplitPoints(std::u16string_view text, Alphabet alphabet);

} // namespace Mox_Sms
