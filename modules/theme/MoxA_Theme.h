// The theme manager: owns the theme record, sets the first theme folder,
// and offers a screen on which the user picks a theme from the folders
// under the installation's themes folder.
#pragma once

#include "Mox_Application.h"

// Commands of the theme manager.
enum MoxA_ThemeCommand : long {
    MOX_THEME_RECORD = 12,
    MOX_THEME_RECORD_SIZE = 13,
};

class MoxA_Theme : public Mox_Application {
public:
    static constexpr int kListViewId = 0x5001;
    static constexpr int kComboBoxId = 0x5002;
    static constexpr int kThemeNameLength = 100;

    explicit MoxA_Theme(Mox_Base* parent);

    long cmd(long code, void* data) override;
    void ThemeSwitch(const WCHAR* theme) override;
    void WndCreate(HWND hwnd) override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void WndPaint(HDC& dc, RECT& rect) override;
    void WndPaintBk(HDC& dc, RECT& rect) override;

    void ThemeDefault(MoxS_Theme& theme);

protected:
    HWND m_hListView;
    HWND m_hComboBox;
    MoxS_Theme m_theme;

private:
    bool CreateListView();
    bool CreateComboBox();
    void FillThemeFolders();
    void SelectThemeInUse();
    bool IsTheme(const WCHAR* name) const;
    static void ThemeFolderPath(WCHAR (&path)[kPathLength], const WCHAR* name);
};
