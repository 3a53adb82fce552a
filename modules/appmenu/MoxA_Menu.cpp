#include "MoxA_Menu.h"

#include <cstring>
#include <vector>

#include <platform/wstr.h>

#include "Mox_Module.h"

namespace {

constexpr COLORREF kTopLeftKey = RGB(192, 192, 192);

struct PreviewPlace {
    const char* suffix;
    int x, y;
};

constexpr PreviewPlace kPlaces[] = {
    {"-mini.png", 14, 25},  // previous
    {"-mini.png", 197, 26}, // next
    {".png", 40, 110},      // current
    {".png", 0, 0},
};

bool InOpenArea(long x, long y) {
    return x >= 40 && x <= 190 && y >= 100 && y <= 200;
}

void CopyName(char (&field)[MoxA_Menu::kNameLength + 1], const char* name) {
    std::memset(field, 0, sizeof field);
    if (name)
        std::strncpy(field, name, MoxA_Menu::kNameLength);
}

void AppendWide(WCHAR (&path)[Mox_Toolkit::kPathLength], const char* text) {
    WCHAR wide[Mox_Toolkit::kPathLength] = {};
    CharToTChar(wide, text, sizeof wide);
    size_t used = wcslen(path);
    wcsncpy(path + used, wide, Mox_Toolkit::kPathLength - 1 - used);
    path[Mox_Toolkit::kPathLength - 1] = 0;
}

void StartAtTheme(WCHAR (&path)[Mox_Toolkit::kPathLength]) {
    std::memset(path, 0, sizeof path);
    wcsncpy(path, Mox_Toolkit::eThemePath, Mox_Toolkit::kPathLength - 1);
}

MoxA_Menu* g_pMenu = nullptr;

} // namespace

MoxA_Menu::MoxA_Menu(Mox_Base* parent)
    : Mox_Application(parent), m_szPrevName{}, m_szNextName{}, m_szCurName{},
      m_nIndex(0), m_szMenuBkPath{}, m_szMenuOverlayPath{} {
    SetIdentity("Menu", "4.0.5.6-0", MOX_KIND_APPLICATION);
    MoxA_Menu::ThemeSwitch(nullptr);
    if (!eMenu)
        eMenu = this;
}

void MoxA_Menu::Event(long code, void*, Mox_Base*) {
    if (code == MOX_EVENT_THEME_CHANGED)
        ThemeSwitch(nullptr);
}

void MoxA_Menu::ThemeSwitch(const WCHAR*) {
    StartAtTheme(m_szMenuBkPath);
    StartAtTheme(m_szMenuOverlayPath);
    if (!eThemeInfo)
        return;
    AppendWide(m_szMenuBkPath, eThemeInfo->szAppImage);
    AppendWide(m_szMenuOverlayPath, eThemeInfo->szMenuImage);
    char version[kNameLength + 1] = {};
    std::strncpy(version, GetVersion(), kNameLength);
    SetIdentity(eThemeInfo->szMenuName, version, GetKind());
}

void MoxA_Menu::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    SetPreview(0);
}

void MoxA_Menu::WndPaintBk(HDC&, RECT&) {
}

void MoxA_Menu::WndPaint(HDC& dc, RECT&) {
    if (ImageLoader.Load(dc, m_szMenuBkPath))
        ImageLoader.Draw(dc, 0, 0, -1, -1);
    if (ImageLoader.Load(dc, m_szMenuOverlayPath))
        ImageLoader.DrawTransparent(dc, 0, 0, -1, -1, kTopLeftKey);
    UpdatePreview(0, m_szPrevName, dc);
    UpdatePreview(1, m_szNextName, dc);
    UpdatePreview(2, m_szCurName, dc);
}

// Previews live in the folder "App" beside the theme folders.
void MoxA_Menu::UpdatePreview(long position, const char* name, HDC dc) {
    if (!name || !*name)
        return;
    char shortName[kNameLength + 1] = {};
    std::strncpy(shortName, name, kNameLength);
    WCHAR path[kPathLength] = {};
    StartAtTheme(path);
    AppendWide(path, "..\\App\\");
    AppendWide(path, shortName);
    bool known = position >= 0 && position < long(std::size(kPlaces));
    if (known)
        AppendWide(path, kPlaces[position].suffix);
    if (!ImageLoader.Load(dc, path))
        return;
    int x = known ? kPlaces[position].x : 0;
    int y = known ? kPlaces[position].y : 0;
    ImageLoader.DrawTransparent(dc, x, y, -1, -1, kTopLeftKey);
}

