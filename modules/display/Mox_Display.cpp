#include "Mox_Display.h"

#include <platform/gdi.h>
#include <platform/resources.h>

#include "Mox_Module.h"
#include "Mox_Toolkit.h"

namespace {

constexpr UINT kClassStyle = CS_VREDRAW | CS_HREDRAW | CS_NOCLOSE | CS_GLOBALCLASS;
constexpr int kNameLength = 51;

Mox_Display* g_pDisplay = nullptr;

} // namespace

Mox_Display::Mox_Display(Mox_Base* parent)
    : Mox_Device(parent), m_hWall(nullptr), m_pfnHostedProc(nullptr) {
    SetIdentity("Mox_Display", "4.0.4.2-0", GetKind());
}

long Mox_Display::Init(long code, void* data) {
    switch (code) {
    case MOX_DISPLAY_INIT_NOTHING:
        return 0;
    case MOX_DISPLAY_INIT_COMPONENT:
        return Display_Init(static_cast<Mox_Base*>(data));
    default:
        return Mox_Base::Init(code, data);
    }
}

long Mox_Display::cmd(long code, void* data) {
    switch (code) {
    case MOX_DISPLAY_SHOW_WALL:
        if (m_hWall) {
            ShowWindow(m_hWall, SW_SHOW);
            UpdateWindow(m_hWall);
        }
        return 1;
    case MOX_CMD_REGISTER:
        Mox_Device::cmd(code, data);
        return 1;
    default:
        return Mox_Device::cmd(code, data);
    }
}

long Mox_Display::Display_Init(Mox_Base* component) {
    if (!component)
        return 0;
    m_pfnHostedProc = reinterpret_cast<WNDPROC>(component->Setup(MOX_TK_SETUP_WNDPROC, nullptr));
    const char* name = static_cast<const char*>(component->Features(1, nullptr));
    HWND window = Display_Create(name, name);
    if (!window)
        return 0;
    if (!m_hWall)
        m_hWall = window;
    component->Setup(MOX_TK_SETUP_WINDOW, window);
    return 1;
}

void Mox_Display::MyRegisterClass(HINSTANCE instance, const WCHAR* className) {
    WNDCLASSW wc{};
    wc.style = kClassStyle;
    wc.lpfnWndProc = m_pfnHostedProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className;
    RegisterClassW(&wc);
}

HWND Mox_Display::Display_Create(const char* className, const char* title) {
    WCHAR wideClass[kNameLength + 1] = {};
    WCHAR wideTitle[kNameLength + 1] = {};
    CharToTChar(wideClass, className, sizeof wideClass);
    CharToTChar(wideTitle, title, sizeof wideTitle);
    MyRegisterClass(TIV_hInstance, wideClass);
    if (!m_hWall)
        return CreateWindowExW(0, wideClass, wideTitle, WS_SYSMENU, 0, 0, Mox_Toolkit::kBackWidth,
                               Mox_Toolkit::kBackHeight, nullptr, nullptr, TIV_hInstance, nullptr);
    return CreateWindowExW(0, wideClass, wideTitle, WS_CHILD, 0, kAreaTop, kAreaSize, kAreaSize,
                           m_hWall, nullptr, TIV_hInstance, nullptr);
}

MOX_PLUGIN(Mox_Display, g_pDisplay)
