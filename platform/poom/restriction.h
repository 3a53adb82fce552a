// The restriction text that Find understands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `[MobileTelephoneNumber] = "<number>"`, with any spaces around the parts
// and the property name in any letter case, gives the number. The number
// ends at the next double quote, after which only spaces may follow, so a
// value can never carry a second condition. Anything else gives nothing.
std::optional<std::u16string> MobileNumberOf(std::u16string_view restriction);

} // namespace platform
