// The taskbar across the top of the screen: the title of the window in
// front (or of the home screen), the clock, and at the right the icons of
// the notifications and of the tray. It shows on the home screen and above
// every window, and hides while a full-screen window is in front.
#pragma once

#include <vector>

#include "host/host.h"
#include "platform/test/shell.h"

namespace platform::shell {

constexpr RECT kTaskbarRect{0, 0, host::kScreenWidth, 26};

// Once, when the window manager starts.
void StartTaskbar();
// Draws the taskbar again (icons, title or the clock changed).
void RefreshTaskbar();
bool TaskbarShowingNow();
// F10: the newest tray icon's callback, as a tap on it sends. True when taken.
bool TaskbarTakeKey(const host::InputEvent& event);

// A press on the taskbar is the taskbar's until the stylus lifts; true when
// it took the event.
bool TaskbarTakeStylus(const host::InputEvent& event);

std::vector<test::TrayIconInfo> TaskbarTrayIcons();
RECT TaskbarNotificationIcon(const CLSID& clsid, DWORD id);
std::u16string TaskbarTitleNow();

} // namespace platform::shell
