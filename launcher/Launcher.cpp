#include "Launcher.h"

#include <cstdio>
#include <iterator>

#include <platform/gdi.h>
#include <platform/intl.h>
#include <platform/resources.h>
#include <platform/shell.h>
#include <platform/wstr.h>

#include "Mox_Toolkit.h"

namespace launcher {
namespace {

constexpr DWORD kTrayFlags = NIF_MESSAGE | NIF_ICON;
constexpr int kTextLength = 100;

Launcher* g_pLauncher = nullptr;

LRESULT CALLBACK LauncherWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return g_pLauncher ? g_pLauncher->WindowProc(hwnd, msg, wParam, lParam)
                       : DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

Launcher::Launcher(HINSTANCE instance)
    : m_hInstance(instance),
      m_dialler(
          m_framework.Registry(), [this] { return m_framework.Link().Running(); },
          [this] { StartLink(); }) {
    LoadStringW(instance, 1, m_szClass, kTextLength);
    LoadStringW(instance, 2, m_szTitle, kTextLength);
}

int Launcher::Run(HINSTANCE instance, const WCHAR* commandLine) {
    static Launcher* launcher = new Launcher(instance); // lives until the process ends
    g_pLauncher = launcher;
    std::u16string options;
    std::optional<std::u16string> call = Dialler::SplitCommandLine(commandLine, options);
    std::string number;
    if (call) {
        if (!Dialler::Check(*call, number))
            return 2;
        if (int code = launcher->HandToRunningInstance(number); code >= 0)
            return code;
    } else if (launcher->BringRunningInstanceForward()) {
        return 0;
    }
    if (!launcher->CreateHiddenWindow())
        return 0;
    launcher->m_dialler.SetWindow(launcher->m_hWnd);
    launcher->m_framework.Link().Watch(launcher->m_hWnd, kLinkChanged);
    launcher->AddTrayIcon();
    launcher->BuildMenu();
    if (!launcher->m_framework.Start(instance)) {
        MessageBoxW(nullptr, TranslateTextW(u"Error while LOADING Vantor"),
                    TranslateTextW(u"Vantor Error"), MB_ICONHAND);
        return 0;
    }
    launcher->m_framework.LoadModuleList();
    if (!launcher->m_framework.Failed().empty())
        launcher->SetTrayPicture(kTrayFailed);
    if (HasWord(options.c_str(), u"--connect"))
        launcher->StartLink();
    if (!number.empty())
        launcher->m_dialler.Request(number);
    return launcher->MessageLoop();
}

// Whether the command line, words separated by spaces, holds `word` itself.
bool Launcher::HasWord(const WCHAR* commandLine, const WCHAR* word) {
    const size_t length = wcslen(word);
    for (const WCHAR* at = commandLine; at && *at;) {
        const WCHAR* end = wcschr(at, u' ');
        const size_t size = end ? size_t(end - at) : wcslen(at);
        if (size == length && wcsncmp(at, word, length) == 0)
            return true;
        at = end ? end + 1 : nullptr;
    }
    return false;
}

// The lowest bit asks for the running instance's last active window. An
// instance that does not answer (stopped, hung) leaves this start to run on
// its own; either way the start says what it found.
bool Launcher::BringRunningInstanceForward() {
    HWND running = FindWindowW(m_szClass, m_szTitle);
    if (!running)
        return false;
    if (SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(running) | 1))) {
        std::fputs("vantor: Vantor already runs; its window was brought forward\n", stderr);
        return true;
    }
    std::fputs("vantor: Vantor already runs but does not answer; this start runs on its own\n",
               stderr);
    return false;
}

int Launcher::HandToRunningInstance(const std::string& number) {
    HWND running = FindWindowW(m_szClass, m_szTitle);
    if (!running)
        return -1;
    switch (Dialler::HandOver(running, number)) {
    case Dialler::kQueued:
        std::fprintf(stderr, "vantor: Vantor already runs; it dials %s\n", number.c_str());
        return 0;
    case Dialler::kWaiting:
        std::fprintf(stderr, "vantor: Vantor already runs; it dials %s once a phone is connected\n",
                     number.c_str());
        return 0;
    case Dialler::kRefused:
        std::fprintf(stderr, "vantor: the running Vantor refused to dial %s\n", number.c_str());
        return 2;
    default:
        // Not a second instance: the running one may still come to and
        // dial, and two would then share the phone.
        std::fputs("vantor: Vantor already runs but does not answer; nothing was dialled\n",
                   stderr);
        return 1;
    }
}

bool Launcher::CreateHiddenWindow() {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LauncherWndProc;
    wc.hInstance = m_hInstance;
    wc.hIcon = LoadIconW(m_hInstance, MAKEINTRESOURCEW(101));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = m_szClass;
    RegisterClassW(&wc);
    m_hWnd = CreateWindowExW(0, m_szClass, m_szTitle, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, m_hInstance, nullptr);
    return m_hWnd != nullptr;
}

void Launcher::AddTrayIcon() {
    NOTIFYICONDATAW icon{};
    icon.cbSize = 152;
    icon.hWnd = m_hWnd;
    icon.uID = kTrayId;
    icon.uFlags = kTrayFlags | NIF_TIP;
    icon.uCallbackMessage = kTrayCallback;
    icon.hIcon = LoadIconW(m_hInstance, MAKEINTRESOURCEW(kTrayStopped));
    m_framework.Link().Tip(icon.szTip, int(std::size(icon.szTip)));
    Shell_NotifyIcon(NIM_ADD, &icon);
}

