// The control lines of the simulated phone's text messages:
//   sms <number> "text"          sms-ucs2 <number> "text"     sms-from <name> "text"
//   sms-parts <number> <parts> "text" [reverse] [missing <k>]
//   sms-fail <code>|off          sms-list                     sms-sent
#pragma once

#include <optional>
#include <string>

#include "simphone/Phone.h"

namespace simphone {

// The answer to a line that is one of these ("ok", a listing, "error: ..."),
// nothing for any other line.
std::optional<std::string> RunSmsControlLine(Phone& phone, const std::string& line);

extern const char* const kSmsControlHelp;

} // namespace simphone
