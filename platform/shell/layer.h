// The shell's layer above the windows (the taskbar, notification bubbles,
// pop-up menus, message boxes, the LED indicator) and the home screen below
// them. It fills in the window manager's view table (user/view.h).
#pragma once

#include "host/host.h"

namespace platform::shell {

// Installs the home screen; once, when the window manager starts.
void Start();

// The layer's look at input before the windows get it; true when it took it.
bool TakeStylus(const host::InputEvent& event);
bool TakeKey(const host::InputEvent& event);

} // namespace platform::shell
