#include "Mox_Toolkit.h"

#include "CNbDecodedImages.h"

#include <cstring>
#include <mutex>

#include <platform/shell.h>
#include <platform/wstr.h>

HWND Mox_Toolkit::TheWall = nullptr;
Mox_Toolkit* Mox_Toolkit::WndLast = nullptr;
Mox_Toolkit* Mox_Toolkit::eDesktop = nullptr;
Mox_Toolkit* Mox_Toolkit::eDesktop_Menu = nullptr;
Mox_Toolkit* Mox_Toolkit::eMenu = nullptr;
Mox_Toolkit* Mox_Toolkit::eTheme = nullptr;
MoxS_Theme* Mox_Toolkit::eThemeInfo = nullptr;
WCHAR Mox_Toolkit::eThemePath[Mox_Toolkit::kPathLength] = {};
Mox_Base* Mox_Toolkit::eKey = nullptr;
CNbImage Mox_Toolkit::ImageLoader;

namespace {

constexpr DWORD kFullScreenFlags = SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON;
constexpr DWORD kGestureFlags = SHRG_RETURNCMD | SHRG_NOANIMATION;
constexpr UINT kSendToBottom = SWP_NOSIZE | SWP_NOMOVE | SWP_HIDEWINDOW;

std::mutex& ThemePathLock() {
    static std::mutex lock;
    return lock;
}

long LowX(LPARAM lParam) {
    return long(LOWORD(DWORD(lParam)));
}

long HighY(LPARAM lParam) {
    return long(HIWORD(DWORD(lParam)));
}

} // namespace

Mox_Toolkit::Mox_Toolkit(Mox_Base* parent)
    : Mox_Base(parent), m_pfnWndProc(nullptr), m_szBkPath{}, m_hWnd(nullptr), m_hMenu(nullptr),
      m_hBackDC(nullptr), m_hBackBitmap(nullptr), m_szTitle{}, m_rcPlace{} {
    StoreTitle(GetName());
}

Mox_Toolkit::~Mox_Toolkit() = default;

void Mox_Toolkit::SetThemePath(const WCHAR* path) {
    std::lock_guard<std::mutex> guard(ThemePathLock());
    std::memset(eThemePath, 0, sizeof eThemePath);
    if (path)
        wcsncpy(eThemePath, path, kPathLength - 1);
}

void Mox_Toolkit::CopyThemePath(WCHAR (&out)[kPathLength]) {
    std::lock_guard<std::mutex> guard(ThemePathLock());
    std::memcpy(out, eThemePath, sizeof out);
}

void Mox_Toolkit::Event(long code, void* data, Mox_Base* sender) {
    if (code == MOX_EVENT_THEME_CHANGED) {
        ThemeSwitch(nullptr);
        return;
    }
    Mox_Base::Event(code, data, sender);
}

long Mox_Toolkit::Setup(long code, void* data) {
    switch (code) {
    case MOX_TK_SETUP_WINDOW:
        if (!TheWall)
            TheWall = m_hWnd = static_cast<HWND>(data);
        else if (!m_hWnd)
            m_hWnd = static_cast<HWND>(data);
        return 1;
    case MOX_TK_SETUP_WNDPROC:
        return reinterpret_cast<long>(m_pfnWndProc);
    case MOX_TK_SETUP_GET_WINDOW:
        return reinterpret_cast<long>(m_hWnd);
    default:
        return Mox_Base::Setup(code, data);
    }
}

long Mox_Toolkit::Init(long code, void* data) {
    return Mox_Base::Init(code, data);
}

long Mox_Toolkit::cmd(long code, void* data) {
    switch (code) {
    case 0:
    case 1:
        return 0;
    case MOX_TK_DESTROY:
        PostMessageW(m_hWnd, WM_DESTROY, 0, 0);
        return 0;
    case MOX_TK_PAINT_INTO: {
        HDC dc = static_cast<HDC>(data);
        RECT rect{0, 0, kBackWidth, kBackHeight};
        if (m_hWnd)
            GetClientRect(m_hWnd, &rect);
        WndPaint(dc, rect);
        return 1;
    }
    case MOX_TK_SHOW:
        WndLast = this;
        if (m_hWnd) {
            ShowWindow(m_hWnd, SW_SHOW);
            Repaint();
        }
        return 0;
    case MOX_TK_HIDE:
        HideWindow();
        return 0;
    case MOX_TK_GET_TITLE:
        return reinterpret_cast<long>(m_szTitle);
    case MOX_TK_SET_TITLE:
        return StoreTitle(static_cast<const char*>(data));
    case MOX_TK_KEY:
        WndKey(reinterpret_cast<long>(data), 0, 0);
        return 0;
    default:
        return Mox_Base::cmd(code, data);
    }
}

void* Mox_Toolkit::Features(long code, void* data) {
    return Mox_Base::Features(code, data);
}

void Mox_Toolkit::HideWindow() {
    if (m_hWnd)
        ShowWindow(m_hWnd, SW_HIDE);
    if (WndLast == this)
        WndLast = nullptr;
    if (m_hWnd && m_hWnd == TheWall)
        SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, kSendToBottom);
}

// Titles longer than the field are cut at 50 characters.
long Mox_Toolkit::StoreTitle(const char* title) {
    std::memset(m_szTitle, 0, sizeof m_szTitle);
    if (title)
        std::strncpy(m_szTitle, title, kTitleLength);
    return long(std::strlen(m_szTitle));
}

void Mox_Toolkit::TapButton(long, long) {
}

// The context menu always opens at (10, 10), wherever the tap was.
void Mox_Toolkit::TapMenu(long, long) {
    if (m_hMenu)
        TrackPopupMenuEx(m_hMenu, 0, 10, 10, m_hWnd, nullptr);
}

