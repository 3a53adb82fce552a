// The base of every module object that owns a window: one window, a
// 240 x 320 back buffer with double-buffered painting, window messages turned
// into a few virtual operations (paint, erase, tap, hold, release, command,
// key), show and hide with a record of the component last shown, a title, an
// optional context menu and the reaction to a theme change.
#pragma once

#include <platform/gdi.h>
#include <platform/user.h>

#include "CNbImage.h"
#include "MoxS_Theme.h"
#include "Mox_Base.h"
#include "Mox_Codes.h"

// Commands every window component answers.
enum Mox_ToolkitCommand : long {
    MOX_TK_DESTROY = 2,
    MOX_TK_PAINT_INTO = 5,
    MOX_TK_SHOW = 7,
    MOX_TK_HIDE = 11,
    MOX_TK_GET_TITLE = 14,
    MOX_TK_SET_TITLE = 15,
    MOX_TK_KEY = 16,
    MOX_TK_HOT_KEY = 17,
};

// Setup codes of a window component.
enum Mox_ToolkitSetup : long {
    MOX_TK_SETUP_WINDOW = 1,
    MOX_TK_SETUP_WNDPROC = 2,
    MOX_TK_SETUP_GET_WINDOW = 3,
};

class Mox_Toolkit : public Mox_Base {
public:
    static constexpr int kBackWidth = 240;
    static constexpr int kBackHeight = 320;
    static constexpr int kTitleLength = 50;
    static constexpr int kPathLength = 1025;

    explicit Mox_Toolkit(Mox_Base* parent);

    // Virtual operations, in slot order.
    void Event(long code, void* data, Mox_Base* sender) override;
    ~Mox_Toolkit() override;
    long Setup(long code, void* data) override;
    long Init(long code, void* data) override;
    long cmd(long code, void* data) override;
    void* Features(long code, void* data) override;
    virtual void TapButton(long id, long notify);
    virtual void TapMenu(long x, long y);
    virtual void ThemeSwitch(const WCHAR* theme);
    virtual void SetTitle(const char* title);
    virtual void WndKey(long key, long, int);
    virtual void Title(const char* title);
    virtual void Hide();
    virtual void Show();
    virtual void WndCreate(HWND hwnd);
    virtual LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void WndSelect(HDC dc, RECT& rect, long, void*);
    virtual void WndPaint(HDC& dc, RECT& rect);
    virtual void FindTheButton(long x, long y, long contextGesture);
    virtual void TapRelease(long x, long y);
    virtual void WndPaintBk(HDC& dc, RECT& rect);

    // The library's Create stores its window procedure here, right after
    // constructing its component.
    void SetLibraryProc(WNDPROC proc) { m_pfnWndProc = proc; }
    // The component's own context menu; null when it has none.
    HMENU ContextMenu() const { return m_hMenu; }

    // eThemePath is written on the window thread and read by services on the
    // link's threads too: writers go through SetThemePath and readers off the
    // window thread take a whole copy with CopyThemePath.
    static void SetThemePath(const WCHAR* path);
    static void CopyThemePath(WCHAR (&out)[kPathLength]);

    static HWND TheWall;
    static Mox_Toolkit* WndLast;
    static Mox_Toolkit* eDesktop;
    static Mox_Toolkit* eDesktop_Menu;
    static Mox_Toolkit* eMenu;
    static Mox_Toolkit* eTheme;
    static MoxS_Theme* eThemeInfo;
    static WCHAR eThemePath[kPathLength];
    static Mox_Base* eKey;
    static CNbImage ImageLoader;

protected:
    // InvalidateRect and UpdateWindow, only once the window exists: a null
    // window would repaint every window on the screen.
    void Repaint();

    WNDPROC m_pfnWndProc;
    WCHAR m_szBkPath[kPathLength];
    HWND m_hWnd;
    HMENU m_hMenu;
    HDC m_hBackDC;
    HBITMAP m_hBackBitmap;
    char m_szTitle[kTitleLength + 1];
    RECT m_rcPlace;

private:
    LRESULT OnCreate(HWND hwnd);
    LRESULT OnPaint(HWND hwnd);
    LRESULT OnEraseBackground(HWND hwnd, HDC dc);
    LRESULT OnTap(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void CreateBackBuffer(HDC windowDC);
    RECT UpdateOrClientRect(HWND hwnd);
    long StoreTitle(const char* title);
    void HideWindow();
};
