#include "MoxA_Num.h"

#include <platform/wstr.h>

#include "Mox_Module.h"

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

MOX_PLUGIN(MoxA_Num, g_pNum)
