// Test interface of the LED driver.
#pragma once

#include <string>

namespace platform::test {

// Whether LED `led` is on now, as the shell's indicator shows it.
bool LedLit(int led);

// The folder in which a VANTOR_LED name is looked up, /sys/class/leds
// unless a test points it at a folder of its own; empty restores it.
void SetLedClassFolder(const std::string& folder);

} // namespace platform::test
