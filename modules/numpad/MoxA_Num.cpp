#include "MoxA_Num.h"

#include <new>

#include <platform/wstr.h>

namespace {

constexpr COLORREF kTopLeftKey = RGB(192, 192, 192);

MoxA_Num* g_pNum = nullptr;

} // namespace

MoxA_Num::MoxA_Num(Mox_Base* parent) : Mox_Application(parent) {
    SetIdentity("eNum", "4.0.0.2-0", MOX_KIND_APPLICATION);
    Mox_Application::ThemeSwitch(nullptr);
}

void MoxA_Num::WndPaint(HDC& dc, RECT&) {
    if (ImageLoader.Load(dc, m_szBkPath))
        ImageLoader.Draw(dc, 0, 0, -1, -1);
    WCHAR pad[kPathLength] = {};
    wcsncpy(pad, eThemePath, kPathLength - 1);
    size_t used = wcslen(pad);
    wcsncpy(pad + used, u"num.png", kPathLength - 1 - used);
    if (ImageLoader.Load(dc, pad))
        ImageLoader.DrawTransparent(dc, 0, 0, -1, -1, kTopLeftKey);
}

void MoxA_Num::FindTheButton(long, long, long) {
}

namespace {

LRESULT CALLBACK NumWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return g_pNum ? g_pNum->WndProc(hwnd, msg, wParam, lParam)
                  : DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

extern "C" Mox_Base* Create(Mox_Base* parent) {
    auto* pad = new (std::nothrow) MoxA_Num(parent);
    if (!pad)
        return nullptr;
    g_pNum = pad;
    pad->SetLibraryProc(NumWndProc);
    return pad;
}
