#include "scene.h"

#include "platform/gdi.h"

namespace scene {
namespace {

constexpr COLORREF kStrip = RGB(24, 32, 48);
constexpr COLORREF kWall = RGB(70, 90, 120);
constexpr COLORREF kArea = RGB(240, 240, 228);
constexpr COLORREF kMark = RGB(0, 0, 255);

void Fill(HDC dc, RECT rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void Text(HDC dc, RECT rect, LPCWSTR text, COLORREF colour) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CALLBACK WallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        Fill(dc, RECT{0, 0, 240, 320}, kWall);
        Fill(dc, RECT{0, 0, 240, 23}, kStrip);
        Text(dc, RECT{0, 0, 240, 23}, u"Vantor", RGB(255, 255, 255));
        Text(dc, RECT{0, 263, 240, 320}, u"Tieni premuto per il menu", RGB(255, 255, 255));
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            SHFullScreen(hwnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == kShowMessage) {
            MessageBoxW(hwnd, u"Il menu funziona.", u"Vantor", MB_OK | MB_ICONASTERISK);
            ++Current().boxesClosed;
        } else if (LOWORD(wParam) == kClose) {
            PostQuitMessage(0);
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
        for (POINT mark : scene.marks)
            Fill(dc, RECT{mark.x - 4, mark.y - 4, mark.x + 4, mark.y + 4}, kMark);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_LBUTTONUP:
        ++scene.releases;
        return 0;
    case WM_LBUTTONDOWN: {
        POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        SHRGINFO info{20, hwnd, at, SHRG_RETURNCMD | SHRG_NOANIMATION};
        if (SHRecognizeGesture(&info) == GN_CONTEXTMENU) {
            ++scene.holds;
            TrackPopupMenuEx(scene.menu, 0, 10, 10, scene.wall, nullptr);
        } else {
            scene.marks.push_back(at);
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
        }
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Register(LPCWSTR name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

} // namespace

Scene& Current() {
    static Scene scene;
    return scene;
}

void Create() {
    Register(u"SceneWall", WallProc);
    Register(u"SceneArea", AreaProc);
    Scene& scene = Current();
    scene.marks.clear();
    scene.holds = 0;
    scene.releases = 0;
    scene.menu = CreatePopupMenu();
    AppendMenuW(scene.menu, MF_STRING, kShowMessage, u"Messaggio");
    AppendMenuW(scene.menu, MF_STRING | MF_CHECKED, 0, u"Scelta segnata");
    AppendMenuW(scene.menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(scene.menu, MF_STRING, kClose, u"Chiudi");
    scene.wall = CreateWindowExW(0, u"SceneWall", u"Scene", WS_SYSMENU, 0, 0, 240, 320, nullptr,
                                 nullptr, nullptr, nullptr);
    scene.area = CreateWindowExW(0, u"SceneArea", u"Area", WS_CHILD | WS_VISIBLE, 0, 23, 240, 240,
                                 scene.wall, nullptr, nullptr, nullptr);
    ShowWindow(scene.wall, SW_SHOW);
    UpdateWindow(scene.wall);
}

void Destroy() {
    Scene& scene = Current();
    DestroyWindow(scene.wall);
    DestroyMenu(scene.menu);
    scene.wall = scene.area = nullptr;
    scene.menu = nullptr;
    scene.marks.clear();
}

} // namespace scene
