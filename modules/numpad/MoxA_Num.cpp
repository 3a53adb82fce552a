#include "MoxA_Num.h"

#include <platform/kernel.h>
#include <platform/wstr.h>

#include "CNbDial.h"
#include "Mox_Module.h"

namespace {

constexpr COLORREF kTopLeftKey = RGB(192, 192, 192);
constexpr const WCHAR* kKeysFile = u"num.keys";
constexpr const WCHAR* kDefaultKeys = u"\\themes\\default\\num.keys";
constexpr int kDigitHeights[] = {22, 18, 15, 13};
constexpr int kFieldMargin = 6;

MoxA_Num* g_pNum = nullptr;

// `folder` + `name` into `path`, cut to the buffer.
void JoinPath(WCHAR (&path)[Mox_Toolkit::kPathLength], const WCHAR* folder, const WCHAR* name) {
    path[0] = 0;
    wcsncpy(path, folder, Mox_Toolkit::kPathLength - 1);
    size_t used = wcslen(path);
    wcsncpy(path + used, name, Mox_Toolkit::kPathLength - 1 - used);
    path[Mox_Toolkit::kPathLength - 1] = 0;
}

bool Inside(const RECT& r) {
    return r.left < r.right && r.top < r.bottom;
}

HFONT DigitFont(int height) {
    LOGFONTW face{};
    face.lfHeight = -height;
    face.lfWeight = FW_BOLD;
    face.lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectW(&face);
}

bool Fits(HDC dc, const std::u16string& text, long width) {
    SIZE size{};
    return GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size) && size.cx <= width;
}

} // namespace

MoxA_Num::MoxA_Num(Mox_Base* parent) : Mox_Application(parent) {
    SetIdentity("eNum", "4.0.0.2-0", MOX_KIND_APPLICATION);
    MoxA_Num::ThemeSwitch(nullptr);
}

void MoxA_Num::ThemeSwitch(const WCHAR* theme) {
    LoadKeys();
    Mox_Application::ThemeSwitch(theme);
}

// The current theme's table where it has one that places a key, else the
// default theme's; with neither the keys stay where they were.
void MoxA_Num::LoadKeys() {
    WCHAR path[kPathLength];
    JoinPath(path, eThemePath, kKeysFile);
    if (m_keys.Load(path))
        return;
    JoinPath(path, VantorPath, kDefaultKeys);
    m_keys.Load(path);
}

void MoxA_Num::WndPaint(HDC& dc, RECT&) {
    if (ImageLoader.Load(dc, m_szBkPath))
        ImageLoader.Draw(dc, 0, 0, -1, -1);
    WCHAR pad[kPathLength];
    JoinPath(pad, eThemePath, u"num.png");
    if (ImageLoader.Load(dc, pad))
        ImageLoader.DrawTransparent(dc, 0, 0, -1, -1, kTopLeftKey);
    PaintNumber(dc);
}

// Right-aligned in the field, in the largest size that holds it; a number
// too long even for the smallest shows its end, where the digits are typed.
void MoxA_Num::PaintNumber(HDC dc) {
    RECT field = m_keys.Display();
    if (m_number.empty() || !Inside(field))
        return;
    field.left += kFieldMargin;
    field.right -= kFieldMargin;
    const long width = field.right - field.left;
    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;
    for (int height : kDigitHeights) {
        if (font) {
            SelectObject(dc, previous);
            DeleteObject(font);
        }
        font = DigitFont(height);
        previous = SelectObject(dc, font);
        if (Fits(dc, m_number, width))
            break;
    }
    std::u16string shown = m_number;
    while (shown.size() > 1 && !Fits(dc, shown, width))
        shown = u"\u2026" + shown.substr(2);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_keys.Ink());
    DrawTextW(dc, shown.c_str(), int(shown.size()), &field,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    DeleteObject(font);
}

void MoxA_Num::FindTheButton(long x, long y, long contextGesture) {
    WCHAR key = m_keys.KeyAt(x, y);
    if (key)
        Press(key, contextGesture != 0);
}

LRESULT MoxA_Num::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SHOWWINDOW) {
        if (wParam)
            SetFocus(hwnd);
        else if (GetFocus() == hwnd)
            SetFocus(nullptr);
    }
    if (msg == WM_CHAR && TypeCharacter(WCHAR(wParam)))
        return 0;
    return Mox_Application::WndProc(hwnd, msg, wParam, lParam);
}

bool MoxA_Num::TypeCharacter(WCHAR typed) {
    switch (typed) {
    case u'\b':
        Press(NumKeys::kDelete, false);
        return true;
    case u'\r':
        Press(NumKeys::kCall, false);
        return true;
    case u'+': // a '+' typed only leads a number
        if (m_number.empty())
            Press(u'0', true);
        return true;
    case u'*':
    case u'#':
        Press(typed, false);
        return true;
    default:
        if (typed < u'0' || typed > u'9')
            return false;
        Press(typed, false);
        return true;
    }
}

void MoxA_Num::Press(WCHAR key, bool held) {
    switch (key) {
    case NumKeys::kCall:
        Sound(MOX_EVENT_TAP_OPEN);
        Dial();
        return;
    case NumKeys::kDelete:
        Sound(MOX_EVENT_TAP_LEFT);
        if (held)
            m_number.clear();
        else if (!m_number.empty())
            m_number.pop_back();
        RepaintNumber();
        return;
    default:
        Sound(MOX_EVENT_TAP);
        // '+' only leads a number; further in, a long press is a plain 0.
        Type(key == u'0' && held && m_number.empty() ? u'+' : key);
    }
}

void MoxA_Num::Type(WCHAR symbol) {
    if (m_number.size() >= kMostCharacters)
        return;
    m_number += symbol;
    RepaintNumber();
}

void MoxA_Num::Dial() {
    if (!m_number.empty())
        CNbDial::Call(m_pParent, m_hWnd, m_number.c_str());
}

void MoxA_Num::Sound(long code) const {
    if (eSounds)
        eSounds->Event(code, nullptr, nullptr);
}

void MoxA_Num::RepaintNumber() {
    const RECT& field = m_keys.Display();
    if (!m_hWnd || !Inside(field))
        return;
    InvalidateRect(m_hWnd, &field, FALSE);
    UpdateWindow(m_hWnd);
}

MOX_PLUGIN(MoxA_Num, g_pNum)
