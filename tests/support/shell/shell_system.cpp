#include "shell_system.h"

#include <cstring>

#include <platform/kernel.h>
#include <platform/user.h>
#include <platform/wstr.h>

#include "Mox_Toolkit.h"

namespace {

std::string Handheld(const std::string& path) {
    std::string out;
    for (char c : path)
        out += c == '/' ? '\\' : c;
    return out;
}

bool Named(Mox_Base* object, const char* name) {
    return std::strcmp(object->GetName(), name) == 0;
}

} // namespace

ShellSystem& ShellSystem::Get(const std::vector<std::string>& modules) {
    static ShellSystem* shell = new ShellSystem(modules); // lives until the process ends
    return *shell;
}

// The launcher lives in the application folder, so that is where the
// installation folder points, whatever folder the test program runs from.
ShellSystem::ShellSystem(const std::vector<std::string>& modules) {
    Mox_Base::TIV_hInstance = GetModuleHandleW(nullptr);
    land.Init(1, nullptr);
    std::string app = Handheld(VANTOR_APP_DIR);
    std::memset(Mox_Base::VantorPath, 0, sizeof Mox_Base::VantorPath);
    for (size_t i = 0; i < app.size() && i + 1 < 1025; ++i)
        Mox_Base::VantorPath[i] = WCHAR(static_cast<unsigned char>(app[i]));
    configuration.cmd(1, &land);
    for (const std::string& library : modules)
        LoadAndWire(library);
    if (m_pThemeManager && m_pDisplay)
        m_pDisplay->Init(1, m_pThemeManager);
}

void ShellSystem::LoadAndWire(const std::string& library) {
    std::string path = Handheld(std::string(VANTOR_APP_DIR) + "/" + library);
    Mox_Base* object = loader.LoadModule(path.c_str(), nullptr, Mox_Loader::ModeCreateAndRegister);
    if (!object) {
        failed.push_back(library);
        return;
    }
    if (!m_pDisplay)
        m_pDisplay = land.FindObject("Mox_Display");
    if (!m_pDisplay)
        return;
    if (Named(object, "eDesktop_Menu")) {
        if (m_pDesktop)
            object->Setup(MOX_TK_SETUP_WINDOW, reinterpret_cast<void*>(m_pDesktop->Setup(
                                                   MOX_TK_SETUP_GET_WINDOW, nullptr)));
        return;
    }
    if (Named(object, "ThemeManager")) {
        m_pThemeManager = object;
        return;
    }
    long kind = object->GetKind();
    if ((kind == MOX_KIND_APPLICATION || kind == MOX_KIND_SERVICE) &&
        m_pDisplay->Init(1, object) == 0)
        return;
    if (Named(object, "eDesktop"))
        m_pDesktop = object;
}

Mox_Base* ShellSystem::Find(const char* name) {
    return land.FindObject(name);
}

void ShellSystem::ShowDesktop() {
    if (m_pDisplay)
        m_pDisplay->cmd(1, nullptr);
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
        if (GetTickCount() - start > timeoutMs)
            return false;
        Pump();
        Sleep(1);
    }
    return true;
}
