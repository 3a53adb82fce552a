#include "Mox_PhonebookView.h"

#include <cstring>

#include <platform/controls.h>
#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/wstr.h>

#include "Mox_Module.h"

namespace {

constexpr DWORD kControlStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_AUTOARRANGE | LVS_OWNERDATA;
constexpr COLORREF kViewKey = RGB(192, 192, 192);
constexpr DWORD kReleaseDelayMs = 200;

enum Icon : int {
    kPlusPressed = 103,
    kPlus = 104,
    kMinusPressed = 105,
    kMinus = 106,
    kLeftButton = 108,
    kRightButton = 109,
    kHighlight = 110,
};

HINSTANCE g_hLibrary = nullptr;
Mox_PhonebookView* g_pView = nullptr;

} // namespace

Mox_PhonebookView::Mox_PhonebookView(Mox_Base* parent)
    : Mox_Application(parent), m_bPlusPressed(0), m_bMinusPressed(0), m_hEditName(nullptr),
      m_hEditSurname(nullptr), m_hComboType(nullptr), m_hEditValue(nullptr),
      m_hList(nullptr), m_rcPlus{184, 185, 200, 201}, m_rcMinus{200, 185, 216, 201},
      m_rcLeftButton{50, 205, 82, 240}, m_rcRightButton{85, 205, 127, 240}, m_szViewBkPath{} {
    SetIdentity("PhonebookView", "4.0.4.5-1", MOX_KIND_APPLICATION);
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
    Mox_PhonebookView::ThemeSwitch(nullptr);
    m_hMenu = CreatePopupMenu();
    if (m_hMenu)
        AppendMenuW(m_hMenu, MF_STRING, MOX_PHONEBOOKVIEW_NEW_CONTACT,
                    TranslateTextW(u"Nuovo contatto"));
}

void Mox_PhonebookView::ThemeSwitch(const WCHAR*) {
    std::memset(m_szViewBkPath, 0, sizeof m_szViewBkPath);
    CopyThemePath(m_szViewBkPath);
    size_t used = wcslen(m_szViewBkPath);
    wcsncpy(m_szViewBkPath + used, u"phonebookview_bk.png", kPathLength - 1 - used);
    m_szViewBkPath[kPathLength - 1] = 0;
    Mox_Application::ThemeSwitch(nullptr);
}

void Mox_PhonebookView::TapMenu(long, long) {
    if (m_hMenu)
        TrackPopupMenuEx(m_hMenu, 0, 10, 10, m_hWnd, nullptr);
}

void Mox_PhonebookView::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    if (!hwnd)
        return;
    m_hEditName = CreateControl(u"EDIT", TranslateTextW(u"Nome"), {50, 30, 100, 20}, kNameId);
    m_hEditSurname =
        CreateControl(u"EDIT", TranslateTextW(u"Cognome"), {50, 56, 100, 20}, kFieldId);
    m_hComboType = CreateControl(u"COMBOBOX", TranslateTextW(u"Tipo"), {0, 185, 70, 20}, kFieldId);
    m_hEditValue = CreateControl(u"EDIT", TranslateTextW(u"Valore"), {80, 185, 100, 20}, kFieldId);
    CreateList();
}

// `place` holds x, y, width and height.
HWND Mox_PhonebookView::CreateControl(const WCHAR* className, const WCHAR* text, const RECT& place,
                                      int id) {
    return CreateWindowExW(0, className, text, kControlStyle, place.left, place.top, place.right,
                           place.bottom, m_hWnd, reinterpret_cast<HMENU>(long(id)), g_hLibrary,
                           nullptr);
}

void Mox_PhonebookView::CreateList() {
    if (m_hList)
        return;
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    m_hList = CreateWindowExW(WS_EX_CLIENTEDGE, u"SysListView32", u"", kListStyle, 0, 80, 240, 100,
                              m_hWnd, reinterpret_cast<HMENU>(long(kListId)), g_hLibrary, nullptr);
    if (!m_hList)
        return;
    AddColumn(0, TranslateTextW(u"Tipo"), 75);
    AddColumn(1, TranslateTextW(u"Info"), 160);
}

void Mox_PhonebookView::AddColumn(int index, const WCHAR* text, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    column.pszText = const_cast<WCHAR*>(text);
    SendMessageW(m_hList, LVM_INSERTCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&column));
}

void Mox_PhonebookView::WndPaintBk(HDC&, RECT&) {
}

