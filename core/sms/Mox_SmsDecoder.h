// Reading text messages as the phone hands them over: the hexadecimal PDU of
// an AT+CMGR or AT+CMGL answer in PDU mode, which puts the service centre's
// address (a length octet, then the address) before the message itself.
#pragma once

#include <span>
#include <string_view>

#include "Mox_SmsTypes.h"

namespace Mox_Sms {

// Hex digits to bytes, white space at either end ignored; null for anything else.
std::optional<Bytes> FromHex(std::string_view hex);

// A message without the service centre in front: an SMS-DELIVER or an SMS-SUBMIT.
Decoded DecodeTpdu(std::span<const std::uint8_t> tpdu);
// The service centre's address, then the message.
Decoded DecodeWithServiceCentre(std::span<const std::uint8_t> pdu);
// The PDU line of an AT+CMGR or AT+CMGL answer.
Decoded DecodeHex(std::string_view hex);
// The same with the length the answer gives before it, which counts the
// message's octets without the service centre: a line that holds just that
// many is read as a message without it, as some phones send it.
Decoded DecodeHex(std::string_view hex, std::size_t tpduLength);

// A short English description for logs.
const char* ErrorText(Error error);

} // namespace Mox_Sms
