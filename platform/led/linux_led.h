// A Linux LED under /sys/class/leds (or the folder VANTOR_LED names),
// switched through its brightness file.
#pragma once

#include <string>

namespace platform::led {

// Sets the LED that VANTOR_LED names to 0 or its max_brightness. Does
// nothing when VANTOR_LED is unset; a LED that cannot be used is reported
// once on standard error with VANTOR_DEBUG.
void SwitchLinuxLed(bool on);

// The folder that VANTOR_LED names are looked up in; empty: /sys/class/leds.
void SetClassFolder(const std::string& folder);

} // namespace platform::led