void Mox_PhonebookView::WndPaint(HDC& dc, RECT& update) {
    Mox_Application::WndPaint(dc, update);
    if (ImageLoader.Load(dc, m_szViewBkPath))
        ImageLoader.DrawTransparent(dc, 0, 0, -1, -1, kViewKey);
    PaintPlus(dc, update);
    DrawMinus(dc, update);
    DrawBottomBar(dc, update, kNone);
}

void Mox_PhonebookView::DrawIcon(HDC dc, int resource, int x, int y) {
    HICON icon = LoadIconW(g_hLibrary, MAKEINTRESOURCEW(resource));
    if (icon)
        DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

void Mox_PhonebookView::PaintPlus(HDC dc, const RECT&) {
    DrawIcon(dc, m_bPlusPressed ? kPlusPressed : kPlus, m_rcPlus.left, m_rcPlus.top);
}

void Mox_PhonebookView::DrawMinus(HDC dc, const RECT&) {
    DrawIcon(dc, m_bMinusPressed ? kMinusPressed : kMinus, m_rcMinus.left, m_rcMinus.top);
}

void Mox_PhonebookView::DrawBottomBar(HDC dc, const RECT&, int pressed) {
    if (pressed == kLeft)
        DrawIcon(dc, kHighlight, m_rcLeftButton.left, m_rcLeftButton.top);
    DrawIcon(dc, kLeftButton, m_rcLeftButton.left, m_rcLeftButton.top);
    if (pressed == kRight)
        DrawIcon(dc, kHighlight, m_rcRightButton.left, m_rcRightButton.top);
    DrawIcon(dc, kRightButton, m_rcRightButton.left, m_rcRightButton.top);
}

template <typename Paint> void Mox_PhonebookView::PaintOnScreen(Paint paint) {
    if (!m_hWnd)
        return;
    HDC dc = GetDC(m_hWnd);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    paint(dc, client);
    ReleaseDC(m_hWnd, dc);
}

void Mox_PhonebookView::PlayTap() {
    if (eSounds)
        eSounds->Event(MOX_EVENT_TAP, nullptr, nullptr);
}

// The plus and minus rectangles share the column x = 200, so a tap there
// presses both; so do the bottom buttons' bounds, which are inclusive.
void Mox_PhonebookView::FindTheButton(long x, long y, long) {
    if (Inside(y, m_rcPlus.top, m_rcPlus.bottom)) {
        if (Inside(x, m_rcPlus.left, m_rcPlus.right)) {
            PlayTap();
            m_bPlusPressed = 1;
            PaintOnScreen([this](HDC dc, const RECT& r) { PaintPlus(dc, r); });
        }
        if (Inside(x, m_rcMinus.left, m_rcMinus.right)) {
            PlayTap();
            m_bMinusPressed = 1;
            PaintOnScreen([this](HDC dc, const RECT& r) { DrawMinus(dc, r); });
        }
    }
    if (Inside(y, m_rcLeftButton.top, m_rcLeftButton.bottom)) {
        if (Inside(x, m_rcLeftButton.left, m_rcLeftButton.right)) {
            PlayTap();
            PaintOnScreen([this](HDC dc, const RECT& r) { DrawBottomBar(dc, r, kLeft); });
        }
        if (Inside(x, m_rcRightButton.left, m_rcRightButton.right)) {
            PlayTap();
            PaintOnScreen([this](HDC dc, const RECT& r) { DrawBottomBar(dc, r, kRight); });
        }
    }
}

// The short wait lets the pressed picture be seen before it goes.
void Mox_PhonebookView::TapRelease(long x, long y) {
    if (Inside(y, m_rcPlus.top, m_rcPlus.bottom)) {
        if (Inside(x, m_rcPlus.left, m_rcPlus.right)) {
            m_bPlusPressed = 0;
            Sleep(kReleaseDelayMs);
            PaintOnScreen([this](HDC dc, const RECT& r) { PaintPlus(dc, r); });
        }
        if (Inside(x, m_rcMinus.left, m_rcMinus.right)) {
            m_bMinusPressed = 0;
            Sleep(kReleaseDelayMs);
            PaintOnScreen([this](HDC dc, const RECT& r) { DrawMinus(dc, r); });
        }
    }
    if (Inside(y, m_rcLeftButton.top, m_rcLeftButton.bottom) && m_hWnd) {
        Sleep(kReleaseDelayMs);
        InvalidateRect(m_hWnd, &m_rcRightButton, FALSE);
        InvalidateRect(m_hWnd, &m_rcLeftButton, FALSE);
        UpdateWindow(m_hWnd);
    }
}

MOX_PLUGIN_WITH_HANDLE(Mox_PhonebookView, g_pView, g_hLibrary)
