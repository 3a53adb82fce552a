// The text messages the simulated phone receives, written as the SMS-DELIVER
// PDUs a network hands a phone: the sender, the service centre's time stamp,
// the text in the default alphabet or in UCS-2, and the header of one part of
// a concatenated message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simphone {

struct SmsDeliver {
    std::string sender; // "+39...", digits, or a name (an alphanumeric sender)
    std::u16string text;
    bool ucs2 = false; // forced; otherwise UCS-2 only when the text needs it
    int64_t utcSeconds = 0;
    int zoneQuarters = 4;
    // One part of a concatenated message (8-bit reference): total > 1.
    int reference = 0;
    int total = 1;
    int sequence = 1;
};

// The PDU in hex as AT+CMGR shows it (the service centre first), and the
// length AT+CMGR gives: the octets after the service centre.
struct SmsPdu {
    std::string hex;
    int tpduLength = 0;
};

SmsPdu EncodeDeliver(const SmsDeliver& message);
// Whether every character of `text` is in the default alphabet or its extension.
bool FitsDefaultAlphabet(const std::u16string& text);
// Splits `text` into `parts` pieces of nearly equal length, never inside a
// surrogate pair.
std::vector<std::u16string> SplitText(const std::u16string& text, int parts);
std::u16string FromUtf8(const std::string& text);

} // namespace simphone
