#include "MoxD_Default.h"

#include <cstring>

#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/wstr.h>

#include "Mox_Module.h"

namespace {

struct ButtonPlace {
    RECT hit; // inclusive bounds
    const char* module;
};

constexpr ButtonPlace kButtonPlaces[MoxD_Default::kButtons] = {
    {{14, 284, 40, 310}, "eFinder"},
    {{52, 284, 79, 310}, "Phonebook"},
    {{166, 284, 188, 310}, "Messages"},
    {{202, 284, 226, 310}, "Heart"},
};

struct IconPlace {
    RECT place; // left-top is where it is drawn; the menu button's is its hit area
    WORD resource;
};

constexpr IconPlace kIconPlaces[MoxD_Default::kIcons] = {
    {{84, 289, 109, 299}, 101},  {{131, 289, 156, 300}, 103}, {{116, 266, 127, 283}, 104},
    {{116, 300, 127, 317}, 102}, {{112, 285, 128, 312}, 106},
};
constexpr int kMenuButton = 4;
constexpr COLORREF kTopLeftKey = RGB(192, 192, 192);
constexpr long kButtonRowTop = 264;
constexpr long kTopBarBottom = 30;

HINSTANCE g_hLibrary = nullptr;

bool Contains(const RECT& r, long x, long y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Appends `name` (8-bit) to the wide path, cut to fit the buffer.
void AppendName(WCHAR (&path)[Mox_Toolkit::kPathLength], const char* name) {
    WCHAR wide[Mox_Toolkit::kPathLength] = {};
    CharToTChar(wide, name, sizeof wide);
    size_t used = wcslen(path);
    wcsncpy(path + used, wide, Mox_Toolkit::kPathLength - 1 - used);
    path[Mox_Toolkit::kPathLength - 1] = 0;
}

void ThemeFile(WCHAR (&path)[Mox_Toolkit::kPathLength], const char* name) {
    std::memset(path, 0, sizeof path);
    wcsncpy(path, Mox_Toolkit::eThemePath, Mox_Toolkit::kPathLength - 1);
    if (name)
        AppendName(path, name);
}

} // namespace

extern "C" {
MoxD_Default* Theme = nullptr;
}

MoxD_Default::MoxD_Default(Mox_Base* parent)
    : Mox_Toolkit(parent), m_szDesktopPath{}, m_szOverlayPath{}, m_rcButton{},
      m_szButtonModule{}, m_rcIcon{}, m_szButtonPath{} {
    m_hWnd = nullptr;
    SetIdentity("eDesktop", "4.0.5.4-0", MOX_KIND_APPLICATION);
    eDesktop = this;
    eDesktop_Menu = nullptr;
    WndLast = nullptr;
    TheWall = nullptr;
    for (int i = 0; i < kButtons; ++i) {
        m_rcButton[i] = kButtonPlaces[i].hit;
        std::strncpy(m_szButtonModule[i], kButtonPlaces[i].module, sizeof m_szButtonModule[i] - 1);
    }
    for (int i = 0; i < kIcons; ++i)
        m_rcIcon[i] = kIconPlaces[i].place;
    MoxD_Default::ThemeSwitch(nullptr);
}

void MoxD_Default::Event(long code, void*, Mox_Base*) {
    if (code != MOX_EVENT_THEME_CHANGED)
        return;
    ThemeSwitch(nullptr);
    Repaint();
}

void MoxD_Default::ThemeSwitch(const WCHAR*) {
    ThemeFile(m_szDesktopPath, eThemeInfo ? eThemeInfo->szDesktopImage : nullptr);
    ThemeFile(m_szOverlayPath, eThemeInfo ? eThemeInfo->szOverlayImage : nullptr);
    for (int i = 0; i < kButtons; ++i) {
        ThemeFile(m_szButtonPath[i], m_szButtonModule[i]);
        AppendName(m_szButtonPath[i], "_bt.png");
    }
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
}

void MoxD_Default::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    if (eDesktop_Menu)
        eDesktop_Menu->WndCreate(hwnd);
}

// The still part is copied where the area to paint meets it; the top bar
// paints its strip over it.
void MoxD_Default::WndPaint(HDC& dc, RECT& rect) {
    if (!StillIsCurrent(dc, rect)) {
        HDC still = m_still.Redraw(dc, kBackWidth, kBackHeight);
        DrawStill(still ? still : dc);
    }
    RECT area = rect;
    if (area.right <= area.left || area.bottom <= area.top)
        area = RECT{0, 0, kBackWidth, kBackHeight};
    m_still.CopyTo(dc, area);
    if ((rect.top < kTopBarBottom || rect.bottom <= 0) && eDesktop_Menu)
        eDesktop_Menu->WndPaint(dc, rect);
}

