// The top bar: the strip across the top of the desktop with the title, the
// activity heart, the phone's signal level and the close button, plus a
// context menu. It has no window of its own: it paints into the desktop's
// back buffer and draws on the desktop's window.
#pragma once

#include <atomic>
#include <cstdint>

#include "Mox_Codes.h"
#include "Mox_Toolkit.h"

// Commands of the top bar.
enum MoxD_MenuCommand : long {
    MOX_TOPBAR_SIGNAL = 101,
};

// The top bar's context menu.
enum MoxD_MenuItem : UINT {
    MOX_TOPBAR_CLOSE_APPLICATION = 6001,
    MOX_TOPBAR_EXIT_VANTOR = MOX_WINDOW_EXIT,
};

class MoxD_Menu : public Mox_Toolkit {
public:
    explicit MoxD_Menu(Mox_Base* parent);
    ~MoxD_Menu() override;

    void Event(long code, void* data, Mox_Base* sender) override;
    long cmd(long code, void* data) override;
    void TapMenu(long x, long y) override;
    void ThemeSwitch(const WCHAR* theme) override;
    void SetTitle(const char* title) override;
    void WndPaint(HDC& dc, RECT& rect) override;
    void FindTheButton(long x, long y, long contextGesture) override;
    void TapRelease(long x, long y) override;
    // The context menu's choices, which reach the desktop's window.
    void TapButton(long id, long notify) override;

    void Signal(long level);
    void DrawTitolo(HDC& dc, RECT& rect);
    void DrawSignal(HDC& dc, RECT& rect);
    void DrawClose(HDC& dc, RECT& rect, int pressed);
    void DrawHeart(HDC& dc, RECT& rect);

    // The icon that shows a signal level.
    static WORD SignalIcon(long level);

protected:
    WCHAR m_szTopMenuPath[kPathLength];
    // Written by the link's threads, read by the painting on the window thread.
    std::atomic<int32_t> m_nSignal;
    std::atomic<int32_t> m_bHeart;
    RECT m_rcHeart;
    RECT m_rcSignal;
    RECT m_rcTitle;
    RECT m_rcClose;
    std::atomic<int32_t> m_bClosePressed;

private:
    static bool Meets(const RECT& rect, const RECT& area);
    void DrawIcon(HDC dc, const RECT& place, WORD resource);
    void DrawOnWindow(bool withTitle);
    void PressClose();
};