void Mox_Toolkit::ThemeSwitch(const WCHAR*) {
    std::memset(m_szBkPath, 0, sizeof m_szBkPath);
    wcsncpy(m_szBkPath, eThemePath, kPathLength - 1);
    if (eThemeInfo) {
        WCHAR name[kPathLength] = {};
        CharToTChar(name, eThemeInfo->szAppImage, sizeof name);
        size_t used = wcslen(m_szBkPath);
        size_t room = kPathLength - 1 - used;
        wcsncpy(m_szBkPath + used, name, room);
        m_szBkPath[kPathLength - 1] = 0;
    }
    Repaint();
}

void Mox_Toolkit::SetTitle(const char* title) {
    if (eDesktop_Menu)
        eDesktop_Menu->SetTitle(title);
}

void Mox_Toolkit::WndKey(long, long, int) {
}

void Mox_Toolkit::Title(const char* title) {
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(title));
}

void Mox_Toolkit::Hide() {
    cmd(MOX_TK_HIDE, nullptr);
}

void Mox_Toolkit::Show() {
    cmd(MOX_TK_SHOW, nullptr);
}

void Mox_Toolkit::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
}

void Mox_Toolkit::Repaint() {
    if (!m_hWnd)
        return;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
}

LRESULT Mox_Toolkit::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_DESTROY:
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(DWORD(wParam)) != 0) {
            if (hwnd == TheWall)
                SHFullScreen(hwnd, kFullScreenFlags);
            else if (eDesktop_Menu)
                eDesktop_Menu->SetTitle(m_szTitle);
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        return OnPaint(hwnd);
    case WM_ERASEBKGND:
        return OnEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_COMMAND:
        TapButton(long(LOWORD(DWORD(wParam))), long(HIWORD(DWORD(wParam))));
        return 0;
    case WM_LBUTTONDOWN:
        return OnTap(hwnd, msg, wParam, lParam);
    case WM_LBUTTONUP:
        TapRelease(LowX(lParam), HighY(lParam));
        return 0;
    case WM_HOTKEY:
        if (eKey)
            eKey->cmd(MOX_TK_HOT_KEY, reinterpret_cast<void*>(long(HIWORD(DWORD(lParam)))));
        return 0;
    case WM_CONTEXTMENU: // the menu key: the menu a hold in the top bar opens
        if (eDesktop_Menu)
            eDesktop_Menu->TapMenu(0, 0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT Mox_Toolkit::OnCreate(HWND hwnd) {
    HDC windowDC = GetDC(hwnd);
    CreateBackBuffer(windowDC);
    RECT client{};
    GetClientRect(hwnd, &client);
    WndPaintBk(m_hBackDC, client);
    ReleaseDC(hwnd, windowDC);
    WndCreate(hwnd);
    return 0;
}

// The back buffer is a 16-bit 565 DIB section, so that translucent drawing
// blends its pixels in place.
void Mox_Toolkit::CreateBackBuffer(HDC windowDC) {
    BYTE* bits = nullptr;
    m_hBackDC = CreateCompatibleDC(windowDC);
    m_hBackBitmap = CNbCreate565Section(windowDC, kBackWidth, kBackHeight, &bits);
    if (!m_hBackBitmap)
        m_hBackBitmap = CreateBitmap(kBackWidth, kBackHeight, 1, 16, nullptr);
    SelectObject(m_hBackDC, m_hBackBitmap);
}

RECT Mox_Toolkit::UpdateOrClientRect(HWND hwnd) {
    RECT rect{};
    if (!GetUpdateRect(hwnd, &rect, FALSE))
        GetClientRect(hwnd, &rect);
    return rect;
}

// Only the area to paint is drawn and copied: the component paints into a
// back buffer limited to it, so that a change of one small picture costs
// that picture, not the whole window.
LRESULT Mox_Toolkit::OnPaint(HWND hwnd) {
    CNbDecodedImages::PaintScope pictures;
    PAINTSTRUCT paint{};
    HDC windowDC = BeginPaint(hwnd, &paint);
    RECT rect = paint.rcPaint;
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        GetClientRect(hwnd, &rect);
    IntersectClipRect(m_hBackDC, rect.left, rect.top, rect.right, rect.bottom);
    WndPaint(m_hBackDC, rect);
    SelectClipRgn(m_hBackDC, nullptr);
    BitBlt(windowDC, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_hBackDC,
           rect.left, rect.top, SRCCOPY);
    EndPaint(hwnd, &paint);
    return 0;
}

LRESULT Mox_Toolkit::OnEraseBackground(HWND hwnd, HDC dc) {
    RECT rect = UpdateOrClientRect(hwnd);
    WndPaintBk(dc, rect);
    return 0;
}

LRESULT Mox_Toolkit::OnTap(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SHRGINFO gesture{};
    gesture.cbSize = sizeof gesture;
    gesture.hwndClient = hwnd;
    gesture.ptDown.x = LowX(lParam);
    gesture.ptDown.y = HighY(lParam);
    gesture.dwFlags = kGestureFlags;
    DWORD result = SHRecognizeGesture(&gesture);
    FindTheButton(LowX(lParam), HighY(lParam), result == GN_CONTEXTMENU ? 1 : 0);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Mox_Toolkit::WndSelect(HDC, RECT&, long, void*) {
}

void Mox_Toolkit::WndPaint(HDC& dc, RECT&) {
    if (ImageLoader.Load(dc, m_szBkPath))
        ImageLoader.Draw(dc, 0, 0, -1, -1);
}

void Mox_Toolkit::FindTheButton(long, long, long) {
}

void Mox_Toolkit::TapRelease(long, long) {
}

void Mox_Toolkit::WndPaintBk(HDC&, RECT&) {
}
