#include "MoxD_Menu.h"

#include <cstring>

#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/wstr.h>

#include "Mox_Module.h"

namespace {

constexpr long kTopStrip = 23;
constexpr long kMenuTapRight = 170;
constexpr long kCloseLeft = 220;
constexpr DWORD kReleaseDelay = 100;
// The launcher's window, which ends the program on its tray's "Exit" (MOX_WINDOW_EXIT).
constexpr const WCHAR* kLauncherClass = u"VANTORLOADER";

enum IconId : WORD {
    kSignalNone = 101,
    kSignalWeak = 103,
    kSignalFair = 104,
    kSignalGood = 105,
    kSignalFull = 106,
    kCloseReleased = 107,
    kClosePressed = 108,
    kHeartOn = 112,
    kHeartOff = 113,
};

HINSTANCE g_hLibrary = nullptr;

} // namespace

extern "C" {
MoxD_Menu* ThemeMenu = nullptr;
}

MoxD_Menu::MoxD_Menu(Mox_Base* parent)
    : Mox_Toolkit(parent), m_szTopMenuPath{}, m_nSignal(0), m_bHeart(0), m_rcHeart{154, 4, 170, 20},
      m_rcSignal{194, 4, 210, 20}, m_rcTitle{30, 3, 145, 20}, m_rcClose{220, 4, 240, 20},
      m_bClosePressed(0) {
    m_hWnd = nullptr;
    SetIdentity("eDesktop_Menu", "4.0.6.5-0", MOX_KIND_SERVICE);
    m_rcPlace = RECT{0, 0, 240, 25};
    cmd(MOX_TK_SET_TITLE, VantorCfg.szTitle);
    m_hMenu = CreatePopupMenu();
    AppendMenuW(m_hMenu, MF_STRING, MOX_TOPBAR_CLOSE_APPLICATION,
                TranslateTextW(u"Chiudi applicazione"));
    AppendMenuW(m_hMenu, MF_STRING, MOX_TOPBAR_EXIT_VANTOR, TranslateTextW(u"Exit Vantor"));
    eDesktop_Menu = this;
    MoxD_Menu::ThemeSwitch(nullptr);
}

MoxD_Menu::~MoxD_Menu() {
    if (eDesktop_Menu == this)
        eDesktop_Menu = nullptr;
}

WORD MoxD_Menu::SignalIcon(long level) {
    if (level <= 10)
        return kSignalNone;
    if (level <= 25)
        return kSignalWeak;
    if (level <= 50)
        return kSignalFair;
    if (level <= 80)
        return kSignalGood;
    return kSignalFull;
}

// The heart flips at every event; a new signal level changes its icon too,
// in the same repaint.
void MoxD_Menu::Event(long code, void* data, Mox_Base*) {
    m_bHeart = m_bHeart ? 0 : 1;
    bool signalChanged = false;
    if (code == MOX_EVENT_SIGNAL) {
        int32_t level = int32_t(reinterpret_cast<long>(data));
        signalChanged = m_nSignal.exchange(level) != level;
    }
    if (!m_hWnd)
        return;
    InvalidateRect(m_hWnd, &m_rcHeart, FALSE);
    if (signalChanged)
        InvalidateRect(m_hWnd, &m_rcSignal, FALSE);
    UpdateWindow(m_hWnd);
}

long MoxD_Menu::cmd(long code, void* data) {
    if (code == MOX_TOPBAR_SIGNAL) {
        Signal(reinterpret_cast<long>(data));
        return 1;
    }
    return Mox_Toolkit::cmd(code, data);
}

void MoxD_Menu::Signal(long level) {
    m_nSignal = int32_t(level);
    if (!m_hWnd)
        return;
    RECT area{195, m_rcPlace.top, 220, 20};
    InvalidateRect(m_hWnd, &area, TRUE);
    UpdateWindow(m_hWnd);
}

// A screen with a menu of its own opens it; otherwise the top bar's menu
// opens, whose "Chiudi applicazione" closes the screen that shows.
void MoxD_Menu::TapMenu(long x, long y) {
    if (WndLast && WndLast != this && WndLast->ContextMenu()) {
        WndLast->TapMenu(x, y);
        return;
    }
    TrackPopupMenuEx(m_hMenu, 0, 10, 10, m_hWnd, nullptr);
}

// The top bar keeps the path of its theme image, though nothing is drawn
// from it.
void MoxD_Menu::ThemeSwitch(const WCHAR*) {
    std::memset(m_szTopMenuPath, 0, sizeof m_szTopMenuPath);
    wcsncpy(m_szTopMenuPath, eThemePath, kPathLength - 1);
    if (!eThemeInfo)
        return;
    WCHAR name[kPathLength] = {};
    CharToTChar(name, eThemeInfo->szTopMenuImage, sizeof name);
    size_t used = wcslen(m_szTopMenuPath);
    wcsncpy(m_szTopMenuPath + used, name, kPathLength - 1 - used);
    m_szTopMenuPath[kPathLength - 1] = 0;
}

