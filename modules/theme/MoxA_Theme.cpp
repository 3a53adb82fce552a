#include "MoxA_Theme.h"

#include <cstring>

#include <platform/controls.h>
#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/wstr.h>

#include "Mox_Module.h"

namespace {

constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_AUTOARRANGE | LVS_OWNERDATA;
constexpr DWORD kComboStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | WS_TABSTOP |
                              CBS_DROPDOWNLIST | CBS_AUTOHSCROLL;

HINSTANCE g_hLibrary = nullptr;
MoxA_Theme* g_pTheme = nullptr;

// The theme picked last, kept beside the configuration's own value.
constexpr const WCHAR* kProductKey = u"SOFTWARE\\Ombrel\\Vantor";
constexpr const WCHAR* kThemeValue = u"Theme";

// A name that stays one folder inside the themes folder.
bool IsPlainFolderName(const WCHAR* name) {
    if (!name[0] || !wcscmp(name, u".") || !wcscmp(name, u".."))
        return false;
    return !wcschr(name, u'\\') && !wcschr(name, u'/');
}

bool ReadStoredTheme(WCHAR (&name)[MoxA_Theme::kThemeNameLength]) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, 0, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = sizeof name - sizeof(WCHAR);
    std::memset(name, 0, sizeof name);
    LONG result =
        RegQueryValueExW(key, kThemeValue, nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ;
}

void StoreTheme(const WCHAR* name) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, 0, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, kThemeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                   DWORD((wcslen(name) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

} // namespace

MoxA_Theme::MoxA_Theme(Mox_Base* parent)
    : Mox_Application(parent), m_hListView(nullptr), m_hComboBox(nullptr), m_theme{} {
    SetIdentity("ThemeManager", "4.0.5.3-0", MOX_KIND_APPLICATION);
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
    ThemeDefault(m_theme);
    if (!eTheme) {
        eTheme = this;
        eThemeInfo = &m_theme;
        WCHAR stored[kThemeNameLength] = {};
        const WCHAR* first = ReadStoredTheme(stored) && IsTheme(stored) ? stored : u"default";
        WCHAR path[kPathLength] = {};
        ThemeFolderPath(path, first);
        SetThemePath(path);
    }
    MoxA_Theme::ThemeSwitch(nullptr);
}

void MoxA_Theme::ThemeDefault(MoxS_Theme& theme) {
    theme.SetDefaults();
}

// VantorPath + "\themes\" + name + "\", cut to the buffer.
void MoxA_Theme::ThemeFolderPath(WCHAR (&path)[kPathLength], const WCHAR* name) {
    std::memset(path, 0, sizeof path);
    wcsncpy(path, VantorPath, kPathLength - 1);
    const WCHAR* parts[] = {u"\\themes\\", name, u"\\"};
    for (const WCHAR* part : parts) {
        size_t used = wcslen(path);
        wcsncpy(path + used, part, kPathLength - 1 - used);
    }
    path[kPathLength - 1] = 0;
}

// A folder is a theme when it holds the desktop's picture; the application
// previews beside the themes hold none and would leave every background undrawn.
bool MoxA_Theme::IsTheme(const WCHAR* name) const {
    if (!IsPlainFolderName(name))
        return false;
    WCHAR path[kPathLength] = {};
    ThemeFolderPath(path, name);
    WCHAR picture[kPathLength] = {};
    CharToTChar(picture, m_theme.szDesktopImage, kPathLength);
    if (wcslen(path) + wcslen(picture) >= kPathLength)
        return false;
    wcscat(path, picture);
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

long MoxA_Theme::cmd(long code, void* data) {
    switch (code) {
    case MOX_THEME_RECORD:
        return reinterpret_cast<long>(&m_theme);
    case MOX_THEME_RECORD_SIZE:
        return long(sizeof m_theme);
    default:
        return Mox_Application::cmd(code, data);
    }
}

// A name that would lead out of the themes folder switches nothing.
void MoxA_Theme::ThemeSwitch(const WCHAR* theme) {
    if (!theme) {
        Mox_Application::ThemeSwitch(nullptr);
        return;
    }
    if (!IsPlainFolderName(theme))
        return;
    WCHAR path[kPathLength] = {};
    ThemeFolderPath(path, theme);
    SetThemePath(path);
    StoreTheme(theme);
    if (m_pParent)
        m_pParent->Event(MOX_EVENT_THEME_CHANGED, this, nullptr);
    Mox_Application::ThemeSwitch(nullptr);
}

void MoxA_Theme::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    if (!hwnd)
        return;
    INITCOMMONCONTROLSEX init{8, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    if (!CreateListView() || !CreateComboBox())
        return;
    FillThemeFolders();
}

bool MoxA_Theme::CreateListView() {
    m_hListView =
        CreateWindowExW(WS_EX_CLIENTEDGE, u"SysListView32", u"", kListStyle, 0, 0, 240, 70, m_hWnd,
                        reinterpret_cast<HMENU>(kListViewId), g_hLibrary, nullptr);
    if (!m_hListView)
        return false;
    WCHAR text[kThemeNameLength] = {};
    wcsncpy(text, TranslateTextW(u"Prova"), kThemeNameLength - 1);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_CENTER;
    column.cx = 100;
    column.pszText = text;
    SendMessageW(m_hListView, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    return true;
}

bool MoxA_Theme::CreateComboBox() {
    m_hComboBox = CreateWindowExW(0, u"combobox", nullptr, kComboStyle, 100, 80, 120, 80, m_hWnd,
                                  reinterpret_cast<HMENU>(kComboBoxId), g_hLibrary, nullptr);
    return m_hComboBox != nullptr;
}

// Theme folders in the order the file system gives them, the one in use
// selected.
void MoxA_Theme::FillThemeFolders() {
    WCHAR pattern[kPathLength] = {};
    ThemeFolderPath(pattern, u"*.*");
    pattern[wcslen(pattern) - 1] = 0; // no closing backslash after the pattern
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW(pattern, &entry);
    SendMessageW(m_hComboBox, CB_RESETCONTENT, 0, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTheme(entry.cFileName))
            SendMessageW(m_hComboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    SelectThemeInUse();
}

void MoxA_Theme::SelectThemeInUse() {
    LRESULT count = SendMessageW(m_hComboBox, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        WCHAR name[kThemeNameLength] = {};
        LRESULT length = SendMessageW(m_hComboBox, CB_GETLBTEXTLEN, WPARAM(i), 0);
        if (length < 0 || length >= kThemeNameLength)
            continue;
        SendMessageW(m_hComboBox, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(name));
        WCHAR path[kPathLength] = {};
        ThemeFolderPath(path, name);
        if (!wcscmp(path, eThemePath)) {
            SendMessageW(m_hComboBox, CB_SETCURSEL, WPARAM(i), 0);
            return;
        }
    }
}

void MoxA_Theme::WndPaint(HDC& dc, RECT& rect) {
    Mox_Application::WndPaint(dc, rect);
}

void MoxA_Theme::WndPaintBk(HDC&, RECT&) {
}

namespace {

// A pick in the drop-down list switches the theme before the component sees
// the command.
void OnSelectionChange(MoxA_Theme& theme, HWND control) {
    LRESULT selected = SendMessageW(control, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR)
        return;
    WCHAR name[MoxA_Theme::kThemeNameLength] = {};
    LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, WPARAM(selected), 0);
    if (length < 0 || length >= MoxA_Theme::kThemeNameLength)
        return;
    SendMessageW(control, CB_GETLBTEXT, WPARAM(selected), reinterpret_cast<LPARAM>(name));
    theme.ThemeSwitch(name);
}

} // namespace

LRESULT MoxA_Theme::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(DWORD(wParam)) == CBN_SELCHANGE && lParam)
        OnSelectionChange(*this, reinterpret_cast<HWND>(lParam));
    return Mox_Application::WndProc(hwnd, msg, wParam, lParam);
}

MOX_PLUGIN_WITH_HANDLE(MoxA_Theme, g_pTheme, g_hLibrary)
