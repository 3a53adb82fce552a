// What the phone's refusals of a text message mean, in the user's words.
#pragma once

#include <string>

namespace nokia {

// The reason for "+CMS ERROR: <code>", translated, with the code behind it
// for whoever has to look further: "Rete fuori servizio (38)".
std::u16string SmsFailureText(int code);

} // namespace nokia
