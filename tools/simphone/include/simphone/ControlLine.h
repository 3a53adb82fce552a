// The control channel of the simulated phone, one line a command, as the
// standalone program reads them from standard input:
//   ring <number> [rings [seconds]]   hangup   signal <rssi>
//   battery <status> <level>                  operator <name>
//   cell <lac> <ci>          silent on|off     slow <ms>   s1 on|off   callstate on|off
//   garbage   longline   drop   model <text>   imei <digits>   log   help
#pragma once

#include <string>

#include "simphone/Phone.h"

namespace simphone {

// Runs one control line on `phone`. Returns "ok", the text asked for (log,
// help), or a line starting with "error: " that says what is wrong.
std::string RunControlLine(Phone& phone, const std::string& line);

extern const char* const kControlHelp;

} // namespace simphone
