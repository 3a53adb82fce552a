// The shell's tray icon in the desktop's panel: a StatusNotifierItem with a
// com.canonical.dbusmenu menu, registered with org.kde.StatusNotifierWatcher
// when one runs. Its picture and tooltip are the icon's; its menu is the
// pop-up menu the icon's owner opens on a tap, taken as the owner builds it
// (the owner is sent its tray callback with the menu call captured, so the
// greying and the check marks are the owner's own) and never shown in the
// shell. A menu item picked in the panel reaches the owner as the
// WM_COMMAND a tap on it sends; activating the item brings the program's
// window forward. While a watcher holds the item, closing the program's
// window only hides it. The first tray icon of the process is mirrored.
#pragma once

#include "platform/shell.h"

namespace platform::desktop {

// From any thread, after the shell took the change.
void MirrorTrayIcon(const NOTIFYICONDATAW& data);
void UnmirrorTrayIcon(HWND hwnd, UINT id);
// The owner's menu may have changed (a call rings in or ends): the panel
// is told if it did.
void RefreshTrayMenu();

} // namespace platform::desktop
