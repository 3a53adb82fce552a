// Test interface of the window manager: what tests may steer beyond the
// handheld API.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::test {

// A message box that is showing, oldest first.
struct MessageBoxInfo {
    int id; // unique for the life of the process
    std::u16string caption;
    std::u16string text;
    UINT type;    // as passed to MessageBoxW
    DWORD thread; // the thread blocked in it (GetCurrentThreadId)
};

std::vector<MessageBoxInfo> MessageBoxes();
// Dismisses box `id` as if OK had been tapped; false when no such box shows.
bool DismissMessageBox(int id);
// Waits until at least one message box shows; false after `timeoutMs`
// platform milliseconds without one.
bool WaitForMessageBox(DWORD timeoutMs);

} // namespace platform::test
