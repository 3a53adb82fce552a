// Test interface of the shell: what tests may read beyond the handheld API
// about the taskbar, its tray icons, the notification bubbles and the LED
// indicator.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::test {

// The taskbar's place on the screen, and whether it shows now (it is
// hidden while a full-screen window is in front).
RECT TaskbarRect();
bool TaskbarShowing();
// The title the taskbar shows.
std::u16string TaskbarTitle();

// The tray icons that show, left to right.
struct TrayIconInfo {
    HWND hwnd;
    UINT id;
    UINT callbackMessage; // 0 without NIF_MESSAGE
    std::u16string tip;
    RECT rect;  // on the screen
    HICON icon; // the handle the program last gave (NIF_ICON); the tray draws its own copy
};
std::vector<TrayIconInfo> TrayIcons();

struct BubbleButtonInfo {
    UINT command; // the N of 'cmd:N'
    std::u16string label;
    RECT rect; // on the screen
};
// The notification bubbles, oldest first.
struct BubbleInfo {
    CLSID clsid;
    DWORD id;
    HWND sink;
    bool showing; // false: only its icon is in the taskbar
    std::u16string title;
    std::u16string text; // what the body shows, one line of the HTML a line, '\n' between
    std::vector<BubbleButtonInfo> buttons;
    RECT rect;     // on the screen, while it shows
    RECT trayIcon; // its icon in the taskbar; empty without an icon
};
std::vector<BubbleInfo> Bubbles();

// Whether indicator LED `led` is lit.
bool LedIndicatorOn(int led);

} // namespace platform::test
