// The shell's bubbles as desktop notifications (org.freedesktop.Notifications):
// one notification a bubble, replaced in place when the bubble changes and
// closed when it goes. An action the user picks there reaches the bubble's
// sink as the WM_COMMAND its button sends. No server, or one that leaves,
// changes nothing but this mirror.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace platform::desktop {

struct BubbleButton {
    WORD command;
    std::u16string label;
};

// From any thread: the bubble as the shell now shows it.
void MirrorBubble(const SHNOTIFICATIONDATA& data, const std::u16string& text,
                  const std::vector<BubbleButton>& buttons);
void UnmirrorBubble(const CLSID& clsid, DWORD id);

} // namespace platform::desktop
