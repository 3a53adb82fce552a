// A small scene of the kind the system builds: a full-screen window with a
// top strip, and a child window in the middle that marks taps and opens a
// pop-up menu on tap-and-hold; the menu's "Messaggio" shows a message box,
// "Chiamata" rings in a call bubble with three buttons, "Riduci" hides the
// window to show the home screen and its taskbar. A hidden window owns a
// tray icon whose tap opens the tray menu ("Visualizza" brings the window
// back). The tests drive it with injected input; the user_scene program
// shows it on the sdl host for a person to try with the mouse.
#pragma once

#include <atomic>
#include <vector>

#include "platform/shell.h"
#include "platform/user.h"

namespace scene {

constexpr UINT kShowMessage = 100;
constexpr UINT kClose = 101;
constexpr UINT kCall = 102;
constexpr UINT kMinimise = 103;
constexpr UINT kShowWall = 104;

constexpr UINT kTrayId = 5000;
constexpr UINT kTrayMessage = 3025;
constexpr UINT kHide = 10; // the call bubble's buttons
constexpr UINT kAnswer = 11;
constexpr UINT kReject = 12;
constexpr DWORD kCallId = 10001;
extern const CLSID kCallClass;

struct Scene {
    HWND wall = nullptr;
    HWND area = nullptr;
    HMENU menu = nullptr;
    HWND tray = nullptr; // hidden: the tray icon's and the bubble's window
    HMENU trayMenu = nullptr;
    HICON trayIcon = nullptr;
    HICON callIcon = nullptr;
    int trayTaps = 0;
    std::vector<UINT> bubbleCommands; // WM_COMMAND the bubble sent
    std::vector<POINT> marks;         // taps in the area, client coordinates
    int holds = 0;
    int releases = 0; // WM_LBUTTONUP in the area
    std::atomic<int> boxesClosed{0};
};

Scene& Current();
// Creates and shows the scene on the calling thread.
void Create();
void Destroy();
// Rings in the call bubble (as the system's call notification does).
void Ring(const char16_t* number, const char16_t* name);

// A 16 x 16 icon: a disc of `colour` with a white mark, transparent around.
HICON MakeIcon(COLORREF colour);

} // namespace scene
