// Every test program starts here: the configuration folder (and with it the
// registry file) and the runtime folder point at a fresh temporary folder,
// so that no test ever reads or writes the user's own settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "temp_dir.h"

// Leak checks skip memory that libraries keep until the process ends:
// fontconfig's parsed configuration, the C library's locale search path
// (newlocale with LOCPATH set) and SDL's D-Bus helpers under X11.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:__argz_add_sep\n"
           "leak:__argz_create_sep\n"
           "leak:libdbus\n";
}

int main(int argc, char** argv) {
    static TempDir home;
    setenv("VANTOR_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("xdg-config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS"); // no test reaches the user's own desktop
    setenv("VANTOR_HOST", "headless", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
