// The pop-up menu on the screen: at most one at a time, drawn above the
// windows, picked with the stylus (or the arrow and return keys), dismissed
// by a tap outside it or the escape key.
#pragma once

#include <vector>

#include "host/host.h"
#include "user/menu_model.h"

namespace platform::shell {

// Shows the items with the menu's corner at (x, y) as TPM_* `flags` place
// it, kept inside the screen. False when a menu already shows or there is
// nothing to show.
bool OpenMenu(const std::vector<user::MenuItem>& items, int x, int y, UINT flags, DWORD thread);
// True once the menu is closed; `choice` is the picked item's id or 0.
bool MenuClosed(UINT_PTR* choice);
void CloseMenu();

bool MenuTakeStylus(const host::InputEvent& event);
bool MenuTakeKey(const host::InputEvent& event);

} // namespace platform::shell
