// The demo's caller: a simulated phone rings ten seconds after its first link with a caller from
// the demo's address book, who gives up after five rings unless answered, and hangs up a while
// after an answer; then calls again later.
#pragma once

#include <simphone/Phone.h>

namespace demo {

// The number that calls, as the demo's address book has it.
constexpr const char* kDemoCaller = "+393471234567";

// Starts the caller for `phone`, on a thread of its own.
void StartDemoCaller(simphone::Phone& phone);

} // namespace demo