// The candidates are the application screens in registration order, less
// the menu, the desktop and its top bar. With none, the names are cleared
// and the menu shows no previews.
void MoxA_Menu::SetPreview(long) {
    if (!m_pParent)
        return;
    long count = m_pParent->cmd(MOX_CMD_OBJECT_COUNT, nullptr);
    auto** objects = reinterpret_cast<Mox_Base**>(m_pParent->cmd(MOX_CMD_OBJECT_TABLE, nullptr));
    if (!objects || count <= 0)
        return;
    std::vector<Mox_Base*> candidates;
    candidates.reserve(size_t(count));
    for (long i = 0; i < count; ++i) {
        Mox_Base* object = objects[i];
        if (object && object != this && object != eDesktop && object != eDesktop_Menu &&
            object->GetKind() == MOX_KIND_APPLICATION)
            candidates.push_back(object);
    }
    long n = long(candidates.size());
    if (n == 0) {
        m_nIndex = 0;
        CopyName(m_szCurName, nullptr);
        CopyName(m_szPrevName, nullptr);
        CopyName(m_szNextName, nullptr);
        return;
    }
    m_nIndex = m_nIndex < 0 ? n - 1 : m_nIndex % n;
    CopyName(m_szCurName, candidates[size_t(m_nIndex)]->GetName());
    CopyName(m_szPrevName, candidates[size_t(m_nIndex == 0 ? n - 1 : m_nIndex - 1)]->GetName());
    CopyName(m_szNextName, candidates[size_t(m_nIndex == n - 1 ? 0 : m_nIndex + 1)]->GetName());
}

void MoxA_Menu::FindTheButton(long x, long y, long) {
    if (InOpenArea(x, y)) {
        OpenCurrent();
        return;
    }
    if (x <= 120)
        Step(-1, MOX_EVENT_TAP_LEFT);
    else
        Step(1, MOX_EVENT_TAP_RIGHT);
}

// The keyboard has the menu while it shows: the arrows and Tab page through
// the screens, Enter opens the one in the middle, Escape closes the menu.
LRESULT MoxA_Menu::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SHOWWINDOW) {
        if (wParam)
            SetFocus(hwnd);
        else if (GetFocus() == hwnd)
            SetFocus(nullptr);
    }
    if (msg == WM_KEYDOWN && TakeKey(wParam))
        return 0;
    return Mox_Application::WndProc(hwnd, msg, wParam, lParam);
}

bool MoxA_Menu::TakeKey(WPARAM key) {
    switch (key) {
    case VK_LEFT:
    case VK_UP:
        Step(-1, MOX_EVENT_TAP_LEFT);
        return true;
    case VK_RIGHT:
    case VK_DOWN:
    case VK_TAB:
        Step(1, MOX_EVENT_TAP_RIGHT);
        return true;
    case VK_RETURN:
        OpenCurrent();
        return true;
    case VK_ESCAPE:
        cmd(MOX_TK_HIDE, nullptr);
        return true;
    default:
        return false;
    }
}

void MoxA_Menu::OpenCurrent() {
    PlaySoundEvent(MOX_EVENT_TAP_OPEN);
    if (!m_pParent || !*m_szCurName)
        return;
    auto* target = reinterpret_cast<Mox_Base*>(m_pParent->cmd(MOX_CMD_FIND_OBJECT, m_szCurName));
    if (!target || target == this)
        return;
    target->cmd(MOX_TK_SHOW, nullptr);
    cmd(MOX_TK_HIDE, nullptr);
}

void MoxA_Menu::Step(long delta, long sound) {
    PlaySoundEvent(sound);
    m_nIndex += delta;
    SetPreview(delta > 0 ? 1 : 0);
    if (eDesktop_Menu)
        eDesktop_Menu->SetTitle(m_szCurName);
    Repaint();
}

void MoxA_Menu::PlaySoundEvent(long code) {
    if (eSounds)
        eSounds->Event(code, nullptr, nullptr);
}

MOX_PLUGIN(MoxA_Menu, g_pMenu)
