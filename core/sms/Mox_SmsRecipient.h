// The number a message goes to, as the user typed it.
#pragma once

#include <string>
#include <string_view>

namespace Mox_Sms {

// Without the blanks, dots, dashes and brackets people write between digits.
std::u16string Recipient(std::u16string_view typed);
// Whether the encoder takes it as a destination: digits, '*' and '#', with
// a leading '+', at most 20 digits. Nothing else can reach the phone.
bool IsRecipient(std::u16string_view number);

} // namespace Mox_Sms
