// What the combo box and its drop-down list tell each other. Both live on
// the combo box's thread.
#pragma once

#include <string>
#include <vector>

#include "platform/controls.h"

namespace platform::controls {

constexpr int kComboRowHeight = 20;

// Handed to the drop-down list's window at creation (lpCreateParams).
struct ComboListSetup {
    HWND combo = nullptr;
    std::vector<std::u16string> items;
    int selection = -1;
    HFONT font = nullptr;
};

// The user picked `index` in the open list of `combo`, which closes it.
void ComboPicked(HWND combo, int index);
// The list of `combo` closes without a pick.
void ComboDismissed(HWND combo);

} // namespace platform::controls
