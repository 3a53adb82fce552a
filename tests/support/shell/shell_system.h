// The shell as the launcher starts it, through the launcher's own framework
// start: the named plug-ins are loaded from the application folder in the
// order given and wired the way the launcher wires its module list, the
// theme manager last. One shell serves a whole test program, as
// one serves a whole run of the launcher: nothing is unloaded. Windows
// belong to the thread that started the shell, which pumps their messages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Framework.h"

class ShellSystem {
public:
    // The first call loads `modules` (library names such as
    // "libTivDisplay"); later calls return the same shell.
    static ShellSystem& Get(const std::vector<std::string>& modules);

    Mox_Base* Find(const char* name);
    // The display host shows the full-screen window, as the tray's
    // "Visualizza" does.
    void ShowDesktop();
    // The application folder in handheld form, with no trailing backslash.
    std::u16string AppFolder() const;

    // Handles every message that waits on this thread.
    static void Pump();
    // Pumps until `done` holds or `timeoutMs` platform milliseconds passed.
    static bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs = 5000);

    launcher::Framework framework;
    Mox_Land& land;
    std::vector<std::string> failed;

private:
    explicit ShellSystem(const std::vector<std::string>& modules);
};
