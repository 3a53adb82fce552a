#include "Framework.h"

#include <cstring>
#include <vector>

#include <platform/kernel.h>
#include <platform/user.h>
#include <platform/wstr.h>

#include "ModuleList.h"
#include "Mox_Toolkit.h"

namespace launcher {
namespace {

// Engine setup codes: the transport and the phone driver it is to use.
constexpr long kEngineSetupTransport = 6;
constexpr long kEngineSetupPhone = 7;
// The transport's command that creates its socket.
constexpr long kTransportCreateSocket = 1;
// The display host's Init code that gives a component its window.
constexpr long kDisplayGiveWindow = 1;
// The call notification and its bubble's answer and reject buttons.
constexpr const char* kNotifyName = "eNotify";
constexpr WORD kNotifyAnswer = 11;
constexpr WORD kNotifyReject = 12;

bool Named(Mox_Base* object, const char* name) {
    const char* own = object->GetName();
    return own && std::strcmp(own, name) == 0;
}

std::vector<char> ReadModuleListFile() {
    WCHAR path[1025] = {};
    wcsncpy(path, Mox_Base::VantorPath, 1000);
    wcscat(path, u"\\VantorPreLoad.txt");
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::vector<char> bytes(kModuleListMaxBytes + 1, 0);
    DWORD read = 0;
    BOOL ok = ReadFile(file, bytes.data(), DWORD(kModuleListMaxBytes), &read, nullptr);
    CloseHandle(file);
    if (!ok)
        return {};
    bytes.resize(read);
    return bytes;
}

} // namespace

Framework::Framework() : m_land(), m_loader(&m_land), m_configuration(&m_land) {
}

bool Framework::Start(HINSTANCE instance) {
    Mox_Base::TIV_hInstance = instance;
    m_land.Init(1, nullptr);
    return m_configuration.cmd(1, &m_land) != 0;
}

void Framework::LoadModuleList() {
    std::vector<char> bytes = ReadModuleListFile();
    LoadModules(bytes.data(), bytes.size());
    HandOverThemeManager();
}

void Framework::LoadModules(const char* text, size_t length) {
    for (const std::string& name : ReadModuleNames(text, length))
        LoadAndWire(name);
}

bool Framework::LoadAndWire(const std::string& name) {
    Mox_Base* object =
        m_loader.LoadModule(name.c_str(), nullptr, Mox_Loader::ModeCreateAndRegister);
    if (!object) {
        m_failed.push_back(name);
        return false;
    }
    Wire(object);
    return true;
}

// The display host must be loaded before anything it wires; the desktop is
// the first window component and so gets the full-screen window, which the
// top bar shares.
void Framework::Wire(Mox_Base* object) {
    if (!m_pDisplay)
        m_pDisplay = m_land.FindObject("Mox_Display");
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
        m_pDisplay->Init(kDisplayGiveWindow, object) == 0)
        return;
    if (Named(object, "eDesktop"))
        m_pDesktop = object;
    else if (Named(object, "eEngine"))
        m_pEngine = object;
}

void Framework::HandOverThemeManager() {
    if (m_pThemeManager && m_pDisplay)
        m_pDisplay->Init(kDisplayGiveWindow, m_pThemeManager);
}

bool Framework::StartLink() {
    if (!m_pEngine)
        return false;
    Mox_Base* transport = m_land.FindObject("DriverIrda");
    Mox_Base* phone = m_land.FindObject("DriverNokia");
    if (!transport)
        return false;
    m_pEngine->Setup(kEngineSetupTransport, transport);
    m_pEngine->Setup(kEngineSetupPhone, phone);
    if (transport->cmd(kTransportCreateSocket, nullptr) == 0)
        return false;
    return m_land.cmd(MOX_CMD_START, nullptr) != 0;
}

void Framework::StopLink() {
    m_land.cmd(MOX_CMD_STOP, nullptr);
}

Mox_Base* Framework::Notify() {
    return reinterpret_cast<Mox_Base*>(
        m_land.cmd(MOX_CMD_FIND_OBJECT, const_cast<char*>(kNotifyName)));
}

// The notification's window takes the command its bubble's button sends.
bool Framework::TellNotify(WORD command) {
    Mox_Base* notify = Notify();
    auto window =
        notify ? reinterpret_cast<HWND>(notify->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr)) : nullptr;
    if (!window)
        return false;
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return true;
}

void Framework::Answer() {
    if (!TellNotify(kNotifyAnswer))
        m_land.cmd(MOX_CMD_ANSWER, nullptr);
}

void Framework::Reject() {
    if (!TellNotify(kNotifyReject))
        m_land.cmd(MOX_CMD_HANGUP, nullptr);
}

bool Framework::Ringing() {
    Mox_Base* notify = Notify();
    return notify && notify->cmd(MOX_NOTIFY_RINGING, nullptr) != 0;
}

} // namespace launcher
