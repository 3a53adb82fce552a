// The Pocket PC shell's calls: full-screen windows and the tap-and-hold gesture.
#pragma once

#include "platform/types.h"

#define SHFS_SHOWTASKBAR 0x0001
#define SHFS_HIDETASKBAR 0x0002
#define SHFS_SHOWSIPBUTTON 0x0004
#define SHFS_HIDESIPBUTTON 0x0008
#define SHFS_SHOWSTARTICON 0x0010
#define SHFS_HIDESTARTICON 0x0020

// A window that hides the taskbar keeps it hidden while it is the active window.
BOOL SHFullScreen(HWND hwnd, DWORD state);

#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define SHRG_LONGDELAY 0x00000008
#define SHRG_NOANIMATION 0x00000010
#define GN_CONTEXTMENU 1000

struct SHRGINFO {
    DWORD cbSize;
    HWND hwndClient;
    POINT ptDown;
    DWORD dwFlags;
};
typedef SHRGINFO* PSHRGINFO;

// Called on WM_LBUTTONDOWN: waits until the stylus lifts (0) or is held
// still for about half a second (GN_CONTEXTMENU).
DWORD SHRecognizeGesture(SHRGINFO* info);
