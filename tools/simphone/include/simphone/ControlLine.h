// The control channel of the simulated phone, one line a command, as the
// standalone program reads them from standard input:
//   ring <number> [rings [seconds]] [noplus]   hangup   hangup-remote   pickup
//   signal <rssi>   battery <status> <level>   operator <name>   opname late|always
//   cell <lac> <ci>          silent on|off     slow <ms>   s1 on|off   callstate on|off
//   clcc on|off   nocarrier on|off   answer-delay <ms>
//   dial answer|busy|noanswer|nodialtone|error [ms]   dial-reply early|late
//   garbage   longline   drop   model <text>   imei <digits>   log   help
// and the text messages' lines of SmsControl.h.
#pragma once

#include <string>

#include "simphone/Phone.h"

namespace simphone {

// Runs one control line on `phone`. Returns "ok", the text asked for (log,
// help), or a line starting with "error: " that says what is wrong.
std::string RunControlLine(Phone& phone, const std::string& line);

extern const char* const kControlHelp;

} // namespace simphone
