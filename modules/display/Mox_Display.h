// The display host: gives every window component its window. The first
// window is the full-screen one, 240 x 320; every later one is a child of it
// over the application area between the top bar and the desktop's buttons.
#pragma once

#include <platform/user.h>

#include "Mox_Device.h"

// Init codes of the display host.
enum Mox_DisplayInit : long {
    MOX_DISPLAY_INIT_NOTHING = 0,
    MOX_DISPLAY_INIT_COMPONENT = 1,
};

// Commands of the display host.
enum Mox_DisplayCommand : long {
    MOX_DISPLAY_SHOW_WALL = 1,
};

class Mox_Display : public Mox_Device {
public:
    static constexpr int kAreaTop = 23;
    static constexpr int kAreaSize = 240;

    explicit Mox_Display(Mox_Base* parent);

    long Init(long code, void* data) override;
    long cmd(long code, void* data) override;

protected:
    long Display_Init(Mox_Base* component);
    void MyRegisterClass(HINSTANCE instance, const WCHAR* className);
    HWND Display_Create(const char* className, const char* title);

    HWND m_hWall;
    WNDPROC m_pfnHostedProc;
};
