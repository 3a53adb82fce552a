// The desktop: the full-screen component. It paints the theme's background
// and overlay, four theme-drawn buttons and five navigation icons, lets the
// top bar paint the top strip, and turns taps into screen changes.
#pragma once

#include "CNbStillLayer.h"
#include "Mox_Toolkit.h"

class MoxD_Default : public Mox_Toolkit {
public:
    static constexpr int kButtons = 4;
    static constexpr int kIcons = 5;
    static constexpr int kTopStrip = 23;

    explicit MoxD_Default(Mox_Base* parent);

    void Event(long code, void* data, Mox_Base* sender) override;
    void ThemeSwitch(const WCHAR* theme) override;
    void WndCreate(HWND hwnd) override;
    void WndPaint(HDC& dc, RECT& rect) override;
    void FindTheButton(long x, long y, long contextGesture) override;
    void TapRelease(long x, long y) override;
    // The top bar's menu choices arrive at this window: they are its.
    void TapButton(long id, long notify) override;

    void DrawButtons(HDC& dc, RECT& rect, long index);
    void DrawArrow(HDC& dc, RECT& rect);
    void IconRight(long);

protected:
    WCHAR m_szDesktopPath[kPathLength];
    WCHAR m_szOverlayPath[kPathLength];
    RECT m_rcButton[5];
    char m_szButtonModule[5][1025];
    RECT m_rcIcon[5];

private:
    bool StillIsCurrent(HDC dc, const RECT& rect);
    void DrawStill(HDC dc);
    void DrawButton(HDC dc, int index);
    void ToggleMenu();
    void OpenModule(int index);
    int ButtonAt(long x, long y) const;
    static void PlaySoundEvent(long code);

    WCHAR m_szButtonPath[kButtons][kPathLength];
    // The background, the overlay, the buttons and the icons.
    CNbStillLayer m_still;
};
