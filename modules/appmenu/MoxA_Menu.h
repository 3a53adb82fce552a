// The application menu: leafs through the loaded application screens one at
// a time, with previews of the current one and its neighbours, and opens the
// current one.
#pragma once

#include "Mox_Application.h"

class MoxA_Menu : public Mox_Application {
public:
    static constexpr int kNameLength = 50;

    explicit MoxA_Menu(Mox_Base* parent);

    void Event(long code, void* data, Mox_Base* sender) override;
    void ThemeSwitch(const WCHAR* theme) override;
    void WndCreate(HWND hwnd) override;
    void WndPaint(HDC& dc, RECT& rect) override;
    void FindTheButton(long x, long y, long contextGesture) override;
    void WndPaintBk(HDC& dc, RECT& rect) override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual void UpdatePreview(long position, const char* name, HDC dc);

protected:
    void SetPreview(long direction);

    char m_szPrevName[kNameLength + 1];
    char m_szNextName[kNameLength + 1];
    char m_szCurName[kNameLength + 1];
    long m_nIndex;
    WCHAR m_szMenuBkPath[kPathLength];
    WCHAR m_szMenuOverlayPath[kPathLength];

private:
    void OpenCurrent();
    bool TakeKey(WPARAM key);
    void Step(long delta, long sound);
    static void PlaySoundEvent(long code);
};
