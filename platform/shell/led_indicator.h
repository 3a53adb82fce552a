// The notification LED as the shell draws it: a small lit dot at the left
// end of the taskbar, or in the desktop's top bar while a full-screen window
// hides the taskbar, shown above everything (full-screen windows, bubbles
// and message boxes included) while the LED is on. The LED service
// (NLedSetDevice) switches it; any thread may.
#pragma once

// Switches indicator LED `led` on or off; the shell has one, LED 0, and
// ignores any other number.
void ShellSetLedIndicator(int led, bool on);
namespace platform::shell {
// Moves the lit dot to where it belongs now that the taskbar shows or hides.
void PlaceLedIndicator();
} // namespace platform::shell

// Whether indicator LED `led` is on (false for one the shell does not have).
bool ShellLedIndicatorOn(int led);