void MoxD_Menu::SetTitle(const char* title) {
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(title));
    if (!m_hWnd)
        return;
    HDC dc = GetDC(m_hWnd);
    RECT unused{};
    DrawTitolo(dc, unused);
    ReleaseDC(m_hWnd, dc);
}

// Each element is drawn where the area to paint meets it: a flip of the
// heart draws the heart, not the title's text.
void MoxD_Menu::WndPaint(HDC& dc, RECT& rect) {
    const RECT titleBand{m_rcTitle.left, m_rcTitle.top, m_rcTitle.right, kTopStrip};
    if (Meets(rect, titleBand))
        DrawTitolo(dc, rect);
    if (Meets(rect, m_rcClose))
        DrawClose(dc, rect, m_bClosePressed);
    if (Meets(rect, m_rcHeart))
        DrawHeart(dc, rect);
    if (Meets(rect, m_rcSignal))
        DrawSignal(dc, rect);
}

// Whether an element's area is inside the area to paint, in part at least:
// the signal's own repaint covers only part of its icon.
bool MoxD_Menu::Meets(const RECT& rect, const RECT& area) {
    return rect.left < area.right && area.left < rect.right && rect.top < area.bottom &&
           area.top < rect.bottom;
}

// A white band under the title, as tall as the text, and the title in
// black from its left edge.
void MoxD_Menu::DrawTitolo(HDC& dc, RECT&) {
    WCHAR text[kTitleLength + 1] = {};
    CharToTChar(text, m_szTitle, sizeof text);
    RECT band = m_rcTitle;
    DrawTextW(dc, text, -1, &band, DT_CALCRECT | DT_SINGLELINE | DT_CENTER);
    band.right = m_rcTitle.right;
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text, -1, &band, DT_SINGLELINE);
}

void MoxD_Menu::DrawIcon(HDC dc, const RECT& place, WORD resource) {
    HICON icon = LoadIconW(g_hLibrary, MAKEINTRESOURCEW(resource));
    DrawIconEx(dc, place.left, place.top, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

void MoxD_Menu::DrawSignal(HDC& dc, RECT&) {
    DrawIcon(dc, m_rcSignal, SignalIcon(m_nSignal));
}

void MoxD_Menu::DrawClose(HDC& dc, RECT&, int pressed) {
    DrawIcon(dc, m_rcClose, pressed ? kClosePressed : kCloseReleased);
}

void MoxD_Menu::DrawHeart(HDC& dc, RECT&) {
    DrawIcon(dc, m_rcHeart, m_bHeart ? kHeartOn : kHeartOff);
}

void MoxD_Menu::DrawOnWindow(bool withTitle) {
    if (!m_hWnd)
        return;
    HDC dc = GetDC(m_hWnd);
    RECT unused{};
    DrawClose(dc, unused, m_bClosePressed);
    if (withTitle)
        DrawTitolo(dc, unused);
    ReleaseDC(m_hWnd, dc);
}

void MoxD_Menu::FindTheButton(long x, long y, long) {
    if (x < kMenuTapRight) {
        TapMenu(x, y);
        return;
    }
    if (x <= kCloseLeft)
        return;
    PressClose();
}

// The close button hides the screen that shows, or the desktop itself
// when none does.
void MoxD_Menu::PressClose() {
    if (eSounds)
        eSounds->Event(MOX_EVENT_TAP_CLOSE, nullptr, nullptr);
    m_bClosePressed = 1;
    cmd(MOX_TK_SET_TITLE, VantorCfg.szTitle);
    DrawOnWindow(true);
    if (WndLast) {
        WndLast->cmd(MOX_TK_HIDE, nullptr);
        return;
    }
    m_bClosePressed = 0;
    DrawOnWindow(false);
    if (eDesktop)
        eDesktop->cmd(MOX_TK_HIDE, nullptr);
}

// "Chiudi applicazione" hides the screen that shows; "Exit Vantor" asks
// the launcher's window to end the program, as its tray's "Exit" does.
void MoxD_Menu::TapButton(long id, long) {
    if (id == MOX_TOPBAR_CLOSE_APPLICATION) {
        if (WndLast && WndLast != this)
            WndLast->cmd(MOX_TK_HIDE, nullptr);
        return;
    }
    if (id != MOX_TOPBAR_EXIT_VANTOR)
        return;
    if (HWND launcher = FindWindowW(kLauncherClass, nullptr))
        PostMessageW(launcher, WM_COMMAND, MAKEWPARAM(MOX_TOPBAR_EXIT_VANTOR, 0), 0);
}

void MoxD_Menu::TapRelease(long, long) {
    m_bClosePressed = 0;
    Sleep(kReleaseDelay);
    DrawOnWindow(false);
}

MOX_PLUGIN_WITH_HANDLE(MoxD_Menu, ThemeMenu, g_hLibrary)
