// The GSM 7-bit default alphabet with its extension table, septet packing
// and the UTF-16 helpers of the codec.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Mox_SmsTypes.h"

namespace Mox_Sms {

inline constexpr std::uint8_t kEscape = 0x1B;

// Septets for one character: one, or the escape and one; empty when the
// character is in neither table.
std::u16string_view SeptetsOf(char16_t ch);
bool IsGsm7(std::u16string_view text);
// The septets of a text whose every character is in the alphabet.
Bytes ToSeptets(std::u16string_view text);
// Septets to text. An escape before a code the extension table lacks shows
// the default table's character; a doubled or final escape shows a space.
std::u16string FromSeptets(const Bytes& septets);

// Packs septets least significant bit first, after `fillBits` zero bits.
Bytes PackSeptets(const Bytes& septets, int fillBits = 0);
// Unpacks `count` septets that start `fillBits` bits into `octets`; null when
// the octets end before the last of them.
std::optional<Bytes> UnpackSeptets(const std::uint8_t* octets, std::size_t size, std::size_t count,
                                   int fillBits = 0);

// Big-endian UTF-16 units to text and back.
std::u16string FromUcs2(const std::uint8_t* octets, std::size_t size);
Bytes ToUcs2(std::u16string_view text);
// Each lone half of a surrogate pair becomes U+FFFD.
std::u16string WellFormed(std::u16string text);

} // namespace Mox_Sms
