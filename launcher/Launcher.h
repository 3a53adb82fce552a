// The launcher: one running instance, a hidden window for the tray icon's
// messages and the menu's commands, the tray icon and its pop-up menu, and
// the framework with the module list behind it.
#pragma once

#include <platform/user.h>

#include "Dialler.h"
#include "Framework.h"

namespace launcher {

// The tray menu's commands.
enum MenuCommand : UINT {
    kMenuStart = 5002,
    kMenuStop = 5003,
    kMenuShow = 5004,
    kMenuReject = 5005,
    kMenuAnswer = 5006,
    kMenuExit = 6002,
};

// The tray pictures, icons of the launcher's resources.
enum TrayPicture : WORD {
    kTrayStopped = 105,
    kTrayRunning = 106,
    kTrayFailed = 107,
};

constexpr UINT kTrayId = 5000;
constexpr UINT kTrayCallback = 3025;
// Posted by the registry when the link's state for the tooltip changed.
constexpr UINT kLinkChanged = 3026;

class Launcher {
public:
    // The program: its exit code. `commandLine` may hold "--connect": the
    // link starts at once, as "Start" starts it; and last "--call NUMBER":
    // the number is dialled, by the running instance when there is one. A
    // number that cannot be dialled ends the start with 2.
    static int Run(HINSTANCE instance, const WCHAR* commandLine = nullptr);

    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    explicit Launcher(HINSTANCE instance);
    static bool HasWord(const WCHAR* commandLine, const WCHAR* word);
    bool BringRunningInstanceForward();
    // -1 when no instance takes the call and this start must run; else the
    // exit code.
    int HandToRunningInstance(const std::string& number);
    bool CreateHiddenWindow();
    void AddTrayIcon();
    void BuildMenu();
    int MessageLoop();

    void OnCommand(UINT id);
    void StartLink();
    void StopLink();
    void ShowDesktop();
    void OpenMenu();
    void Exit();
    void SetTrayPicture(WORD picture);
    void UpdateTip();
    void SetLinkMenu(bool running);

    HINSTANCE m_hInstance;
    WCHAR m_szClass[100] = {};
    WCHAR m_szTitle[100] = {};
    HWND m_hWnd = nullptr;
    HMENU m_hMenu = nullptr;
    WORD m_wPicture = kTrayStopped;
    Framework m_framework;
    Dialler m_dialler;
};

} // namespace launcher
