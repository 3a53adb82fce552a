/*
 * Builds a set of windows, menus and icons around one shared Scene and records what input does to
 * it. Create must run first: it fills the Scene that the window procedures, Command and Ring then
 * read through Current, and Destroy empties it again. Taps in the area become marks or open a
 * menu, whose choice goes as WM_COMMAND to the wall. The hidden tray window receives the tray
 * icon's taps, its menu's choices and the bubble's buttons. Both windows pass menu choices to
 * Command.
 */
#include "scene.h"

#include <string>

#include "platform/gdi.h"
#include "platform/kernel.h"

namespace scene {

// Together with kCallId this identifies the call notification, so adding, updating and removing it
// must use the same pair. The extern declaration in scene.h is what makes this constant visible to
// other files.
const CLSID kCallClass{
    0x85EE47B2, 0x57D7, 0xEEFE, {0x8E, 0x7A, 0x36, 0x48, 0x04, 0x43, 0xD0, 0x62}};

namespace {

constexpr COLORREF kStrip = RGB(24, 32, 48);
constexpr COLORREF kWall = RGB(70, 90, 120);
constexpr COLORREF kArea = RGB(240, 240, 228);
constexpr COLORREF kMark = RGB(0, 0, 255);

// FillRect leaves out the right and bottom edges: {0, 0, 240, 23} paints rows 0 to 22, and the
// child area starts at row 23.
void Fill(HDC dc, RECT rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The transparent mode keeps the fill under the letters, and DT_VCENTER works only together with
// DT_SINGLELINE.
void Text(HDC dc, RECT rect, LPCWSTR text, COLORREF colour) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Serves both menus. An id without a case, such as the 0 of the checked entry, does nothing.
void Command(UINT command) {
    Scene& scene = Current();
    switch (command) {
    case kShowMessage:
        // The call returns only once the box is closed, so the counter after it counts closed
        // boxes, not opened ones.
        MessageBoxW(scene.wall, u"Il menu funziona.", u"Vantor", MB_OK | MB_ICONASTERISK);
        ++scene.boxesClosed;
        break;
    case kCall:
        Ring(u"+39 0123 456789", u"Mario Rossi");
        break;
    case kMinimise:
        // The window is only hidden, not destroyed. The tray icon belongs to another window and
        // stays, so its menu can bring this one back.
        ShowWindow(scene.wall, SW_HIDE);
        break;
    case kShowWall:
        ShowWindow(scene.wall, SW_SHOW);
        SetForegroundWindow(scene.wall);
        break;
    case kClose:
        // Ends the thread's message loop but destroys nothing; that is left to Destroy.
        PostQuitMessage(0);
        break;
    }
}

LRESULT CALLBACK WallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        Fill(dc, RECT{0, 0, 240, 320}, kWall);
        Fill(dc, RECT{0, 0, 240, 23}, kStrip);
        Text(dc, RECT{0, 0, 240, 23}, u"Vantor", RGB(255, 255, 255));
        // Starts where the child area ends: 23 + 240 = 263.
        Text(dc, RECT{0, 263, 240, 320}, u"Tieni premuto per il menu", RGB(255, 255, 255));
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ACTIVATE:
        // The low word holds the activation state. The taskbar and the input button are hidden
        // again on every activation, since the shell may have shown them while another window was
        // active.
        if (LOWORD(wParam) != WA_INACTIVE)
            SHFullScreen(hwnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
        break;
    case WM_COMMAND:
        Command(LOWORD(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The hidden window: the tray icon's taps and the call bubble's buttons.
LRESULT CALLBACK TrayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Scene& scene = Current();
    // wParam carries the icon's id and lParam the mouse message. Acting on the press alone counts
    // each tap once.
    if (message == kTrayMessage && wParam == kTrayId && lParam == WM_LBUTTONDOWN) {
        ++scene.trayTaps;
        TrackPopupMenuEx(scene.trayMenu, 0, 240, 26, hwnd, nullptr);
        return 0;
    }
    if (message == WM_COMMAND) {
        UINT command = LOWORD(wParam);
        // The bubble's ids (10 to 12) don't overlap the menus' (100 to 104), so one WM_COMMAND
        // handler can tell them apart. Each of the three buttons also takes the bubble down.
        if (command == kHide || command == kAnswer || command == kReject) {
            scene.bubbleCommands.push_back(command);
            SHNotificationRemove(&kCallClass, kCallId);
        } else {
            Command(command);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK AreaProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Scene& scene = Current();
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        Fill(dc, RECT{0, 0, 240, 240}, kArea);
        Text(dc, RECT{0, 0, 240, 30}, u"Tocca qui", RGB(60, 60, 60));
        // Marks are redrawn from the list on every paint, so they survive being covered. Each is 8
        // pixels wide, from 4 left of the point to 3 right of it.
        for (POINT mark : scene.marks)
            Fill(dc, RECT{mark.x - 4, mark.y - 4, mark.x + 4, mark.y + 4}, kMark);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_LBUTTONUP:
        ++scene.releases;
        return 0;
    case WM_LBUTTONDOWN: {
        // The cast to SHORT keeps the sign: a coordinate of -1 would otherwise read as 65535.
        POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        SHRGINFO info{20, hwnd, at, SHRG_RETURNCMD | SHRG_NOANIMATION};
        // SHRG_RETURNCMD makes the call report a hold as its result, so the tap is recorded only
        // once it is known not to be one.
        if (SHRecognizeGesture(&info) == GN_CONTEXTMENU) {
            ++scene.holds;
            // The owner is the wall, not this window, so the choice arrives in WallProc.
            TrackPopupMenuEx(scene.menu, 0, 10, 10, scene.wall, nullptr);
        } else {
            scene.marks.push_back(at);
            InvalidateRect(hwnd, nullptr, FALSE);
            // Paints the mark now instead of when the queue runs empty. No erase is needed, as
            // WM_PAINT fills the whole area.
            UpdateWindow(hwnd);
        }
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registering a name again fails and the result is ignored: the first registration stays in use,
// so Create can run more than once.
void Register(LPCWSTR name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

} // namespace

// Built on the first call and kept until the program ends, so there is one scene at a time. Access
// to it isn't locked.
Scene& Current() {
    static Scene scene;
    return scene;
}

void Create() {
    Register(u"SceneWall", WallProc);
    Register(u"SceneArea", AreaProc);
    Register(u"SceneTray", TrayProc);
    Scene& scene = Current();
    // Starts the records afresh, as the same object serves every scene. boxesClosed is not among
    // them and keeps counting.
    scene.marks.clear();
    scene.holds = 0;
    scene.releases = 0;
    scene.trayTaps = 0;
    scene.bubbleCommands.clear();
    scene.menu = CreatePopupMenu();
    AppendMenuW(scene.menu, MF_STRING, kShowMessage, u"Messaggio");
    AppendMenuW(scene.menu, MF_STRING | MF_CHECKED, 0, u"Scelta segnata");
    AppendMenuW(scene.menu, MF_STRING, kCall, u"Chiamata");
    AppendMenuW(scene.menu, MF_STRING, kMinimise, u"Riduci");
    AppendMenuW(scene.menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(scene.menu, MF_STRING, kClose, u"Chiudi");
    scene.trayMenu = CreatePopupMenu();
    AppendMenuW(scene.trayMenu, MF_STRING, kShowWall, u"Visualizza");
    AppendMenuW(scene.trayMenu, MF_STRING, kCall, u"Chiamata");
    AppendMenuW(scene.trayMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(scene.trayMenu, MF_STRING, kClose, u"Exit");
    // Created before the icon, which needs a window for its messages. It has no WS_VISIBLE and is
    // never shown.
    scene.tray = CreateWindowExW(0, u"SceneTray", u"Vantor", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    scene.trayIcon = MakeIcon(RGB(40, 170, 60));
    scene.callIcon = MakeIcon(RGB(230, 120, 20));
    NOTIFYICONDATAW icon{152,          scene.tray,     kTrayId, NIF_MESSAGE | NIF_ICON,
                         kTrayMessage, scene.trayIcon, {}};
    Shell_NotifyIcon(NIM_ADD, &icon);
    scene.wall = CreateWindowExW(0, u"SceneWall", u"Scene", WS_SYSMENU, 0, 0, 240, 320, nullptr,
                                 nullptr, nullptr, nullptr);
    scene.area = CreateWindowExW(0, u"SceneArea", u"Area", WS_CHILD | WS_VISIBLE, 0, 23, 240, 240,
                                 scene.wall, nullptr, nullptr, nullptr);
    // The area has WS_VISIBLE from the start but appears only now, with its parent.
    ShowWindow(scene.wall, SW_SHOW);
    UpdateWindow(scene.wall);
}

// The bubble and the tray icon go first, while the window they report to still exists. Destroying
// the wall takes its child area with it, but the pop-up menus belong to no window and need their
// own calls.
void Destroy() {
    Scene& scene = Current();
    SHNotificationRemove(&kCallClass, kCallId);
    NOTIFYICONDATAW icon{152, scene.tray, kTrayId, 0, 0, nullptr, {}};
    Shell_NotifyIcon(NIM_DELETE, &icon);
    DestroyWindow(scene.wall);
    DestroyWindow(scene.tray);
    DestroyMenu(scene.menu);
    DestroyMenu(scene.trayMenu);
    DestroyIcon(scene.trayIcon);
    DestroyIcon(scene.callIcon);
    scene.wall = scene.area = scene.tray = nullptr;
    scene.menu = scene.trayMenu = nullptr;
    scene.trayIcon = scene.callIcon = nullptr;
    scene.marks.clear();
}

void Ring(const char16_t* number, const char16_t* name) {
    Scene& scene = Current();
    std::u16string html = u"<html><body>Il telefono sta squillando!<br>Numero: <h1><b>";
    html += number;
    html += u"</b></h1><br>Nome: <h1><b>";
    html += name;
    // The numbers after cmd: must equal kHide, kAnswer and kReject, as they come back as the
    // WM_COMMAND ids that TrayProc compares.
    html += u"</b></h1><br><input type=button name='cmd:10' value='Nascondi'>"
            u"<input type=button name='cmd:11' value='Rispondi'>"
            u"<input type=button name='cmd:12' value='Rifiuta'></body></html>";
    SHNOTIFICATIONDATA data{};
    data.cbStruct = 56;
    data.dwID = kCallId;
    data.npPriority = SHNP_INFORM;
    data.hicon = scene.callIcon;
    data.clsid = kCallClass;
    data.hwndSink = scene.tray;
    // Points into the local string, which must outlive both calls below.
    data.pszHTML = html.c_str();
    data.pszTitle = u"Vantor";
    // Adding fails while the same notification is still up. The update then changes the text and
    // icon of that bubble, so a second call doesn't open another.
    if (SHNotificationAdd(&data) != ERROR_SUCCESS)
        SHNotificationUpdate(SHNUM_HTML | SHNUM_ICON, &data);
}

HICON MakeIcon(COLORREF colour) {
    uint32_t pixels[16 * 16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Doubled coordinates put the centre between pixels 7 and 8 without fractions. Pixel
            // (7, 1) gives 1 + 169 = 170, within 225, so it is inside; (7, 0) gives 226 and stays
            // transparent.
            int dx = 2 * x - 15, dy = 2 * y - 15;
            bool inside = dx * dx + dy * dy <= 15 * 15;
            bool mark = x >= 6 && x < 10 && y >= 4 && y < 12;
            COLORREF c = mark ? RGB(255, 255, 255) : colour;
            // A COLORREF keeps red in the low byte, but the 32-bit pixel wants it above green and
            // blue: RGB(230, 120, 20) becomes 0xE67814.
            uint32_t rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            pixels[y * 16 + x] = inside ? (0xFF000000u | rgb) : 0;
        }
    HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, pixels);
    ICONINFO info{TRUE, 0, 0, nullptr, bitmap};
    HICON icon = CreateIconIndirect(&info);
    // The icon has its own copy of the bitmap, so this one can go. The icon itself belongs to the
    // caller.
    DeleteObject(bitmap);
    return icon;
}

} // namespace scene
