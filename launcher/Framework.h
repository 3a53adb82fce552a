// The framework as the launcher starts it: the registry, the module loader
// and the configuration store, then every library of the module list loaded,
// registered and wired by name; and the connection's start and stop.
#pragma once

#include <string>
#include <vector>

#include "LinkLand.h"
#include "Mox_Loader.h"
#include "Mox_Regedit.h"

namespace launcher {

class Framework {
public:
    Framework();

    // The registry, the installation folder and the configuration; false
    // when the configuration cannot be loaded.
    bool Start(HINSTANCE instance);
    // Loads `VantorPath`\VantorPreLoad.txt, then hands the theme manager to
    // the display host. A missing file loads nothing.
    void LoadModuleList();
    // Loads the libraries named in `text` (the module list's bytes).
    void LoadModules(const char* text, size_t length);
    // Loads one library and wires its object; false when it did not load.
    bool LoadAndWire(const std::string& name);
    // The theme manager gets its window once every module is loaded.
    void HandOverThemeManager();

    // The connection: true when the engine was started.
    bool StartLink();
    void StopLink();
    // Answer and reject go through the call notification when there is one,
    // as its bubble's buttons do, so that its bubbles follow the call.
    void Answer();
    void Reject();
    // Whether a call rings that nobody answered or rejected yet.
    bool Ringing();

    Mox_Base* Desktop() const { return m_pDesktop; }
    Mox_Base* Engine() const { return m_pEngine; }
    Mox_Land& Registry() { return m_land; }
    LinkLand& Link() { return m_land; }
    // Modules that did not load during start-up.
    const std::vector<std::string>& Failed() const { return m_failed; }

private:
    void Wire(Mox_Base* object);
    Mox_Base* Notify();
    bool TellNotify(WORD command);

    LinkLand m_land;
    Mox_Loader m_loader;
    Mox_Regedit m_configuration;
    Mox_Base* m_pDisplay = nullptr;
    Mox_Base* m_pDesktop = nullptr;
    Mox_Base* m_pThemeManager = nullptr;
    Mox_Base* m_pEngine = nullptr;
    std::vector<std::string> m_failed;
};

} // namespace launcher
