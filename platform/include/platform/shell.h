// The Pocket PC shell's calls: the tray icons of the taskbar, notification
// bubbles, full-screen windows and the tap-and-hold gesture.
#pragma once

#include "platform/types.h"

// ---------------------------------------------------------------- tray icons
#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

struct NOTIFYICONDATAW {
    DWORD cbSize; // accepted as given
    HWND hWnd;
    UINT uID;
    UINT uFlags; // NIF_*: which of the next three fields count
    UINT uCallbackMessage;
    HICON hIcon; // copied: the caller may destroy its icon afterwards
    WCHAR szTip[64];
};
typedef NOTIFYICONDATAW NOTIFYICONDATA;
typedef NOTIFYICONDATAW* PNOTIFYICONDATAW;
typedef NOTIFYICONDATAW* PNOTIFYICONDATA;

// An icon is named by its window and identifier. NIM_ADD fails for a name
// already in the tray, NIM_MODIFY and NIM_DELETE for one that is not. A
// tap on the icon sends uCallbackMessage to the window, wParam the
// identifier, lParam WM_LBUTTONDOWN (and WM_LBUTTONUP when the stylus lifts).
// Icons of a window that no longer exists leave the tray.
BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAW data);

// ---------------------------------------------------------------- notification bubbles
enum SHNP { SHNP_INFORM = 0x1B1, SHNP_ICONIC = 0x1B2 };

#define SHNF_STRAIGHTTOTRAY 0x00000001
#define SHNF_CRITICAL 0x00000002
#define SHNF_FORCEMESSAGE 0x00000008
#define SHNF_DISPLAYON 0x00000010
#define SHNF_SILENT 0x00000020

#define SHNUM_PRIORITY 0x0001
#define SHNUM_DURATION 0x0002
#define SHNUM_ICON 0x0004
#define SHNUM_HTML 0x0008
#define SHNUM_TITLE 0x0010

#define SHNN_FIRST (0U - 1000U)
#define SHNN_LINKSEL (SHNN_FIRST - 0)
#define SHNN_DISMISS (SHNN_FIRST - 1)
#define SHNN_SHOW (SHNN_FIRST - 2)

struct SHNOTIFICATIONDATA {
    DWORD cbStruct; // accepted as given
    DWORD dwID;
    SHNP npPriority;  // SHNP_INFORM: the bubble shows; SHNP_ICONIC: only its icon
    DWORD csDuration; // kept; a bubble stays until it is removed
    HICON hicon;      // copied; shown in the taskbar, a tap there shows or hides the bubble
    DWORD grfFlags;   // SHNF_STRAIGHTTOTRAY: starts as its icon only
    CLSID clsid;
    HWND hwndSink; // gets WM_COMMAND N for a button named 'cmd:N'
    LPCWSTR pszHTML;
    LPCWSTR pszTitle;
    LPARAM lParam;
    const struct SHDESKTOPNOTE* pDesktop; // null: the desktop is told the bubble's own texts
};
typedef SHNOTIFICATIONDATA* PSHNOTIFICATIONDATA;

// On a Linux desktop with a notification server, every bubble is also shown
// as a desktop notification. Without a record of these, its summary is the
// bubble's title, its body the bubble's text and its actions the bubble's
// buttons; with one, the record says what the desktop shows. An action
// that the user picks on the desktop sends WM_COMMAND `command` to the
// sink, on the sink's thread, as a tap on the button would.
#define SHDU_LOW 0
#define SHDU_NORMAL 1
#define SHDU_CRITICAL 2

struct SHDESKTOPACTION {
    const char* key; // the action's name on the desktop ("answer")
    WORD command;    // its label is the bubble's button of this command
};

// The action key of an answer typed in the notification itself. Where the
// server offers inline replies ("inline-reply" among its capabilities), the
// action shows a text field, and what the user sends there reaches the sink
// as WM_COPYDATA on the sink's thread: dwData the action's command, lpData
// the text in UTF-16 (cbData bytes, no terminator). Elsewhere the action is
// a button like any other and sends WM_COMMAND `command`.
#define SHDESKTOP_INLINE_REPLY "inline-reply"

struct SHDESKTOPNOTE {
    LPCWSTR pszSummary;
    LPCWSTR pszBody; // plain text: shown as written, never as markup
    const char* category;
    BYTE urgency;  // SHDU_*
    BOOL ownSound; // the program plays its own sound: the desktop stays silent
    const SHDESKTOPACTION* actions;
    UINT actionCount;
    WORD defaultCommand; // sent when the notification itself is clicked; 0: none
};

// A bubble is named by its class id and identifier. Its HTML is read as a
// small subset: text, <br>, <h1>, <b>, the character references &amp; &lt;
// &gt; &quot; &#39; &nbsp; and numeric ones, and buttons written as
// <input type=button name='cmd:N' value='label'> (N from 0 to 65535). Other
// markup is dropped, its text shown. The texts and the icon are copied.
// ERROR_SUCCESS, or ERROR_INVALID_PARAMETER (no data), ERROR_ALREADY_EXISTS
// (Add of a name already up), ERROR_NOT_FOUND (Update or Remove of a name
// that is not).
LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data);
// Takes from `data` the fields that `mask` (SHNUM_*) names, and pDesktop
// with SHNUM_HTML; the bubble is found by data->clsid and data->dwID. A
// desktop notification that is up is replaced, never stacked.
LRESULT SHNotificationUpdate(DWORD mask, SHNOTIFICATIONDATA* data);
LRESULT SHNotificationRemove(const CLSID* clsid, DWORD id);

// ---------------------------------------------------------------- full screen
#define SHFS_SHOWTASKBAR 0x0001
#define SHFS_HIDETASKBAR 0x0002
#define SHFS_SHOWSIPBUTTON 0x0004
#define SHFS_HIDESIPBUTTON 0x0008
#define SHFS_SHOWSTARTICON 0x0010
#define SHFS_HIDESTARTICON 0x0020

// A window that hides the taskbar keeps it hidden while it is the active
// window; bubbles, menus and message boxes still show above it.
BOOL SHFullScreen(HWND hwnd, DWORD state);

// ---------------------------------------------------------------- gestures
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

// ---------------------------------------------------------------- special folders
#define CSIDL_APPDATA 0x001a

// The path of one of the user's folders into `path` (MAX_PATH characters).
// CSIDL_APPDATA: the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
// With `create`, a missing folder is made. FALSE for another kind, a path
// too long, or a folder that is missing and could not be made.
BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create);
