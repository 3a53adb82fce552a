/*
 * Builds one shell per process: the constructor starts the framework, sets the installation path,
 * loads the named modules and hands over the theme manager last. Tests then find objects by name
 * and pump messages so that windows react. Modules that do not load are collected in `failed`, and
 * loading goes on.
 */
#include "shell_system.h"

#include <cstring>

#include <platform/kernel.h>
#include <platform/user.h>
#include <platform/wstr.h>

namespace {

std::string Handheld(const std::string& path) {
    std::string out;
    for (char c : path)
        out += c == '/' ? '\\' : c;
    return out;
}

} // namespace

ShellSystem& ShellSystem::Get(const std::vector<std::string>& modules) {
    static ShellSystem* shell = new ShellSystem(modules); // lives until the process ends
    return *shell;
}

// The launcher lives in the application folder, so that is where the
// installation folder points, whatever folder the test program runs from.
ShellSystem::ShellSystem(const std::vector<std::string>& modules) : land(framework.Registry()) {
    framework.Start(GetModuleHandleW(nullptr));
    std::string app = Handheld(VANTOR_APP_DIR);
    std::memset(Mox_Base::VantorPath, 0, sizeof Mox_Base::VantorPath);
    // Copies at most 1024 characters, so the zeroed buffer keeps its terminator. The cast stops
    // sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (size_t i = 0; i < app.size() && i + 1 < 1025; ++i)
        Mox_Base::VantorPath[i] = WCHAR(static_cast<unsigned char>(app[i]));
    for (const std::string& library : modules)
        if (!framework.LoadAndWire(app + "\\" + library))
            failed.push_back(library);
    framework.HandOverThemeManager();
}

Mox_Base* ShellSystem::Find(const char* name) {
    return land.FindObject(name);
}

void ShellSystem::ShowDesktop() {
    if (Mox_Base* display = land.FindObject("Mox_Display"))
        display->cmd(1, nullptr);
    Pump();
}

std::u16string ShellSystem::AppFolder() const {
    return std::u16string(Mox_Base::VantorPath);
}

void ShellSystem::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool ShellSystem::PumpUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Pump();
        Sleep(1);
    }
    return true;
}
