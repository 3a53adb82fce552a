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
    UINT type;     // as passed to MessageBoxW
    DWORD thread;  // the thread blocked in it (GetCurrentThreadId)
    RECT rect;     // where it shows on the screen
    RECT okButton; // its OK button, on the screen
};

std::vector<MessageBoxInfo> MessageBoxes();
// Dismisses box `id` as if OK had been tapped; false when no such box shows.
bool DismissMessageBox(int id);
// Waits until at least one message box shows; false after `timeoutMs`
// platform milliseconds without one.
bool WaitForMessageBox(DWORD timeoutMs);

// The pop-up menu that shows (TrackPopupMenuEx), if any.
struct MenuInfo {
    RECT rect;                         // on the screen
    std::vector<RECT> items;           // each item's row, on the screen
    std::vector<std::u16string> texts; // each item's text (empty for separators)
    int highlighted;                   // the item under the stylus, or -1
};
bool ShowingMenu(MenuInfo* info);
// Waits until a menu shows; false after `timeoutMs` platform milliseconds.
bool WaitForMenu(DWORD timeoutMs);

// The first window of this program, child windows included, whose text is
// `title`; null when there is none.
HWND FindWindowTitled(const std::u16string& title);

// True while the active window keeps the taskbar hidden (SHFullScreen).
bool TaskbarHidden();

} // namespace platform::test