// The pictures the area to paint may meet are asked for as every repaint
// asks. The buttons lie in the bottom row: a repaint above it shows none of
// them, so a change of theirs waits for a repaint that does.
bool MoxD_Default::StillIsCurrent(HDC dc, const RECT& rect) {
    m_still.Load(ImageLoader, dc, 0, m_szDesktopPath);
    m_still.Load(ImageLoader, dc, 1, m_szOverlayPath);
    if (rect.bottom > kButtonRowTop || rect.bottom <= 0)
        for (int i = 0; i < kButtons; ++i)
            m_still.Load(ImageLoader, dc, 2 + i, m_szButtonPath[i]);
    return m_still.Current();
}

void MoxD_Default::DrawStill(HDC dc) {
    if (ImageLoader.Load(dc, m_szDesktopPath))
        ImageLoader.Draw(dc, 0, 0, -1, -1);
    if (ImageLoader.Load(dc, m_szOverlayPath))
        ImageLoader.DrawTransparent(dc, 0, 0, -1, -1, kTopLeftKey);
    RECT all{0, 0, kBackWidth, kBackHeight};
    DrawButtons(dc, all, 0);
    DrawArrow(dc, all);
}

void MoxD_Default::DrawButtons(HDC& dc, RECT&, long index) {
    if (!dc)
        return;
    if (index == 0) {
        for (int i = 1; i <= kButtons; ++i)
            DrawButton(dc, i);
    } else if (index >= 1 && index <= kButtons) {
        DrawButton(dc, int(index));
    }
}

void MoxD_Default::DrawButton(HDC dc, int index) {
    if (ImageLoader.Load(dc, m_szButtonPath[index - 1]))
        ImageLoader.DrawTransparent(dc, m_rcButton[index - 1].left, m_rcButton[index - 1].top, -1,
                                    -1, kTopLeftKey);
}

void MoxD_Default::DrawArrow(HDC& dc, RECT&) {
    for (const IconPlace& icon : kIconPlaces) {
        HICON picture = LoadIconW(g_hLibrary, MAKEINTRESOURCEW(icon.resource));
        DrawIconEx(dc, icon.place.left, icon.place.top, picture, 0, 0, 0, nullptr, DI_NORMAL);
    }
}

void MoxD_Default::IconRight(long) {
}

void MoxD_Default::FindTheButton(long x, long y, long contextGesture) {
    if (y < kTopStrip) {
        if (eDesktop_Menu)
            eDesktop_Menu->FindTheButton(x, y, contextGesture);
        return;
    }
    if (Contains(m_rcIcon[kMenuButton], x, y)) {
        ToggleMenu();
        return;
    }
    int button = ButtonAt(x, y);
    if (button >= 0)
        OpenModule(button);
}

void MoxD_Default::ToggleMenu() {
    if (eMenu && WndLast == eMenu) {
        eMenu->cmd(MOX_TK_HIDE, nullptr);
        return;
    }
    if (WndLast)
        WndLast->cmd(MOX_TK_HIDE, nullptr);
    if (eMenu) {
        PlaySoundEvent(MOX_EVENT_TAP);
        eMenu->cmd(MOX_TK_SHOW, nullptr);
    }
}

int MoxD_Default::ButtonAt(long x, long y) const {
    for (int i = 0; i < kButtons; ++i)
        if (Contains(m_rcButton[i], x, y))
            return i;
    return -1;
}

void MoxD_Default::OpenModule(int index) {
    PlaySoundEvent(MOX_EVENT_TAP_OPEN);
    if (!m_pParent)
        return;
    auto* target =
        reinterpret_cast<Mox_Base*>(m_pParent->cmd(MOX_CMD_FIND_OBJECT, m_szButtonModule[index]));
    if (!target || target == this)
        return;
    if (WndLast)
        WndLast->cmd(MOX_TK_HIDE, nullptr);
    target->cmd(MOX_TK_SHOW, nullptr);
}

void MoxD_Default::TapButton(long id, long notify) {
    if (eDesktop_Menu)
        eDesktop_Menu->TapButton(id, notify);
}

void MoxD_Default::TapRelease(long x, long y) {
    if (y < kTopStrip && eDesktop_Menu)
        eDesktop_Menu->TapRelease(x, y);
}

void MoxD_Default::PlaySoundEvent(long code) {
    if (eSounds)
        eSounds->Event(code, nullptr, nullptr);
}

MOX_PLUGIN_WITH_HANDLE(MoxD_Default, Theme, g_hLibrary)

extern "C" {

long Attach(HWND window) {
    return Theme ? Theme->Setup(MOX_TK_SETUP_WINDOW, window) : 0;
}

long Detach() {
    return Theme ? Theme->Setup(MOX_TK_SETUP_WINDOW, nullptr) : 0;
}

WNDPROC DllInterface() {
    return Mox_Module<MoxD_Default, Theme>::WndProc;
}
}