void Launcher::SetTrayPicture(WORD picture) {
    m_wPicture = picture;
    UpdateTip();
}

// The picture, and the link's state as the tooltip.
void Launcher::UpdateTip() {
    NOTIFYICONDATAW icon{};
    icon.cbSize = 152;
    icon.hWnd = m_hWnd;
    icon.uID = kTrayId;
    icon.uFlags = kTrayFlags | NIF_TIP;
    icon.uCallbackMessage = kTrayCallback;
    icon.hIcon = LoadIconW(m_hInstance, MAKEINTRESOURCEW(m_wPicture));
    m_framework.Link().Tip(icon.szTip, int(std::size(icon.szTip)));
    Shell_NotifyIcon(NIM_MODIFY, &icon);
}

void Launcher::BuildMenu() {
    m_hMenu = CreatePopupMenu();
    AppendMenuW(m_hMenu, MF_STRING, kMenuStart, TranslateTextW(u"Start"));
    AppendMenuW(m_hMenu, MF_STRING | MF_GRAYED | MF_CHECKED, kMenuStop, TranslateTextW(u"Stop"));
    AppendMenuW(m_hMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m_hMenu, MF_STRING, kMenuShow, TranslateTextW(u"Visualizza"));
    AppendMenuW(m_hMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m_hMenu, MF_STRING, kMenuAnswer, TranslateTextW(u"Rispondi"));
    AppendMenuW(m_hMenu, MF_STRING, kMenuReject, TranslateTextW(u"Rifiuta"));
    AppendMenuW(m_hMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m_hMenu, MF_STRING, kMenuExit, TranslateTextW(u"Exit"));
}

// "Start" and "Stop" stay the first two items: exactly one is enabled, the
// other grayed with a check mark.
void Launcher::SetLinkMenu(bool running) {
    constexpr UINT kOff = MF_STRING | MF_GRAYED | MF_CHECKED;
    ModifyMenuW(m_hMenu, 0, MF_BYPOSITION | (running ? kOff : MF_STRING), kMenuStart,
                TranslateTextW(u"Start"));
    ModifyMenuW(m_hMenu, 1, MF_BYPOSITION | (running ? MF_STRING : kOff), kMenuStop,
                TranslateTextW(u"Stop"));
}

int Launcher::MessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

LRESULT Launcher::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ACTIVATE:
        if (LOWORD(DWORD(wParam)) != WA_INACTIVE)
            ShowDesktop();
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
        OnCommand(LOWORD(DWORD(wParam)));
        return 0;
    case WM_CLOSE: // the session or a signal ends the program
        Exit();
        return 0;
    case kLinkChanged:
        UpdateTip();
        m_dialler.Retry();
        return 0;
    case WM_COPYDATA:
        return m_dialler.Copied(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_TIMER:
        if (wParam == Dialler::kTimer)
            m_dialler.Retry();
        return 0;
    case Dialler::kSayRefused:
    case Dialler::kSayNoPhone:
        m_dialler.Say(msg);
        return 0;
    case kTrayCallback:
        if (wParam == kTrayId && lParam == WM_LBUTTONDOWN)
            OpenMenu();
        return 0;
    case WM_DESTROY: {
        NOTIFYICONDATAW icon{};
        icon.cbSize = 152;
        icon.hWnd = m_hWnd;
        icon.uID = kTrayId;
        Shell_NotifyIcon(NIM_DELETE, &icon);
        PostQuitMessage(0);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void Launcher::OnCommand(UINT id) {
    switch (id) {
    case kMenuStart:
        StartLink();
        break;
    case kMenuStop:
        StopLink();
        break;
    case kMenuShow:
        ShowDesktop();
        break;
    case kMenuAnswer:
        m_framework.Answer();
        break;
    case kMenuReject:
        m_framework.Reject();
        break;
    case kMenuExit:
        Exit();
        break;
    default:
        break;
    }
}

void Launcher::StartLink() {
    if (!m_framework.StartLink()) {
        SetTrayPicture(kTrayFailed);
        return;
    }
    SetLinkMenu(true);
    m_framework.Link().LinkStarted();
    SetTrayPicture(kTrayRunning);
}

void Launcher::StopLink() {
    m_framework.StopLink();
    SetLinkMenu(false);
    m_framework.Link().LinkStopped();
    SetTrayPicture(kTrayStopped);
}

void Launcher::ShowDesktop() {
    Mox_Base* desktop = m_framework.Desktop();
    if (!desktop)
        return;
    auto window = reinterpret_cast<HWND>(desktop->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
    ShowWindow(window, SW_SHOW);
    if (!SetForegroundWindow(window))
        MessageBoxW(nullptr, TranslateTextW(u"Errore nella visualizzazione"),
                    TranslateTextW(u"Finestra"), MB_OK);
}

// The menu opens at (bottom, right) of the hidden window's client area, in
// that order; the shell keeps it on the screen. Answer and reject are
// greyed unless a call rings.
void Launcher::OpenMenu() {
    UINT call = m_framework.Ringing() ? MF_ENABLED : MF_GRAYED;
    EnableMenuItem(m_hMenu, kMenuAnswer, MF_BYCOMMAND | call);
    EnableMenuItem(m_hMenu, kMenuReject, MF_BYCOMMAND | call);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    TrackPopupMenuEx(m_hMenu, 0, client.bottom, client.right, m_hWnd, nullptr);
}

// The link stops first, so that the phone connection and its threads end
// in order before the process does.
void Launcher::Exit() {
    m_framework.StopLink();
    PostMessageW(m_hWnd, WM_DESTROY, 0, 0);
}

} // namespace launcher
