// The LED's state for the shell: the indicator draws it when it starts and
// is told of every change through ShellSetLedIndicator.
#pragma once

namespace platform::led {

constexpr int kLedCount = 1;

bool Lit(int led);

} // namespace platform::led
